#!/usr/bin/env bash
# Brindle's one entry point: installs what the build needs, configures, builds, then runs or tests.
# The build settings come from CMakePresets.json: "default" builds into build/, "asan" into build-asan/.
#   ./build.sh run [archive.zip]   build and start Brindle
#   ./build.sh test                build and run every test
#   ./build.sh asan                build with AddressSanitizer + UBSan and run every test
#   ./build.sh tidy                build, then run clang-tidy over src/ (any finding fails)
#   ./build.sh build               build only
#   ./build.sh screenshots         write PNG screenshots of the windows into build/screenshots
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build and the tests need.
PACKAGES=(
    g++ make cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libzip-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libdeflate-dev libsodium-dev libssl-dev
    fonts-liberation2
    clang-tidy
)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

job_count() { nproc 2>/dev/null || echo 2; }

# configure_and_build PRESET [cmake -D options] [-- build targets]
configure_and_build() {
    local preset=$1; shift
    local options=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --preset "$preset" "${options[@]}" >/dev/null
    cmake --build --preset "$preset" -j "$(job_count)" "${targets[@]}"
}

# Checks one source file; prints its findings in one piece so parallel runs do not interleave.
tidy_one() {
    local output status=0
    # The build gives GCC -Wno-maybe-uninitialized (cmake/CommonConfig.cmake), a flag clang does
    # not know; without -Wno-unknown-warning-option clang-tidy stops on it in every file.
    output=$(clang-tidy -p build --quiet --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option "$1" 2>&1) \
        || status=$?
    # clang-tidy counts its diagnostics on stderr even with --quiet; only the findings matter here.
    output=$(printf '%s\n' "$output" | grep -Ev '^[0-9]+ (warning|error)s? generated\.$' || true)
    [ -n "$output" ] && printf '%s\n' "$output"
    return $status
}

run_tidy() {
    # The sources include the forms' generated ui_*.h headers, which exist only once their
    # libraries are built; building the two programs builds every library under src/.
    configure_and_build default -- brindle brindle-unzip
    export -f tidy_one
    # Two files at a time: the build machines are shared.
    find src -name '*.cpp' -print0 | sort -z | xargs -0 -n 1 -P 2 bash -c 'tidy_one "$1"' tidy_one
}

cmd=${1:-build}
[ $# -gt 0 ] && shift
install_packages
case "$cmd" in
    build)
        configure_and_build default
        ;;
    run)
        configure_and_build default
        exec ./build/bin/brindle "$@"
        ;;
    test)
        configure_and_build default -DBRINDLE_WERROR=ON
        ctest --preset default -j "$(job_count)"
        ;;
    asan)
        configure_and_build asan -DBRINDLE_WERROR=ON
        ctest --preset asan -j "$(job_count)"
        ;;
    tidy)
        run_tidy
        ;;
    screenshots)
        configure_and_build default
        QT_QPA_PLATFORM=offscreen ./build/bin/brindle-screenshots build/screenshots
        ;;
    *)
        echo "usage: $0 {run [archive.zip]|test|asan|tidy|build|screenshots}" >&2
        exit 2
        ;;
esac

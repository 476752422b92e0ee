#!/usr/bin/env bash
# Brindle's one entry point: installs what the build needs, configures, builds, then runs or tests.
# The build settings come from CMakePresets.json: "default" builds into build/, "asan" into build-asan/,
# "tsan" into build-tsan/.
#   ./build.sh run [archive.zip]   build and start Brindle
#   ./build.sh test                build and run every test
#   ./build.sh asan                build with AddressSanitizer + UBSan and run every test
#   ./build.sh tsan                build with ThreadSanitizer and run the tests that run the engine's
#                                  second thread (CTest label "threads")
#   ./build.sh tidy                build, then run clang-tidy over src/ (any finding fails)
#   ./build.sh build               build only
#   ./build.sh screenshots         write PNG screenshots of the windows into build/screenshots
#   ./build.sh package             build the Debian package build-package/brindle_<version>_amd64.deb
#                                  and check it with lintian (any error fails)
#   ./build.sh fuzz [seconds]      build the libFuzzer harnesses (clang, build-fuzz/) and run each
#                                  for the given seconds (default 60), one per core at a time;
#                                  any finding fails
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build and the tests need.
PACKAGES=(
    g++ make cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libzip-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libdeflate-dev libisal-dev libsodium-dev libssl-dev
    libuchardet-dev
    desktop-file-utils appstream # validate the installed desktop entry and AppStream data
    fonts-liberation2
    qt6-xdgdesktopportal-platformtheme # the desktop's own file dialog, through the XDG desktop portal
    clang-tidy
    clang libclang-rt-14-dev # libFuzzer comes with clang's runtime libraries, which it only recommends
)

# What ./build.sh package needs besides: dpkg-shlibdeps (dpkg-dev) and file find the libraries the
# programs link, lintian checks the package.
PACKAGE_TOOLS=(dpkg-dev file lintian)

source tools/install_packages.sh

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

# Runs one harness for the given seconds; its log, exit status and any finding go under
# build-fuzz/fuzz/findings.
fuzz_one() {
    local harness=$1 seconds=$2 dir=build-fuzz/fuzz
    local name=${harness##*/fuzz_}
    # A harness without seeds of its own reads ZIP archives: it starts from the engine's.
    local seeds=$dir/seeds/$name
    [ -d "$seeds" ] || seeds=$dir/seeds/engine
    mkdir -p "$dir/corpus/$name" "$dir/findings/$name"
    local status=0
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$harness" -seed="${BRINDLE_FUZZ_SEED:-1}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/$name/" "$dir/corpus/$name" "$seeds" >"$dir/findings/$name.log" 2>&1 || status=$?
    echo "$status" >"$dir/findings/$name.status"
}

# Runs every harness in build-fuzz/fuzz for $1 seconds, each on a core of its own, from the seeds
# that fuzz_seeds makes (from the tests' archive builders and ../shared/corpus when present).
# New inputs gather in build-fuzz/fuzz/corpus/<harness>, findings in build-fuzz/fuzz/findings/<harness>.
# The random seed is fixed (BRINDLE_FUZZ_SEED, 1 unless set), so a run from the same corpus repeats
# itself: a finding in CI can be replayed, and a green run here predicts CI's. Longer searches for
# new findings set another seed.
run_fuzz() {
    local seconds=${1:-60}
    configure_and_build fuzz
    local dir=build-fuzz/fuzz
    local corpus=()
    [ -d ../shared/corpus ] && corpus=(../shared/corpus)
    rm -rf "$dir/seeds"
    "$dir/fuzz_seeds" "$dir/seeds" "${corpus[@]}"
    rm -f "$dir"/findings/*.status
    # One harness per core at a time, each on its own for the whole of its time.
    local harness names=() running=0
    for harness in "$dir"/fuzz_*; do
        [ "$harness" = "$dir/fuzz_seeds" ] && continue
        if [ "$running" -ge "$(job_count)" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        echo "== ${harness##*/}: $seconds s"
        fuzz_one "$harness" "$seconds" &
        names+=("${harness##*/fuzz_}")
        running=$((running + 1))
    done
    wait
    local name log status failed=0 summary=()
    for name in "${names[@]}"; do
        log=$dir/findings/$name.log
        status=$(cat "$dir/findings/$name.status" 2>/dev/null || echo 1)
        # libFuzzer's last status line: "#runs DONE cov: N ft: N corp: ... exec/s: N rss: ...".
        # A harness that fails on a seed stops before any such line; under `set -e` the empty
        # grep would end the script there, without the other harnesses or the summary.
        local figures
        figures=$(grep -E '^#[0-9]+' "$log" | tail -n 1 \
            | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*exec\/s: ([0-9]+).*/cov \1  ft \2  exec\/s \3/' || true)
        if [ $status -ne 0 ]; then
            failed=1
            summary+=("fuzz_$name: FINDING (exit $status; $figures) see $log")
            grep -E 'ERROR|SUMMARY|broken|escaped|Test unit written' "$log" | head -n 20 || true
        else
            summary+=("fuzz_$name: ok  $figures")
        fi
    done
    printf '%s\n' "${summary[@]}"
    return $failed
}

cmd=${1:-build}
[ $# -gt 0 ] && shift
install_packages "${PACKAGES[@]}"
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
    tsan)
        # The build preset makes only the programs of those tests (target threaded_tests).
        configure_and_build tsan -DBRINDLE_WERROR=ON
        ctest --preset tsan -j "$(job_count)"
        ;;
    tidy)
        run_tidy
        ;;
    fuzz)
        run_fuzz "$@"
        ;;
    screenshots)
        configure_and_build default
        QT_QPA_PLATFORM=offscreen ./build/bin/brindle-screenshots build/screenshots
        ;;
    package)
        install_packages "${PACKAGE_TOOLS[@]}"
        configure_and_build package
        rm -f build-package/brindle_*.deb
        (cd build-package && cpack -G DEB >/dev/null)
        deb=$(ls build-package/brindle_*.deb)
        # Errors fail; warnings are printed.
        lintian --fail-on error "$deb"
        echo "$deb"
        ;;
    *)
        echo "usage: $0 {run [archive.zip]|test|asan|tsan|tidy|build|screenshots|package|fuzz [seconds]}" >&2
        exit 2
        ;;
esac

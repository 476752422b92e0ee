#!/usr/bin/env bash
# Brindle's one entry point: installs what the build needs, configures, builds, then runs or tests.
#   ./build.sh run [archive.zip]   build and start Brindle
#   ./build.sh test                build and run every test
#   ./build.sh asan                build with AddressSanitizer + UBSan and run every test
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

jobs() { nproc 2>/dev/null || echo 2; }

configure_and_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$(jobs)"
}

cmd=${1:-build}
[ $# -gt 0 ] && shift
install_packages
case "$cmd" in
    build)
        configure_and_build build
        ;;
    run)
        configure_and_build build
        exec ./build/bin/brindle "$@"
        ;;
    test)
        configure_and_build build -DBRINDLE_WERROR=ON
        ctest --test-dir build --output-on-failure -j "$(jobs)"
        ;;
    asan)
        configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_SANITIZE=ON -DBRINDLE_WERROR=ON
        ctest --test-dir build-asan --output-on-failure -j "$(jobs)"
        ;;
    screenshots)
        configure_and_build build
        QT_QPA_PLATFORM=offscreen ./build/bin/brindle-screenshots build/screenshots
        ;;
    *)
        echo "usage: $0 {run [archive.zip]|test|asan|build|screenshots}" >&2
        exit 2
        ;;
esac

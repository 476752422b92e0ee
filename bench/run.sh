#!/usr/bin/env bash
# Extraction and listing benchmark of brindle-unzip against unzip, bsdtar and 7zz. Run by hand:
#   bench/run.sh [rounds]        (default 5 rounds; work files in $BENCH_DIR, default /tmp/brindle-bench)
# Installs the peers (Debian's unzip, libarchive-tools, 7zip) and GNU time when missing, builds
# brindle-unzip in release mode into build-bench/, makes its own archives once (deterministic),
# then times every tool on every archive, alternating tools within each round.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(unzip libarchive-tools 7zip time python3)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)" --target brindle-unzip >/dev/null

exec python3 bench/bench.py --brindle build-bench/bin/brindle-unzip --work "${BENCH_DIR:-/tmp/brindle-bench}" \
    --rounds "${1:-5}"

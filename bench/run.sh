#!/usr/bin/env bash
# Extraction and listing benchmark of brindle-unzip against unzip, bsdtar and 7zz. Run by hand:
#   bench/run.sh [rounds]        (default 5 rounds; work files in $BENCH_DIR, default /tmp/brindle-bench)
#   bench/run.sh [rounds] CORPUS [make_corpus.py]
#                                the archives of make_corpus.py in CORPUS (made there when missing),
#                                each against its best peer: one table of medians and paired ratios
# Installs the peers (Debian's unzip, libarchive-tools, 7zip) and GNU time when missing, builds
# brindle-unzip (and brindle-bench-file-floor) in release mode into build-bench/, makes its own
# archives once (deterministic), then times every tool on every archive, alternating tools within
# each round.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install_packages.sh
install_packages unzip libarchive-tools 7zip time python3

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)" --target brindle-unzip brindle-bench-file-floor >/dev/null

corpus=()
if [[ $# -ge 2 ]]; then
    corpus=(--corpus "$2")
    [[ $# -ge 3 ]] && corpus+=(--make-corpus "$3")
fi
exec python3 bench/bench.py --brindle build-bench/bin/brindle-unzip --work "${BENCH_DIR:-/tmp/brindle-bench}" \
    --rounds "${1:-5}" "${corpus[@]}"

#!/usr/bin/env bash
# PPMd (method 98) decoding benchmark and check against 7-Zip. Run by hand:
#   bench/ppmd.sh [rounds]       (default 3; work files in $BENCH_DIR, default /tmp/brindle-bench-ppmd)
# Makes its archives with 7zz: a 14 MB text entry (order 8, 64 MB model) to time `brindle-unzip -t`
# against `7zz t` (user CPU seconds, the median of the rounds, and MB/s of decoded data), and
# 700 KB of text and 2.6 MB of a program squeezed through a 1 MB model at orders 2 to 16, where the
# model fills up and restarts many times, to check that brindle-unzip extracts 7-Zip's bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install_packages.sh
install_packages 7zip time

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j 2 --target brindle-unzip >/dev/null
brindle=$PWD/build-bench/bin/brindle-unzip
work=${BENCH_DIR:-/tmp/brindle-bench-ppmd}
rounds=${1:-3}
mkdir -p "$work"

# Deterministic inputs: the repository's own sources and licence texts, and a program binary.
text=$work/text.txt
if [ ! -f "$text" ]; then
    cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 src/*/*.cpp src/*/*.h \
        tests/*/*.cpp | head -c 700000 >"$text"
    for _ in $(seq 20); do cat "$text"; done >"$work/large.txt"
    head -c 2700000 "$(command -v 7zz)" >"$work/program.bin"
fi

make_zip() { # archive order memory_mb file
    [ -f "$1" ] || 7zz a -tzip -mm=PPMd -mo="$2" -mmem="$3"m "$1" "$4" >/dev/null
}

status=0
echo "1 MB models, restarting when full: brindle-unzip against 7-Zip's bytes"
for input in "$text" "$work/program.bin"; do
    for order in 2 4 8 16; do
        archive=$work/$(basename "$input")-o$order.zip
        make_zip "$archive" "$order" 1 "$input"
        rm -rf "$work/out"
        if "$brindle" -q -o -d "$work/out" "$archive" && cmp -s "$work/out/$(basename "$input")" "$input"; then
            echo "  $(basename "$archive"): same bytes"
        else
            echo "  $(basename "$archive"): DIFFERENT"
            status=1
        fi
    done
done

large=$work/large.zip
make_zip "$large" 8 64 "$work/large.txt"
size=$(stat -c %s "$work/large.txt")
user_seconds() {
    /usr/bin/time -f %U "$@" 2>&1 >/dev/null | tail -1
}
median() {
    sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
echo
echo "test a $((size / 1000000)) MB text entry (order 8, 64 MB model): user CPU, median of $rounds rounds"
for tool in brindle 7zz; do
    for _ in $(seq "$rounds"); do
        if [ "$tool" = brindle ]; then
            user_seconds "$brindle" -q -t "$large"
        else
            user_seconds 7zz t "$large"
        fi
    done | median | awk -v t="$tool" -v s="$size" '{ printf "  %-8s %6.2f s  %6.1f MB/s\n", t, $1, s / $1 / 1e6 }'
done
exit $status

#!/usr/bin/env bash
# Decoding speed of the engine's stream decoders against 7-Zip's, one method per row. Run by hand:
#   bench/decoders.sh [rounds]     (default 5; work files in $BENCH_DIR, default /tmp/brindle-bench-decoders)
# Makes one ~50 MB entry of generated text (deterministic) per method with `7zz a -tzip -mm=<Method>`
# (once, kept in $BENCH_DIR), then times, best of the rounds, brindle-bench-decoders (the engine's
# StreamDecoder, release build) and `7zz t` on the same archive, and prints MB/s of output for
# both and their ratio. Time is CPU time (user + system), so other work on a shared machine does
# not count; on an idle one it is the wall time of these single-threaded decoders. The methods 7zz
# cannot write (Shrink, Reduce, Implode) are written by brindle-bench-legacy-archives with the
# tests' own writers; 7zz reads Shrink and Implode but not Reduce. BENCH_ARCHIVE_<name> measures
# another archive instead. To add a method, add a line to METHODS.
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${1:-5}
WORK=${BENCH_DIR:-/tmp/brindle-bench-decoders}
TEXT_MB=50

# name | 7zz -mm= value ("-": 7zz has no encoder for it)
METHODS=(
    "Deflate|Deflate"
    "Deflate64|Deflate64"
    "BZip2|BZip2"
    "LZMA|LZMA"
    "PPMd|PPMd"
    "Shrink|-"
    "Reduce|-"
    "Implode|-"
)

source tools/install_packages.sh
install_packages 7zip python3

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j 2 --target brindle-bench-decoders brindle-bench-legacy-archives >/dev/null
BENCH=build-bench/bin/brindle-bench-decoders

mkdir -p "$WORK"
TEXT=$WORK/text.txt
if [ ! -s "$TEXT" ]; then
    echo "Writing $TEXT_MB MB of text to $TEXT" >&2
    # Sentences of words drawn with a skewed frequency from a fixed made-up vocabulary, with
    # numbers here and there: compresses about as well as prose.
    python3 - "$TEXT" "$TEXT_MB" <<'EOF'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240601)
syllables = ["ka", "lo", "mi", "ne", "ru", "ta", "sho", "ver", "an", "el", "is", "or", "um", "tri", "bel", "gon"]
words = sorted({"".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(6000)})
weights = [1.0 / (rank + 1) for rank in range(len(words))]
out, size, target = [], 0, megabytes * 1000 * 1000
while size < target:
    sentence = rng.choices(words, weights, k=rng.randint(5, 18))
    if rng.random() < 0.2:
        sentence.insert(rng.randrange(len(sentence)), str(rng.randint(0, 99999)))
    line = " ".join(sentence).capitalize() + (".\n" if rng.random() < 0.3 else ". ")
    out.append(line)
    size += len(line)
with open(path, "w") as f:
    f.write("".join(out)[:target])
EOF
fi

cpu_seconds_of() { # runs the command, prints its CPU time (user + system) in seconds
    local times
    # In a subshell, the second line of `times` is what its children used: "0m0.221s 0m0.024s".
    times=$( ("$@" >/dev/null 2>&1 || exit 1; times) ) || return 1
    echo "$times" | awk 'NR == 2 {
        for (i = 1; i <= 2; i++) { split($i, part, "m"); sub("s", "", part[2]); total += part[1] * 60 + part[2] }
        printf "%.4f", total }'
}

printf '%-10s %14s %10s %8s\n' method "MB/s Brindle" "MB/s 7zz" ratio
for row in "${METHODS[@]}"; do
    IFS='|' read -r name encoder <<<"$row"
    archive_var=BENCH_ARCHIVE_$name
    archive=${!archive_var:-}
    if [ -z "$archive" ]; then
        archive=$WORK/text-$name.zip
        if [ ! -s "$archive" ] && [ "$encoder" = - ]; then
            echo "Writing the Shrink, Reduce and Implode archives" >&2
            build-bench/bin/brindle-bench-legacy-archives "$TEXT" "$WORK"
        elif [ ! -s "$archive" ]; then
            echo "Compressing with 7zz -mm=$encoder" >&2
            (cd "$WORK" && 7zz a -tzip "-mm=$encoder" "$archive" text.txt >/dev/null)
        fi
    fi
    brindle=$("$BENCH" "$archive" "$ROUNDS") && status=0 || status=$?
    case $status in
        0) ;;
        3) brindle="no decoder" ;;
        *) brindle="failed" ;;
    esac
    size=$(7zz l -slt "$archive" | awk -F' = ' '/^Size = / { print $2; exit }')
    best=""
    for _ in $(seq "$ROUNDS"); do
        t=$(cpu_seconds_of 7zz t "$archive") || { best=""; break; }
        best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    # "-": 7zz cannot read it (Reduce)
    sevenzip=$([ -n "$best" ] && awk -v s="$size" -v t="$best" 'BEGIN { printf "%.1f", s / 1e6 / t }' || echo "-")
    ratio=$(awk -v a="$brindle" -v b="$sevenzip" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }')
    printf '%-10s %14s %10s %8s\n' "$name" "$brindle" "$sevenzip" "$ratio"
done

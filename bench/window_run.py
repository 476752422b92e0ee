#!/usr/bin/env python3
"""Times the extraction window against brindle-unzip on the same archives.

For every archive of the corpus made by make_corpus.py, runs `brindle-unzip -q -o -d OUT ARCHIVE`
and `brindle-bench-window ARCHIVE OUT` (the real extraction window, offscreen) in pairs,
A B A B ..., each into a fresh empty folder with the removal of the previous tree inside the
timing for both. Prints the median time of each and the median of the per-pair ratios.

usage: window_run.py --bin BUILD/bin --corpus DIR [--make-corpus make_corpus.py] [--rounds N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ARCHIVES = ["many_small.zip", "large_mixed.zip", "typical_download.zip", "stored_only.zip", "max_entries.zip"]


def timed(command, folder):
    start = time.perf_counter()
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n{result.stderr.decode(errors='replace')[:300]}")
    return elapsed


def count_files(folder):
    return sum(len(files) for _, _, files in os.walk(folder))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder holding brindle-unzip and brindle-bench-window")
    parser.add_argument("--corpus", required=True, help="folder holding the archives of make_corpus.py")
    parser.add_argument("--make-corpus", help="make_corpus.py, run to make the archives that are missing")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    unzip = os.path.join(os.path.abspath(args.bin), "brindle-unzip")
    window = os.path.join(os.path.abspath(args.bin), "brindle-bench-window")
    os.makedirs(args.corpus, exist_ok=True)
    missing = [name for name in ARCHIVES if not os.path.exists(os.path.join(args.corpus, name))]
    if missing:
        if not args.make_corpus:
            sys.exit(f"missing in {args.corpus}: {', '.join(missing)} (pass --make-corpus)")
        subprocess.run([sys.executable, args.make_corpus, args.corpus] + [n[:-4] for n in missing], check=True)

    work = tempfile.mkdtemp(prefix="brindle-window-bench-")
    out_a, out_b = os.path.join(work, "unzip"), os.path.join(work, "window")
    print(f"extraction window against brindle-unzip; median of {args.rounds} paired rounds after one warm-up; "
          "each timing includes removing the previous tree")
    print(f"{'archive':22} {'brindle-unzip':>14} {'window':>10} {'window/unzip':>13}")
    try:
        for name in ARCHIVES:
            archive = os.path.join(os.path.abspath(args.corpus), name)
            a_cmd = lambda folder: [unzip, "-q", "-o", "-d", folder, archive]
            b_cmd = lambda folder: [window, archive, folder]
            timed(a_cmd(out_a), out_a)
            timed(b_cmd(out_b), out_b)
            if count_files(out_a) != count_files(out_b):
                sys.exit(f"{name}: the window wrote {count_files(out_b)} files, brindle-unzip {count_files(out_a)}")
            ta, tb = [], []
            for _ in range(args.rounds):
                ta.append(timed(a_cmd(out_a), out_a))
                tb.append(timed(b_cmd(out_b), out_b))
            ratio = statistics.median(b / a for a, b in zip(ta, tb))
            print(f"{name:22} {statistics.median(ta):12.3f} s {statistics.median(tb):8.3f} s {ratio:13.2f}",
                  flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

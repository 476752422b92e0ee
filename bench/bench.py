#!/usr/bin/env python3
"""Makes the benchmark archives (deterministically) and times extraction and listing.

With --corpus DIR it times the archives of make_corpus.py instead (made there by --make-corpus
when missing), each against its best peer, in pairs A B A B ... after one warm-up pair, each run
into a fresh empty folder with the removal of the previous tree inside the timing for both, and
prints one table: archive, peer, both medians, the median of the per-pair ratios brindle/peer,
and brindle-unzip's peak resident size.

Each timing is one shell command that removes the previous output tree and then extracts into
an empty folder, so removal is inside every timing for every tool alike. Tools alternate within
a round (A B C D, A B C D, ...); the figures are medians over the rounds.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import shlex
import sys
import tempfile
import time
import zipfile

FIXED_TIME = (2024, 5, 17, 12, 0, 0)


def text_block(rng, size):
    words = ["archive", "extract", "folder", "brindle", "stream", "deflate", "entry", "window",
             "central", "directory", "record", "header", "local", "offset", "buffer", "install",
             "setup", "readme", "license", "version", "program", "system", "linux", "debian"]
    out = []
    n = 0
    while n < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]


def add(z, name, data, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.external_attr = 0o644 << 16
    info.compress_type = compress
    z.writestr(info, data, compresslevel=6 if compress == zipfile.ZIP_DEFLATED else None)


def make_small_tree(path):
    rng = random.Random(1)
    with zipfile.ZipFile(path, "w", allowZip64=True) as z:
        for i in range(20000):
            depth = rng.randint(2, 8)
            folders = "/".join("d%d" % rng.randint(0, 5) for _ in range(depth))
            add(z, "%s/file%05d.txt" % (folders, i), text_block(rng, rng.randint(200, 8000)))


def make_large(path):
    rng = random.Random(2)
    chunk = text_block(rng, 4 << 20)
    with zipfile.ZipFile(path, "w", allowZip64=True) as z:
        info = zipfile.ZipInfo("big/compressible.log", FIXED_TIME)
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=True) as f:
            for i in range(75):  # 300 MB, each 4 MB block changed a little
                f.write(chunk[: (i * 7919) % 4096] + chunk[(i * 7919) % 4096:])
        info = zipfile.ZipInfo("big/random.bin", FIXED_TIME)
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=True) as f:
            for _ in range(75):
                f.write(rng.randbytes(4 << 20))


def make_download(path):
    rng = random.Random(3)
    total = 0
    i = 0
    with zipfile.ZipFile(path, "w", allowZip64=True) as z:
        while total < 150 << 20:
            kind = rng.random()
            if kind < 0.5:
                data = text_block(rng, rng.randint(1000, 200000))
                name = "app/docs/page%03d.html" % i
            elif kind < 0.8:
                data = rng.randbytes(rng.randint(20000, 600000))
                name = "app/images/img%03d.png" % i
            else:
                data = bytes(rng.randint(0, 40) for _ in range(rng.randint(50000, 1500000) // 64)) * 64
                name = "app/bin/lib%03d.so" % i
            add(z, name, data)
            total += len(data)
            i += 1


def make_stored(path):
    rng = random.Random(4)
    with zipfile.ZipFile(path, "w", allowZip64=True) as z:
        for i in range(5):
            info = zipfile.ZipInfo("media/clip%d.mp4" % i, FIXED_TIME)
            info.compress_type = zipfile.ZIP_STORED
            with z.open(info, "w", force_zip64=True) as f:
                for _ in range(25):
                    f.write(rng.randbytes(4 << 20))


def make_tiny(path):
    rng = random.Random(5)
    with zipfile.ZipFile(path, "w") as z:
        for i in range(32767):
            add(z, "tiny/%02d/t%05d.txt" % (i % 64, i), ("entry %d %s\n" % (i, "x" * rng.randint(0, 40))).encode())


def make_many(path):
    with zipfile.ZipFile(path, "w", allowZip64=True) as z:
        for i in range(70000):
            add(z, "many/%03d/m%05d.txt" % (i % 256, i), b"%d\n" % i)


ARCHIVES = [
    ("small-20000", "20,000 small files", make_small_tree),
    ("large-2x300MB", "2 x 300 MB entries", make_large),
    ("download-150MB", "150 MB download", make_download),
    ("stored-500MB", "500 MB stored", make_stored),
    ("tiny-32767", "32,767 tiny entries", make_tiny),
]


def tools(brindle):
    return {
        "brindle": (lambda a, o: f"{brindle} -q -o -d {o} {a}", lambda a: f"{brindle} -l {a}"),
        "unzip": (lambda a, o: f"unzip -q -o {a} -d {o}", lambda a: f"unzip -l {a}"),
        "bsdtar": (lambda a, o: f"mkdir -p {o} && bsdtar -xf {a} -C {o}", lambda a: f"bsdtar -tvf {a}"),
        "7zz": (lambda a, o: f"7zz x -y -bso0 -bsp0 -o{o} {a}", lambda a: f"7zz l {a}"),
    }


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        print(f"  FAILED ({result.returncode}): {command}\n  {result.stderr.decode(errors='replace')[:300]}")
    return elapsed


def peak_rss_mb(command):
    result = subprocess.run(f"/usr/bin/time -f '%M' sh -c '{command}'", shell=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    last = result.stderr.decode().strip().splitlines()[-1]
    return int(last) / 1024.0


def report(title, medians):
    print(f"\n{title}")
    mine = medians["brindle"]
    for name, value in medians.items():
        ratio = "" if name == "brindle" else f"   brindle/{name} = {mine / value:.2f}"
        print(f"  {name:8} {value:8.3f} s{ratio}")


# make_corpus.py's archives, the peer each is measured against and the peer's command ({A} the
# archive, {D} the empty folder to extract into).
CORPUS = [
    ("many_small", "bsdtar", "bsdtar -xf {A} -C {D}"),
    ("large_mixed", "bsdtar", "bsdtar -xf {A} -C {D}"),
    ("typical_download", "bsdtar", "bsdtar -xf {A} -C {D}"),
    ("stored_only", "7zz", "7zz x -y {A} -o{D}"),
    ("max_entries", "unzip", "unzip -qo {A} -d {D}"),
]


def paired_run(command, folder):
    start = time.perf_counter()
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    result = subprocess.run(command.replace("{D}", shlex.quote(folder)), shell=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {command}\n{result.stderr.decode(errors='replace')[:300]}")
    return elapsed


def paired(a, b, rounds, work):
    """Median of a, median of b and the median of the per-pair ratios a/b, after one warm-up pair."""
    da, db = os.path.join(work, "a"), os.path.join(work, "b")
    paired_run(a, da)
    paired_run(b, db)
    ta, tb = [], []
    for _ in range(rounds):
        ta.append(paired_run(a, da))
        tb.append(paired_run(b, db))
    shutil.rmtree(da, ignore_errors=True)
    shutil.rmtree(db, ignore_errors=True)
    return statistics.median(ta), statistics.median(tb), statistics.median(x / y for x, y in zip(ta, tb))


def corpus_table(brindle, corpus, make_corpus, rounds):
    os.makedirs(corpus, exist_ok=True)
    missing = [name for name, _, _ in CORPUS if not os.path.exists(os.path.join(corpus, name + ".zip"))]
    if missing:
        if not make_corpus:
            sys.exit(f"missing in {corpus}: {', '.join(missing)} (pass --make-corpus)")
        subprocess.run([sys.executable, make_corpus, corpus] + missing, check=True)
    work = tempfile.mkdtemp(prefix="brindle-bench-")
    rows = []
    for name, peer, peer_command in CORPUS:
        archive = shlex.quote(os.path.join(os.path.abspath(corpus), name + ".zip"))
        rows.append((name, peer, f"{brindle} -o -q -d {{D}} {archive}", peer_command.replace("{A}", archive)))
    listed = shlex.quote(os.path.join(os.path.abspath(corpus), "max_entries.zip"))
    rows.append(("listing max_entries (-l)", "unzip -l", f"{brindle} -l {listed}", f"unzip -l {listed}"))
    print(f"brindle-unzip against the best peer; median of {rounds} paired rounds after one warm-up; "
          "each extraction into a fresh folder, the removal of the previous tree timed for both")
    print(f"{'archive':26} {'peer':9} {'brindle':>9} {'peer':>9} {'ratio':>6} {'peak RSS':>9}")
    try:
        for name, peer, mine, theirs in rows:
            a, b, ratio = paired(mine, theirs, rounds, work)
            folder = os.path.join(work, "rss")
            shutil.rmtree(folder, ignore_errors=True)
            rss = peak_rss_mb(mine.replace("{D}", shlex.quote(folder)))
            print(f"{name:26} {peer:9} {a:7.3f} s {b:7.3f} s {ratio:6.2f} {rss:6.1f} MB", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--brindle", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--corpus", help="folder of make_corpus.py's archives: time those against their peers")
    parser.add_argument("--make-corpus", help="make_corpus.py, run to make the corpus archives that are missing")
    args = parser.parse_args()
    brindle = os.path.abspath(args.brindle)
    if args.corpus:
        return corpus_table(shlex.quote(brindle), args.corpus, args.make_corpus, args.rounds)
    os.makedirs(args.work, exist_ok=True)
    out = os.path.join(args.work, "out")
    available = {k: v for k, v in tools(brindle).items() if k == "brindle" or shutil.which(k)}

    for key, title, make in ARCHIVES + [("many-70000", "70,000 entries", make_many)]:
        path = os.path.join(args.work, key + ".zip")
        if not os.path.exists(path):
            print(f"making {path} ...", flush=True)
            make(path + ".part")
            os.replace(path + ".part", path)

    print(f"\nbrindle-unzip against {', '.join(k for k in available if k != 'brindle')}; "
          f"median of {args.rounds} rounds; extraction includes removing the previous tree")
    memory = {}
    for key, title, _ in ARCHIVES:
        path = os.path.join(args.work, key + ".zip")
        size = os.path.getsize(path) / 1e6
        samples = {k: [] for k in available}
        for _ in range(args.rounds):
            for name, (extract, _) in available.items():
                samples[name].append(timed(f"rm -rf {out} && {extract(path, out)}"))
        report(f"extract {title} ({size:.0f} MB archive)", {k: statistics.median(v) for k, v in samples.items()})
        subprocess.run(f"rm -rf {out}", shell=True)
        memory[title] = peak_rss_mb(f"{available['brindle'][0](path, out)}")
        subprocess.run(f"rm -rf {out}", shell=True)

    path = os.path.join(args.work, "tiny-32767.zip")
    samples = {k: [] for k in available}
    for _ in range(args.rounds):
        for name, (_, listing) in available.items():
            samples[name].append(timed(listing(path)))
    report("list 32,767 entries", {k: statistics.median(v) for k, v in samples.items()})
    memory["list 32,767 entries"] = peak_rss_mb(available["brindle"][1](path))
    memory["list 70,000 entries"] = peak_rss_mb(available["brindle"][1](os.path.join(args.work, "many-70000.zip")))

    print("\nbrindle-unzip peak resident size")
    for title, mb in memory.items():
        print(f"  {title:28} {mb:7.1f} MB")


if __name__ == "__main__":
    sys.exit(main())

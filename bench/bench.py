#!/usr/bin/env python3
"""Makes the benchmark archives (deterministically) and times extraction and listing.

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
import sys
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--brindle", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    brindle = os.path.abspath(args.brindle)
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

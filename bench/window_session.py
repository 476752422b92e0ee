#!/usr/bin/env python3
"""Times the real brindle program in a real X session against brindle-unzip on the same archives.

Starts Xvfb and the openbox window manager, then for every archive, in paired rounds:
  A  `brindle-unzip -q -o -d OUT ARCHIVE` into a fresh folder;
  B  `brindle ARCHIVE` in simple mode with a private home (no welcome screen, files into the
     temporary install folder, nothing after the run). Once its window is mapped and has the focus,
     the benchmark presses Alt+U (the access key of "UnZIP!") through XTEST and watches the X
     server's structure events: the run window's map, then its unmap.
For each archive it prints the medians of: brindle-unzip; key press to the run window shown
("show"); the run window shown to gone ("run"); key press to the run window gone ("press to end");
and the medians of the per-pair ratios run/unzip and press-to-end/unzip.

The 200,000-file archive is made here when missing (files_200k.zip, deterministic); the others come
from shared/bench/make_corpus.py (--make-corpus).

Needs Debian's xvfb, openbox and python3-xlib (installed when missing, as root).

usage: window_session.py --bin BUILD/bin --corpus DIR [--make-corpus make_corpus.py] [--rounds N]
                         [--archives many_small.zip files_200k.zip ...]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

DEFAULT_ARCHIVES = ["many_small.zip", "files_200k.zip"]
RUN_WINDOW_TITLE = "Unzipping Files..."


def install_when_missing():
    needed = []
    if shutil.which("Xvfb") is None:
        needed.append("xvfb")
    if shutil.which("openbox") is None:
        needed.append("openbox")
    try:
        import Xlib  # noqa: F401
    except ImportError:
        needed.append("python3-xlib")
    if needed:
        if os.geteuid() != 0:
            sys.exit(f"needs the Debian packages: {' '.join(needed)}")
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + needed, check=True,
                       stdout=subprocess.DEVNULL)
    try:
        import Xlib  # noqa: F401,F811
    except ImportError:
        # Debian's package is for Debian's Python; another python3 found first on PATH lacks it.
        if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        raise


def make_200k(path):
    """200,000 small files in 2,000 folders, deflated, the same bytes every time."""
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(200_000):
            info = zipfile.ZipInfo(f"tree/d{i // 100:04d}/file{i:06d}.txt", date_time=(2024, 5, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, (f"line {i}\n" * (1 + i % 40)).encode())
    os.replace(tmp, path)


class Session:
    """Xvfb with openbox, and a connection that sees every top-level window come and go."""

    def __init__(self):
        from Xlib import X, display
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                sys.exit("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.name = ":" + number.decode().strip()
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.name),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.X = X
        self.display = display.Display(self.name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        time.sleep(1.0)  # the window manager takes the root window

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            process.wait()

    def title(self, window):
        try:
            for atom in ("_NET_WM_NAME", "WM_NAME"):
                prop = window.get_full_property(self.display.intern_atom(atom), 0)
                if prop is not None and prop.value:
                    value = prop.value
                    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
        except Exception:  # the window may be gone already
            return ""
        return ""

    def client_title(self, window):
        """The title of the window or of the client window the manager reparented into it."""
        own = self.title(window)
        if own:
            return own
        try:
            for child in window.query_tree().children:
                title = self.title(child)
                if title:
                    return title
        except Exception:
            pass
        return ""

    def wait_for(self, predicate, timeout):
        """Reads structure events until predicate(event) holds; the time it was read, or None."""
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            while self.display.pending_events():
                event = self.display.next_event()
                if predicate(event):
                    return time.perf_counter()
            time.sleep(0.0005)
        return None

    def press_alt(self, letter):
        from Xlib.ext import xtest
        from Xlib import XK
        alt = self.display.keysym_to_keycode(XK.XK_Alt_L)
        key = self.display.keysym_to_keycode(XK.string_to_keysym(letter))
        xtest.fake_input(self.display, self.X.KeyPress, alt)
        xtest.fake_input(self.display, self.X.KeyPress, key)
        self.display.sync()
        pressed = time.perf_counter()
        xtest.fake_input(self.display, self.X.KeyRelease, key)
        xtest.fake_input(self.display, self.X.KeyRelease, alt)
        self.display.sync()
        return pressed


def private_home(root):
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                      ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        os.makedirs(os.path.join(root, sub), mode=0o700, exist_ok=True)
        env[name] = os.path.join(root, sub)
    settings = os.path.join(root, "config", "brindle")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "Tarvo Brindle!.ini"), "w") as f:
        f.write("[data]\nform_style=0\nshow_help=0\nselect_folder_to_extract_to=False\nafter_unzipped=2\n"
                "use_directory_paths=True\noverwrite_existing_files=True\n")
    env.pop("QT_QPA_PLATFORM", None)
    return env


def window_round(session, brindle, archive, work):
    """One run through the window: (press to shown, shown to gone, press to gone) in seconds."""
    root = os.path.join(work, "session")
    shutil.rmtree(root, ignore_errors=True)
    env = private_home(root)
    env["DISPLAY"] = session.name
    X = session.X
    while session.display.pending_events():
        session.display.next_event()
    program = subprocess.Popen([brindle, archive], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    mapped = {}

    def main_window_shown(event):
        if event.type == X.MapNotify:
            mapped[event.window.id] = event.window
            return "Simple Mode" in session.client_title(event.window)
        return False

    if session.wait_for(main_window_shown, 30) is None:
        program.kill()
        sys.exit("the main window did not show")
    time.sleep(0.5)  # focus given, first paint and the archive's history done
    run_window = []

    def run_window_shown(event):
        if event.type == X.MapNotify and RUN_WINDOW_TITLE in session.client_title(event.window):
            run_window.append(event.window.id)
            return True
        return False

    def run_window_gone(event):
        return event.type in (X.UnmapNotify, X.DestroyNotify) and event.window.id in run_window

    pressed = session.press_alt("u")
    shown = session.wait_for(run_window_shown, 30)
    gone = session.wait_for(run_window_gone, 600) if shown is not None else None
    written = sum(len(files) for _, _, files in os.walk(os.path.join(root, "cache")))
    program.send_signal(signal.SIGTERM)  # ends as Exit does; the temporary folder goes with it
    _, errors = program.communicate(timeout=600)
    if shown is None or gone is None:
        sys.exit(f"the run window did not {'show' if shown is None else 'close'}: {errors.decode()[:300]}")
    return shown - pressed, gone - shown, gone - pressed, written


def unzip_round(unzip, archive, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    start = time.perf_counter()
    subprocess.run([unzip, "-q", "-o", "-d", folder, archive], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder holding brindle and brindle-unzip")
    parser.add_argument("--corpus", required=True, help="folder of the archives")
    parser.add_argument("--make-corpus", help="make_corpus.py, run to make its archives that are missing")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--archives", nargs="+", default=DEFAULT_ARCHIVES)
    args = parser.parse_args()
    install_when_missing()
    brindle = os.path.join(os.path.abspath(args.bin), "brindle")
    unzip = os.path.join(os.path.abspath(args.bin), "brindle-unzip")
    os.makedirs(args.corpus, exist_ok=True)
    for name in args.archives:
        path = os.path.join(args.corpus, name)
        if os.path.exists(path):
            continue
        if name == "files_200k.zip":
            make_200k(path)
        elif args.make_corpus:
            subprocess.run([sys.executable, args.make_corpus, args.corpus, name[:-4]], check=True)
        else:
            sys.exit(f"missing: {path} (pass --make-corpus)")

    session = Session()
    work = tempfile.mkdtemp(prefix="brindle-session-bench-")
    print(f"brindle in an X session (Xvfb {session.name}, openbox) against brindle-unzip; medians of "
          f"{args.rounds} paired rounds after one warm-up")
    print(f"{'archive':18} {'unzip':>8} {'show':>8} {'run':>8} {'press-end':>10} {'run/unzip':>10} "
          f"{'press-end/unzip':>16}")
    try:
        for name in args.archives:
            archive = os.path.join(os.path.abspath(args.corpus), name)
            out = os.path.join(work, "unzip")
            unzip_round(unzip, archive, out)
            expected = sum(len(files) for _, _, files in os.walk(out))
            *_, written = window_round(session, brindle, archive, work)
            if written < expected:
                sys.exit(f"{name}: the window wrote {written} files, brindle-unzip {expected}")
            unzip_times, shows, runs, ends = [], [], [], []
            for _ in range(args.rounds):
                unzip_times.append(unzip_round(unzip, archive, out))
                show, run, end, _ = window_round(session, brindle, archive, work)
                shows.append(show)
                runs.append(run)
                ends.append(end)
            median = statistics.median
            print(f"{name:18} {median(unzip_times):7.3f}s {median(shows):7.3f}s {median(runs):7.3f}s "
                  f"{median(ends):9.3f}s {median(r / u for r, u in zip(runs, unzip_times)):10.2f} "
                  f"{median(e / u for e, u in zip(ends, unzip_times)):16.2f}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        session.close()


if __name__ == "__main__":
    sys.exit(main())

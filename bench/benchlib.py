"""Shared pieces of the benchmark drivers: the build's programs, machines
with an image drive, best-of-N timing, and the one line each comparison
prints."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("NK_BIN", os.path.join(os.path.dirname(__file__), "..", "build", "bench", "bin"))
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def program(name):
    return os.path.join(BIN, name)


def run(argv, **kw):
    """Runs a program (never through a shell); fails the benchmark when it fails."""
    r = subprocess.run(argv, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)
    if r.returncode != 0:
        sys.exit("bench: %s failed (%d):\n%s" % (" ".join(argv), r.returncode, r.stdout))
    return r.stdout


def best_of(rounds, prepare, work):
    """The shortest wall time of `work()` over `rounds` runs, each after an
    untimed `prepare()`."""
    best = None
    for _ in range(rounds):
        prepare()
        t0 = time.perf_counter()
        work()
        s = time.perf_counter() - t0
        best = s if best is None or s < best else best
    return best


def report(bench, what, ours, peer_name, peer, target, extra=""):
    print("%-9s %-38s ours %7.3f s  %-8s %7.3f s  ratio %5.2f  (target %s)%s"
          % (bench, what, ours, peer_name, peer, ours / peer, target, extra))
    sys.stdout.flush()


def scratch():
    return tempfile.mkdtemp(prefix="nkbench-")


def ini_set(text, section, key, value):
    """machine.ini text with `key = value` in [section] (replaced or added)."""
    lines = text.split("\n")
    start = next(i for i, l in enumerate(lines) if l.strip() == "[%s]" % section)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    for i in range(start + 1, end):
        if re.match(r"\s*%s\s*=" % re.escape(key), lines[i]):
            lines[i] = "%s = %s" % (key, value)
            return "\n".join(lines)
    lines.insert(start + 1, "%s = %s" % (key, value))
    return "\n".join(lines)


def make_machine(where, disk_image, geometry, abios=False):
    """A machine in `where` whose disk0 is `disk_image` (a file name in the
    machine directory) with drive D: on its first partition; with `abios`
    the disk hangs on the ABIOS (abios0)."""
    probe = os.path.join(where, "probe")
    run([program("nkmachine"), "create", probe])
    with open(os.path.join(probe, "machine.ini")) as f:
        text = f.read()
    shutil.rmtree(probe)
    text = ini_set(text, "disks", "disk0", "%s, %s" % (disk_image, geometry))
    text = ini_set(text, "dos", "drive_d", "image:disk0:1")
    if abios:
        text = ini_set(text, "disks", "abios0", "disk0")
    text = ini_set(text, "media", "demo", "no")  # the disk is the benchmark's
    ini = os.path.join(where, "bench.ini")
    with open(ini, "w") as f:
        f.write(text)
    machine = os.path.join(where, "machine")
    run([program("nkmachine"), "create", machine, "--ini", ini])
    return machine


def qvf_machine(work, frames=7200, video=40 * 1024, audio=1600):
    """A machine in `work` holding C:\\BIG.QVF: `frames` frames of a YVU video
    stream of `video` bytes (a still every 15) and an audio stream of `audio`
    bytes. Returns the machine's directory and the command that runs a program
    on it."""
    machine = os.path.join(work, "machine")
    run([program("nkmachine"), "create", machine])
    nk = [program("nkmachine"), "--machine", machine, "run"]
    run(nk + ["QVFMAKE", "C:\\BIG", "--frames", str(frames),
              "--stream", "video/YVU:%d:Video:15" % video, "--stream", "audio:%d:Audio" % audio])
    return machine, nk

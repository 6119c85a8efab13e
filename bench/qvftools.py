"""Runkel copying a 300 MB QVF file (7200 frames of a 40 KB video stream and
an audio stream) on a machine against cp of the same host file, and
Tressil -v of it against cat to /dev/null; each ratio from one run."""
import os
import shutil
import subprocess

import benchlib as b


def main():
    work = b.scratch()
    try:
        machine, nk = b.qvf_machine(work)
        host = os.path.join(machine, "c", "BIG.QVF")
        copy = os.path.join(machine, "c", "COPY.QVF")
        peer = os.path.join(machine, "c", "PEER.QVF")
        size = os.path.getsize(host) / 1e6

        def absent(path):
            return lambda: os.path.exists(path) and os.unlink(path)

        ours = b.best_of(1, absent(copy), lambda: b.run(nk + ["RUNKEL", "C:\\BIG", "C:\\COPY"]))
        cp = b.best_of(1, absent(peer), lambda: b.run(["cp", host, peer]))
        b.report("qvftools", "Runkel copy, %.0f MB" % size, ours, "cp", cp, "none")
        # The copy holds what the source holds (its headers are placed anew).
        b.run(nk + ["TRESSIL", "-v", "C:\\COPY"])
        if os.path.getsize(copy) < os.path.getsize(host):
            raise SystemExit("qvftools: the copy is shorter than its source")

        ours = b.best_of(1, lambda: None, lambda: b.run(nk + ["TRESSIL", "-v", "C:\\BIG"]))
        cat = b.best_of(1, lambda: None, lambda: subprocess.run(
            ["cat", host], stdout=subprocess.DEVNULL, check=True))
        b.report("qvftools", "Tressil -v, %.0f MB" % size, ours, "cat", cat, "none")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

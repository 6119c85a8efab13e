"""The preparer's rescan of a job of 1000 media files on one 256 MB FAT16
volume: `qvfprep 0` on a machine whose disk hangs on the ABIOS (every file
mounted, mapped and its headers read from disk, as registration does it)
against mtools' mshowfat listing the clusters of the same 1000 files in one
run; both whole processes. Prints the time ratio and the milliseconds a
file (target: at most 1)."""
import os
import shutil

import benchlib as b

ROUNDS = 3
GEOMETRY = "520/16/63"  # 256 MB, as the default media disk
FILES = 1000


def main():
    work = b.scratch()
    try:
        machine = b.make_machine(work, "disk0.img", GEOMETRY)
        image = os.path.join(machine, "disk0.img")
        out = b.run([b.program("nkdisk"), "create", image, GEOMETRY, "6:255M"])
        offset = int(out.split()[3]) * 512  # "type 06 first N count M"
        b.run([b.program("nkdisk"), "format", image + ":1"])
        b.ENV["NK_MACHINE"] = machine
        nk = lambda *args: b.run([b.program("nkmachine"), "run"] + list(args))
        # One short reel and one audio file, copied to 1000 names.
        nk("NKMEDIA", "D:\\MAKE", "--reel", "1", "--frames", "4", "--audio", "mono")
        names = ["REEL%03d.QVF" % n for n in range(1, 501)] + ["AUDM%03d.QVF" % n for n in range(1, 501)]
        for kind in ("REEL001.QVF", "AUDM001.QVF"):
            host = os.path.join(work, kind)
            b.run([b.program("nkdisk"), "get", image + ":1", "\\MAKE\\" + kind, host])
        b.run([b.program("nkdisk"), "mkdir", image + ":1", "\\BENCH"])
        for name in names:
            b.run([b.program("nkdisk"), "put", image + ":1", os.path.join(work, name[:4] + "001.QVF"),
                   "\\BENCH\\" + name])
        nk("COMMAND", "/C", "MD", "\\BENCH")
        nk("COMMAND", "/C", "CD", "\\BENCH")
        nk("QVFPREP", "1")
        log = os.path.join(machine, "c", "NK", "QVFPREP.LOG")

        def ours():
            nk("QVFPREP", "0")
            with open(log) as f:
                text = f.read()
            if "%d files registered, 0 refused" % FILES not in text:
                raise SystemExit("qvfprep: not every file registered:\n" + text[-800:])

        def peer():
            text = b.run(["mshowfat", "-i", "%s@@%d" % (image, offset)] + ["::BENCH/" + n for n in names])
            if text.count("<") < FILES:
                raise SystemExit("qvfprep: mshowfat did not list %d files" % FILES)

        nothing = lambda: None
        t_ours = b.best_of(ROUNDS, nothing, ours)
        t_peer = b.best_of(ROUNDS, nothing, peer)
        b.report("qvfprep", "qvfprep 0, 1000 media files, 256 MB", t_ours, "mshowfat", t_peer, "none",
                 "  %.2f ms a file (mshowfat %.2f)" % (1000 * t_ours / FILES, 1000 * t_peer / FILES))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

"""The extent walk of a file of 4000 runs on a 500 MB FAT16 image: nkfiles
extents (FatMount, FatFindPath and FatBuildExtents on a machine whose disk
hangs on the ABIOS) against mtools' mshowfat on the same file and image, both
whole processes, and prints the time ratio (target: at most 1)."""
import os
import shutil

import benchlib as b

ROUNDS = 5
GEOMETRY = "1016/16/63"  # 500 MB
RUNS = 4000


def main():
    work = b.scratch()
    try:
        machine = b.make_machine(work, "disk0.img", GEOMETRY, abios=True)
        image = os.path.join(machine, "disk0.img")
        out = b.run([b.program("nkdisk"), "create", image, GEOMETRY, "6:500M"])
        offset = int(out.split()[3]) * 512  # "type 06 first N count M"
        b.run([b.program("nkdisk"), "format", image + ":1", "--cluster", "16"])
        host = os.path.join(work, "runs.bin")
        with open(host, "wb") as f:
            f.write(os.urandom(RUNS * 8192))  # one 8 KB cluster a run
        clusters = ",".join(str(1000 + 2 * i) for i in range(RUNS))
        b.run([b.program("nkdisk"), "put", image + ":1", host, "\\RUNS.BIN", "--clusters", clusters])

        # nkfiles on the machine as a program of its own (NK_MACHINE), as
        # mshowfat runs on the image.
        b.ENV["NK_MACHINE"] = machine

        def ours():
            text = b.run([b.program("nkfiles"), "extents", "D:\\RUNS.BIN", "--method", "a", "--unit", "0",
                          "--partition", "0"])
            if len([l for l in text.splitlines() if l and l[0].isdigit()]) != RUNS:
                raise SystemExit("fat_extents: nkfiles did not list %d extents:\n%s" % (RUNS, text[-500:]))

        def peer():
            text = b.run(["mshowfat", "-i", "%s@@%d" % (image, offset), "::RUNS.BIN"])
            if text.count("<") != RUNS:
                raise SystemExit("fat_extents: mshowfat did not list %d runs" % RUNS)

        nothing = lambda: None
        t_ours = b.best_of(ROUNDS, nothing, ours)
        t_peer = b.best_of(ROUNDS, nothing, peer)
        b.report("fat_extents", "extents of 4000 runs, 500 MB", t_ours, "mshowfat", t_peer, "<= 1")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

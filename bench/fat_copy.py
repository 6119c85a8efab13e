"""Copies one 64 MB file onto a freshly made FAT16 image with the project (COMMAND
COPY on a machine, and nkdisk put) and with mtools' mcopy, on volumes with
4 KB and 2 KB clusters, and prints the time ratios (target: at most 1)."""
import filecmp
import os
import shutil

import benchlib as b

SIZE = 64 * 1024 * 1024
ROUNDS = 5
# (what, geometry, partition, nkdisk format options)
VOLUMES = [
    ("4 KB clusters", "420/16/63", "6:200M", []),
    ("2 KB clusters", "260/16/63", "6:120M", ["--cluster", "4"]),
]


def main():
    work = b.scratch()
    try:
        source = os.path.join(work, "big.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(SIZE))
        for what, geometry, part, fmt in VOLUMES:
            image = os.path.join(work, "copy.img")
            state = {}

            # Every copy goes onto a fresh image as nkdisk makes it (sparse).
            def fresh(path=image):
                out = b.run([b.program("nkdisk"), "create", path, geometry, part])
                state["offset"] = int(out.split()[3]) * 512  # "type 06 first N count M"
                b.run([b.program("nkdisk"), "format", path + ":1"] + fmt)

            mcopy = b.best_of(ROUNDS, fresh, lambda: b.run(
                ["mcopy", "-i", "%s@@%d" % (image, state["offset"]), source, "::BIG.BIN"]))
            put = b.best_of(ROUNDS, fresh, lambda: b.run(
                [b.program("nkdisk"), "put", image + ":1", source, "\\BIG.BIN"]))
            check(image, state["offset"], source, work)

            machine = b.make_machine(work, "disk0.img", geometry)
            shutil.copyfile(source, os.path.join(machine, "c", "BIG.BIN"))
            disk = os.path.join(machine, "disk0.img")
            copy = b.best_of(ROUNDS, lambda: fresh(disk), lambda: b.run(
                [b.program("nkmachine"), "--machine", machine, "run", "COMMAND", "/C",
                 "COPY C:\\BIG.BIN D:\\BIG.BIN > NUL"]))
            check(disk, state["offset"], source, work)
            shutil.rmtree(machine)

            b.report("fat_copy", "COMMAND COPY, " + what, copy, "mcopy", mcopy, "<= 1")
            b.report("fat_copy", "nkdisk put, " + what, put, "mcopy", mcopy, "<= 1")
    finally:
        shutil.rmtree(work)


def check(image, offset, source, work):
    back = os.path.join(work, "back.bin")
    b.run(["mcopy", "-n", "-i", "%s@@%d" % (image, offset), "::BIG.BIN", back])
    if not filecmp.cmp(source, back, shallow=False):
        raise SystemExit("fat_copy: the copy on the image differs from its source")
    os.unlink(back)


if __name__ == "__main__":
    main()

"""The stream pipelines: `playcat --frames` over 18,000 frames of a reel on
the modelled ABIOS disk, with two audio channels in the conventional layout
and with six in the EMS layout. Prints, per layout, playcat's host CPU time
per frame as a ratio to the 33.3 ms frame period (target: well below 1),
and that time against reading the same bytes (the reel once, an audio file
a channel) from the page cache."""
import os
import resource
import shutil
import time

import benchlib as b

FRAMES = 18000
GEOMETRY = "1016/16/63"  # 500 MB
ROUNDS = 3


def child_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def read_all(paths):
    for p in paths:
        with open(p, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass


def layout(work, name, channels):
    machine = b.make_machine(os.path.join(work, name), "disk0.img", GEOMETRY)
    ini = os.path.join(machine, "machine.ini")
    with open(ini) as f:
        text = f.read()
    with open(ini, "w") as f:
        f.write(b.ini_set(text, "disks", "abios0", "disk0"))
    image = os.path.join(machine, "disk0.img")
    b.run([b.program("nkdisk"), "create", image, GEOMETRY, "6:500M"])
    b.run([b.program("nkdisk"), "format", image + ":1", "--cluster", "16"])
    b.ENV["NK_MACHINE"] = machine
    b.run([b.program("nk_bench_play"), str(FRAMES), str(channels), name])
    c = os.path.join(machine, "c")
    copies = [os.path.join(c, "R.QVF")] + [os.path.join(c, "L.QVF" if k % 2 else "A.QVF") for k in range(1, channels + 1)]

    def ours():
        out = b.run([b.program("playcat"), "C:\\DEMO", "1", "--frames", "0-%d" % (FRAMES - 1), "--quiet"])
        if ("frames %d " % FRAMES) not in out:
            raise SystemExit("play_frames: playcat did not consume %d frames:\n%s" % (FRAMES, out[-500:]))

    cpu = None
    for _ in range(ROUNDS):
        before = child_cpu()
        ours()
        spent = child_cpu() - before
        cpu = spent if cpu is None or spent < cpu else cpu
    read_all(copies)  # into the page cache
    peer = b.best_of(ROUNDS, lambda: None, lambda: read_all(copies))
    per_frame = cpu / FRAMES
    what = "%s, %d audio channels" % (name, channels)
    print("%-11s %-38s cpu %7.3f s  %6.3f ms a frame  ratio to 33.3 ms %5.3f  (target < 1)"
          % ("play_frames", what, cpu, per_frame * 1000, per_frame / (1 / 30.0)))
    b.report("play_frames", what, cpu, "page cache", peer, "none (CPU against reading)")


def main():
    work = b.scratch()
    try:
        layout(work, "conventional", 2)
        layout(work, "ems", 6)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

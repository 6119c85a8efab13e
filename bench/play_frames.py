"""The stream pipelines: `playcat --frames` over 18,000 frames of a reel
made by nkmedia (test pictures, stereo tones) and registered by qvfprep on
the modelled ABIOS disk: the source with its two audio channels in the
conventional layout, and an EDL of the reel on video and six audio channels
in the EMS layout. Prints, per layout, playcat's host CPU time per frame as
a ratio to the 33.3 ms frame period (target: well below 1), and that time
against reading the same bytes (the reel once, an audio file a channel)
from the page cache."""
import os
import resource
import shutil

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


def nk(machine, *args):
    return b.run([b.program("nkmachine"), "--machine", machine] + list(args))


def measure(machine, work, what, playcat_args, copies):
    def ours():
        out = nk(machine, "run", "PLAYCAT", *playcat_args, "--frames", "0-%d" % (FRAMES - 1), "--quiet")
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
    print("%-11s %-38s cpu %7.3f s  %6.3f ms a frame  ratio to 33.3 ms %5.3f  (target < 1)"
          % ("play_frames", what, cpu, per_frame * 1000, per_frame / (1 / 30.0)))
    b.report("play_frames", what, cpu, "page cache", peer, "none (CPU against reading)")


def main():
    work = b.scratch()
    try:
        machine = b.make_machine(work, "disk0.img", GEOMETRY, abios=True)
        ini = os.path.join(machine, "machine.ini")
        with open(ini) as f:
            text = f.read()
        image = os.path.join(machine, "disk0.img")
        b.run([b.program("nkdisk"), "create", image, GEOMETRY, "6:500M"])
        b.run([b.program("nkdisk"), "format", image + ":1", "--cluster", "16"])
        nk(machine, "run", "NKMEDIA", "D:\\DEMO", "--reel", "1", "--frames", str(FRAMES), "--audio", "stereo")
        nk(machine, "run", "COMMAND", "/C", "CD", "\\DEMO")
        copies = {}
        for name in ("REEL001.QVF", "AUDL001.QVF", "AUDR001.QVF"):
            copies[name] = os.path.join(work, name)
            b.run([b.program("nkdisk"), "get", image + ":1", "\\DEMO\\" + name, copies[name]])

        nk(machine, "run", "QVFPREP", "1")
        measure(machine, work, "conventional, 2 audio channels", ["--source", "1"],
                [copies["REEL001.QVF"], copies["AUDL001.QVF"], copies["AUDR001.QVF"]])

        with open(ini, "w") as f:
            f.write(b.ini_set(text, "qvfprep", "stream_buffers", "ems"))
        nk(machine, "run", "QVFPREP", "1")
        b.ENV["NK_MACHINE"] = machine
        b.run([b.program("nk_bench_play"), str(FRAMES), "6"])
        measure(machine, work, "EMS, 6 audio channels", ["C:\\DEMO", "1"],
                [copies["REEL001.QVF"]] + [copies["AUDL001.QVF" if k % 2 else "AUDR001.QVF"] for k in range(1, 7)])
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

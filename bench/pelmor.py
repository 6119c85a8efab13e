"""Pelmor writing a whole two-stream 7200-frame QVF file through an edit list
(a copy of each stream, then write) on a machine, against Runkel copying the
same file; the ratio from one run."""
import os
import shutil

import benchlib as b


def main():
    work = b.scratch()
    try:
        machine, nk = b.qvf_machine(work)
        c = os.path.join(machine, "c")
        with open(os.path.join(c, "EDIT.TXT"), "w") as f:
            f.write("copy big(S 0) out(S 0)\ncopy big(S 1) out(S 1)\nwrite out\nquit\n")
        size = os.path.getsize(os.path.join(c, "BIG.QVF")) / 1e6

        def absent(name):
            path = os.path.join(c, name)
            return lambda: os.path.exists(path) and os.unlink(path)

        ours = b.best_of(1, absent("OUT.QVF"),
                         lambda: b.run(nk + ["COMMAND", "/C", "PELMOR < C:\\EDIT.TXT > C:\\EDIT.OUT"]))
        with open(os.path.join(c, "EDIT.OUT")) as f:
            if "All Done!" not in f.read():
                raise SystemExit("pelmor: the write did not finish")
        runkel = b.best_of(1, absent("COPY.QVF"), lambda: b.run(nk + ["RUNKEL", "C:\\BIG", "C:\\COPY"]))
        b.report("pelmor", "edit-list write, %.0f MB" % size, ours, "Runkel", runkel, "none")
        # The written file is clean and holds the source's frames.
        b.run(nk + ["TRESSIL", "-v", "C:\\OUT"])
        if os.path.getsize(os.path.join(c, "OUT.QVF")) < os.path.getsize(os.path.join(c, "BIG.QVF")) - 65536:
            raise SystemExit("pelmor: the written file is shorter than its source")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

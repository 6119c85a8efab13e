"""Appends 20,000 and 60,000 records one by one to a table with an index
open and prints how much longer three times the records take (target: 3,
each append costing O(log n); no outside peer appends through an index)."""
import shutil

import benchlib as b


def main():
    work = b.scratch()
    try:
        machine = b.make_machine(work, "disk0.img", "20/16/63")
        times = {}
        for n in (20000, 60000):
            out = b.run([b.program("nk_bench_dbf"), "append", machine, str(n)])
            times[n] = float(out.split()[1])
        b.report("dbf_append", "60000 against 20000 appends, indexed", times[60000], "20000", times[20000], "3")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

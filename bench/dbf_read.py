"""Reads every field of every record of a 100,000-record table with the
dBASE kit (from a host drive and from an image drive) and with
python3-dbfread, and prints the time ratios (goal: 0.1)."""
import os
import shutil
import subprocess
import sys
import time

import benchlib as b

RECORDS = 100000
ROUNDS = 3

# dbfread's side: the best of ROUNDS full reads, timed inside the interpreter
# as the kit's side is timed inside its program.
DBFREAD = r"""
import sys, time, dbfread
best = None
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter()
    n = 0
    for r in dbfread.DBF(sys.argv[1], char_decode_errors='strict'):
        n += 1
    s = time.perf_counter() - t0
    best = s if best is None or s < best else best
assert n == int(sys.argv[3]), n
print(best)
"""


def main():
    work = b.scratch()
    try:
        geometry = "200/16/63"
        machine = b.make_machine(work, "disk0.img", geometry)
        disk = os.path.join(machine, "disk0.img")
        b.run([b.program("nkdisk"), "create", disk, geometry, "6:90M"])
        b.run([b.program("nkdisk"), "format", disk + ":1"])
        out = b.run([b.program("nk_bench_dbf"), "read", machine, str(RECORDS), str(ROUNDS)])
        ours = dict(line.split() for line in out.splitlines() if line.endswith(tuple("0123456789")))
        table = os.path.join(machine, "c", "BENCH.DBF")
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
        peer = float(b.run([python, "-c", DBFREAD, table, str(ROUNDS), str(RECORDS)]))
        b.report("dbf_read", "%d records, host drive" % RECORDS, float(ours["C:"]), "dbfread", peer, "0.1")
        b.report("dbf_read", "%d records, image drive" % RECORDS, float(ours["D:"]), "dbfread", peer, "0.1")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

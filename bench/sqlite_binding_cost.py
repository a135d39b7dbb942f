#!/usr/bin/python3
"""The cost per call of json_array_sort's SQLite module made by the engine
binding, against the hand-written extension (adapters/sqlite), on the engine
benchmarks' rows of 5 and of 50 objects.

    bench/sqlite_binding_cost.py [BUILD] [ROWS] [REPETITIONS]

BUILD is a release build with tests (default build/release). Both modules
load into one in-memory database of the rows, each on a connection of its
own; their queries alternate, REPETITIONS times each (default 9), and the
median of each is kept. A call's time is the query's less the time of the
same scan without the function (sum(length(doc))). Run it pinned to one
quiet CPU, e.g. with taskset -c 12.
"""
import os
import sqlite3
import statistics
import subprocess
import sys
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/release"
ROWS = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
REPETITIONS = int(sys.argv[3]) if len(sys.argv) > 3 else 9
MODULES = {
    "hand-written": "adapters/sqlite/json_array_sort_sqlite",
    "binding": "tests/engines/sqlite/json_array_sort_bound_sqlite",
}
CALLS = {"n = 10, ascending": "10, 0", "n = -1, descending": "-1, 1"}


def connect(path, module):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    if module:
        db.enable_load_extension(True)
        db.load_extension(os.path.join(BUILD, module))
    return db


def seconds(db, sql):
    start = time.perf_counter()
    db.execute(sql).fetchall()
    return time.perf_counter() - start


def main():
    for objects in (5, 50):
        path = "/tmp/sqlite_binding_cost_%d.db" % objects
        if os.path.exists(path):
            os.remove(path)
        rows = subprocess.run(
            [os.path.join(BUILD, "tests", "workload_rows"), str(ROWS),
             str(objects)], check=True, capture_output=True, text=True)
        with sqlite3.connect(path) as db:
            db.execute("CREATE TABLE rows(doc TEXT)")
            db.executemany("INSERT INTO rows VALUES (?)",
                           ((line,) for line in rows.stdout.splitlines()))
        scan = connect(path, None)
        dbs = {name: connect(path, module) for name, module in MODULES.items()}
        for call_name, call in CALLS.items():
            sql = ("SELECT sum(length(json_array_sort(doc, 'key', 'val', %s)))"
                   " FROM rows" % call)
            times = {name: [] for name in dbs}
            base = []
            for _ in range(REPETITIONS):
                base.append(seconds(scan, "SELECT sum(length(doc)) FROM rows"))
                for name, db in dbs.items():
                    times[name].append(seconds(db, sql))
            scan_s = statistics.median(base)
            per_call = {name: (statistics.median(t) - scan_s) / ROWS * 1e6
                        for name, t in times.items()}
            print("%d objects, %s: %s; binding / hand-written %.3f" % (
                objects, call_name, ", ".join(
                    "%s %.3f us" % item for item in per_call.items()),
                per_call["binding"] / per_call["hand-written"]))
        os.remove(path)


if __name__ == "__main__":
    main()

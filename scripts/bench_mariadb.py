#!/usr/bin/env python3
"""Measures json_array_sort in MariaDB against the same job written in
MariaDB's own SQL, in one server and one run, and writes the report.

Usage: bench_mariadb.py SOCKET DATA_DIR UDF_HOST UDF_LIBRARY OUT.md OUT.json

The server listens on SOCKET with the function registered. DATA_DIR holds
the workloads as NDJSON, one document per line (row5.ndjson, row50.ndjson).
REPETITIONS (default 3) sets the timed runs of each query, whose median
counts; BENCH_CPU names the CPU that the server is pinned to.

A query's time is the server's own, from SYSDATE(6) before and after it in
one session; its output is one number, so no time goes to sending rows.
Both forms of the job must give the same answer on every row before any is
timed. Where a call's time goes: a scan that only reads each document, the
same call on an empty document per row (the server's UDF call and the
module, with no work for the function), and the function alone on the same
rows (the time in its calls that zelvora-udf-host reports, pinned to the
same CPU).
"""
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

WORKLOADS = ["row5", "row50"]
CALLS = {"asc_n10": (10, False), "desc_all": (-1, True)}
CALL_NAMES = {"asc_n10": "n = 10, ascending", "desc_all": "n = -1, descending"}
GOAL = 20  # times the SQL's speed on the rows of 50 objects


class Server:
    def __init__(self, socket):
        self.command = ["mariadb", "--no-defaults", "--socket=" + socket,
                        "--user=root", "--batch", "--skip-column-names",
                        "json_array_sort_test"]

    def run(self, script):
        done = subprocess.run(self.command, input=script, capture_output=True,
                              text=True)
        if done.returncode != 0:
            sys.exit("mariadb failed on %s\n%s" % (script[:300], done.stderr))
        return done.stdout

    def value(self, query):
        return self.run(query + ";\n").strip()

    def seconds(self, query, repetitions):
        """The times of query, run once to warm up and then repetitions
        times, each measured by the server."""
        timed = ("SET @t0 = SYSDATE(6);\n%s;\n"
                 "SELECT TIMESTAMPDIFF(MICROSECOND, @t0, SYSDATE(6));\n")
        out = self.run(timed % query * (repetitions + 1)).split()
        return [int(us) / 1e6 for us in out[1::2]][1:]


def function_call(n, desc):
    return "json_array_sort(doc, 'key', 'val', %d, %d)" % (n, int(desc))


def sql_job(table, n, desc):
    """The job in MariaDB's SQL, one answer per id: the elements with their
    ordinality, keys and values that are JSON strings (their JSON text
    starts with a quote), compared as bytes (utf8mb4_nopad_bin), the first
    value of each key, ordered, cut and joined by GROUP_CONCAT; '' for a
    row without any."""
    order = " DESC" if desc else ""
    limit = " LIMIT %d" % n if n >= 0 else ""
    return (
        "SELECT r.id, COALESCE(g.result, '') AS result FROM {t} AS r "
        "LEFT JOIN (SELECT id, GROUP_CONCAT(v ORDER BY k{o} SEPARATOR ','{l}) "
        "AS result FROM (SELECT t.id, j.k, j.v, ROW_NUMBER() OVER "
        "(PARTITION BY t.id, j.k ORDER BY j.ord) AS first "
        "FROM {t} AS t, JSON_TABLE(t.doc, '$[*]' COLUMNS ("
        "ord FOR ORDINALITY, "
        "k LONGTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin "
        "PATH '$.key', "
        "v LONGTEXT CHARACTER SET utf8mb4 PATH '$.val', "
        "kj JSON PATH '$.key', vj JSON PATH '$.val')) AS j "
        "WHERE LEFT(j.kj, 1) = '\"' AND LEFT(j.vj, 1) = '\"') AS pairs "
        "WHERE first = 1 GROUP BY id) AS g ON g.id = r.id"
    ).format(t=table, o=order, l=limit)


def load(server, data_dir):
    for workload in WORKLOADS:
        path = os.path.join(data_dir, workload + ".ndjson")
        server.run(
            "DROP TABLE IF EXISTS {w};\n"
            "CREATE TABLE {w} (id INT AUTO_INCREMENT PRIMARY KEY, "
            "doc LONGTEXT CHARACTER SET utf8mb4);\n"
            "LOAD DATA INFILE '{p}' INTO TABLE {w} FIELDS TERMINATED BY '\\t' "
            "ESCAPED BY '' (doc);\nANALYZE TABLE {w};\n".format(w=workload,
                                                               p=path))


def check(server, workload, n, desc):
    """The rows on which the two forms differ (must be none), and the rows."""
    out = server.value(
        "SELECT COUNT(*), SUM(NOT (u.result <=> CAST(s.result AS BINARY))) "
        "FROM (SELECT id, %s AS result FROM %s) AS u JOIN (%s) AS s USING (id)"
        % (function_call(n, desc), workload, sql_job(workload, n, desc)))
    rows, differ = out.split()
    return int(rows), int(differ)


def host_seconds(host, library, path, n, desc, repetitions):
    """The function alone on the rows of path: the time in its calls, as
    zelvora-udf-host --rows reports it, pinned like the server."""
    pin = []
    if os.environ.get("BENCH_CPU", "none") != "none":
        pin = ["taskset", "-c", os.environ["BENCH_CPU"]]
    command = pin + [host, "--lib", library, "--order", "key", "--column",
                     "val", "--rows", "-n", str(n)] + (["--desc"] if desc else
                                                       []) + [path]
    times = []
    for _ in range(repetitions + 1):
        done = subprocess.run(command, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, check=True)
        found = re.search(r"of which in calls: ([0-9.]+)", done.stderr)
        if not found:
            sys.exit("no time in calls from zelvora-udf-host: " + done.stderr)
        times.append(float(found.group(1)))
    return times[1:]


# The module's own code: the UDF entry points, its helpers, its call of the
# function and the pool. Everything else in the module is the function's.
MODULE_CODE = ("json_array_sort", "json_array_sort_init",
               "json_array_sort_deinit", "zelvora::mariadb::",
               "zelvora::base::", "(anonymous namespace)::")


def part_of(dso, symbol):
    name = os.path.basename(dso)
    if name == "json_array_sort_mariadb.so":
        if symbol.split(" [clone")[0].split(".cold")[0] in MODULE_CODE[:3] or \
                symbol.startswith(MODULE_CODE[3:]):
            return "the module"
        return "the function"
    if "simdjson" in name:
        return "the function"
    if name.startswith(("libc.so", "libstdc++", "libgcc")):
        return "C and C++ libraries (malloc, memcpy, ...)"
    return "the server and the kernel"


def profile(server, pid, query, seconds):
    """Shares of the server's samples, by part, while it runs query (repeated
    for two seconds or more)."""
    times = max(1, int(2 / max(seconds, 0.001)) + 1)
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "perf.data")
        perf = subprocess.Popen(["perf", "record", "-F", "999", "-p", pid,
                                 "-o", data], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        server.run((query + ";\n") * times)
        perf.send_signal(signal.SIGINT)
        perf.wait()
        samples = subprocess.run(["perf", "script", "-i", data, "-F",
                                  "ip,sym,dso"], check=True,
                                 capture_output=True, text=True).stdout
    counts = {}
    for line in samples.splitlines():
        found = re.match(r"\s*[0-9a-f]+\s+(.*)\s+\((.*)\)\s*$", line)
        if found:
            part = part_of(found.group(2), found.group(1))
            counts[part] = counts.get(part, 0) + 1
    total = sum(counts.values())
    return {part: n / total for part, n in counts.items()}, total


def summary(times):
    return {"median": statistics.median(times), "min": min(times),
            "max": max(times), "runs": times}


def measure(server, pid, data_dir, host, library, repetitions):
    results = []
    for workload in WORKLOADS:
        scan = summary(server.seconds(
            "SELECT SUM(LENGTH(doc)) FROM %s" % workload, repetitions))
        for call, (n, desc) in CALLS.items():
            rows, differ = check(server, workload, n, desc)
            if differ != 0:
                sys.exit("%s, %s: the SQL differs from json_array_sort on %d "
                         "of %d rows" % (workload, call, differ, rows))
            udf = summary(server.seconds(
                "SELECT SUM(LENGTH(%s)) FROM %s" % (function_call(n, desc),
                                                    workload), repetitions))
            sql = summary(server.seconds(
                "SELECT SUM(LENGTH(result)) FROM (%s) AS s"
                % sql_job(workload, n, desc), repetitions))
            # The same call on an empty document in each row: the server's
            # call of the UDF and the module, with no work for the function.
            empty = summary(server.seconds(
                "SELECT SUM(LENGTH(%s)) FROM %s"
                % (function_call(n, desc).replace("(doc,", "(LEFT(doc, 0),"),
                   workload), repetitions))
            alone = summary(host_seconds(
                host, library, os.path.join(data_dir, workload + ".ndjson"),
                n, desc, repetitions))
            shares = None
            if shutil.which("perf") and call == "asc_n10":
                shares = profile(server, pid, "SELECT SUM(LENGTH(%s)) FROM %s"
                                 % (function_call(n, desc), workload),
                                 udf["median"])
            results.append({"workload": workload, "call": call, "rows": rows,
                            "profile": shares,
                            "udf_s": udf, "sql_s": sql, "scan_s": scan,
                            "empty_call_s": empty,
                            "function_alone_s": alone,
                            "speedup": sql["median"] / udf["median"]})
            print("%s %s: udf %.3f s, sql %.3f s, %.1fx" %
                  (workload, call, udf["median"], sql["median"],
                   results[-1]["speedup"]), flush=True)
    return results


def report(results, meta):
    def span(s):
        return "%.3f (%.3f-%.3f)" % (s["median"], s["min"], s["max"])

    lines = [
        "# json_array_sort in MariaDB: the benchmark",
        "",
        "Made by `scripts/bench_mariadb.sh`, raw figures in "
        "`docs/mariadb-benchmark.json`. Taken on %s from build `%s`, on %s "
        "(%d CPUs), a machine shared with other work." %
        (meta["date"], meta["build"], meta["machine"], meta["cpus"]),
        "",
        "MariaDB %s, the server pinned to CPU %s; %d timed runs of each query "
        "after one to warm up; seconds as the median (min-max) of the "
        "server's own time. %d rows per workload, from `bench/workload.cc`; "
        "both forms gave the same answer on every row before any was timed."
        % (meta["version"], meta["cpu"], meta["repetitions"], meta["rows"]),
        "",
        "## Against MariaDB's own SQL",
        "",
        "The SQL: `JSON_TABLE(doc, '$[*]' COLUMNS (ord FOR ORDINALITY, k ... "
        "COLLATE utf8mb4_nopad_bin PATH '$.key', v ... PATH '$.val', kj JSON "
        "PATH '$.key', vj JSON PATH '$.val'))`, only the elements whose key "
        "and value are JSON strings (`LEFT(kj, 1) = '\"'`), the first value "
        "per key by `ROW_NUMBER() OVER (PARTITION BY id, k ORDER BY ord)`, "
        "then `GROUP_CONCAT(v ORDER BY k [DESC] SEPARATOR ',' [LIMIT n])`, "
        "with `group_concat_max_len` at its largest and `max_sort_length` at "
        "4096 bytes, far over the workload's keys of at most 12 bytes (at its "
        "largest, 8 MB, the server runs out of sort memory); see "
        "`scripts/bench_mariadb.py`.",
        "",
        "| rows of | call | json_array_sort (s) | SQL (s) | speed-up | goal |",
        "|---|---|---|---|---|---|",
    ]
    for r in results:
        objects = r["workload"][3:]
        goal = ("%dx: %s" % (GOAL, "met" if r["speedup"] >= GOAL else
                             "missed")) if objects == "50" else ""
        lines.append("| %s objects | %s | %s | %s | %.1fx | %s |" %
                     (objects, CALL_NAMES[r["call"]], span(r["udf_s"]),
                      span(r["sql_s"]), r["speedup"], goal))
    lines += [
        "",
        "## Where a call's time goes",
        "",
        "A scan that reads each document "
        "(`SUM(LENGTH(doc))`); the same query with an empty document in each "
        "row (`json_array_sort(LEFT(doc, 0), ...)`), which is the scan, the "
        "server's call of a UDF and the module, with no work for the "
        "function; the query less that, which is the function's own work; "
        "and, to compare, the function alone on the same rows (the time in "
        "its calls that `zelvora-udf-host --rows` reports on the NDJSON file, "
        "pinned to the same CPU). On this shared machine, differences of a "
        "few milliseconds are within the noise.",
        "",
        "| rows of | call | query (s) | scan (s) | empty document (s) | call and module per row (µs) | function: query less empty (s) | function alone (s) |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for r in results:
        per_row = ((r["empty_call_s"]["median"] - r["scan_s"]["median"]) /
                   r["rows"] * 1e6)
        lines.append("| %s objects | %s | %.3f | %.3f | %.3f | %.2f | %.3f | "
                     "%.3f |" %
                     (r["workload"][3:], CALL_NAMES[r["call"]],
                      r["udf_s"]["median"], r["scan_s"]["median"],
                      r["empty_call_s"]["median"], per_row,
                      r["udf_s"]["median"] - r["empty_call_s"]["median"],
                      r["function_alone_s"]["median"]))
    parts = ["the function", "the module", "C and C++ libraries (malloc, "
             "memcpy, ...)", "the server and the kernel"]
    profiled = [r for r in results if r["profile"]]
    if profiled:
        lines += [
            "",
            "The server's time while it runs `SUM(LENGTH(json_array_sort(doc, "
            "'key', 'val', 10, 0)))` again and again, in shares of the samples "
            "that `perf record -F 999 -p` takes of it, by the code they fall "
            "in: the function (its object code and simdjson), the module (the "
            "UDF entry points, their reading of the arguments, the call and "
            "the pool), the C and C++ libraries (most of it the function's "
            "allocations), and the server and the kernel (reading the rows, "
            "calling the UDF, the sum).",
            "",
            "| rows of | samples | " + " | ".join(parts) + " |",
            "|---|---|" + "---|" * len(parts),
        ]
        for r in profiled:
            shares, samples = r["profile"]
            lines.append("| %s objects | %d | " % (r["workload"][3:], samples)
                         + " | ".join("%.1f%%" % (100 * shares.get(p, 0))
                                      for p in parts) + " |")
    return "\n".join(lines) + "\n"


def main():
    socket, data_dir, host, library, out_md, out_json = sys.argv[1:7]
    repetitions = int(os.environ.get("REPETITIONS", "3"))
    server = Server(socket)
    load(server, data_dir)
    build = subprocess.run(["git", "describe", "--always", "--dirty"],
                           capture_output=True, text=True).stdout.strip()
    machine = "an unknown processor"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                machine = line.split(":", 1)[1].strip()
                break
    meta = {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "build": build or "unknown", "machine": machine,
            "cpus": os.cpu_count(),
            "version": server.value("SELECT VERSION()"),
            "cpu": os.environ.get("BENCH_CPU", "none"),
            "repetitions": repetitions,
            "rows": int(server.value("SELECT COUNT(*) FROM row50"))}
    with open(os.path.join(os.path.dirname(socket), "pid")) as f:
        pid = f.read().strip()
    results = measure(server, pid, data_dir, host, library, repetitions)
    with open(out_json, "w") as f:
        json.dump({"meta": meta, "results": results}, f, indent=1)
    with open(out_md, "w") as f:
        f.write(report(results, meta))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Measures json_array_sort in PostgreSQL against the same job written in
PostgreSQL's own SQL, in one server and one run, and writes the report.

Usage: bench_postgresql.py SOCKET_DIR DATA_DIR OUT.md OUT.json

The server listens in SOCKET_DIR on port 5432 and has the extension
installed. DATA_DIR holds the workloads as NDJSON, one document per line
(row5.ndjson, row50.ndjson, doc200k.ndjson). REPETITIONS (default 5) sets
the timed runs of each query, whose median counts; BENCH_CPU names the CPU
that the server is pinned to, for the report.

Each query is timed by EXPLAIN (ANALYZE, TIMING OFF): the server's own
execution time, without planning, client or transfer. Both forms of the job
must give the same answer on every row before any is timed. Where perf is
at hand, the backend is also sampled while it runs the function, and each
sample is put down to what its call stack shows: detoasting, the UDF, the
reading of jsonb (in place or as text), the adapter, or the rest of the
query.
"""
import datetime
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_taken  # noqa: E402

WORKLOADS = ["row5", "row50", "doc200k"]
CALLS = {"asc_n10": (10, False), "desc_all": (-1, True)}
CALL_NAMES = {"asc_n10": "n = 10, ascending", "desc_all": "n = -1, descending"}
# The job in SQL for each type of column: how its elements are read.
SQL_FORMS = {
    "text": [("json", "json_array_elements", "json_typeof", "::json"),
             ("jsonb", "jsonb_array_elements", "jsonb_typeof", "::jsonb")],
    "json": [("json", "json_array_elements", "json_typeof", "")],
    "jsonb": [("jsonb", "jsonb_array_elements", "jsonb_typeof", "")],
}
# Goals on the rows of 50 objects: json_array_sort at least this many times
# the speed of the SQL.
GOALS = {"text": 10, "json": 10, "jsonb": 5}
# A predicate that reads each document whole (detoasting it) and does
# almost nothing else.
DETOAST = {"text": "doc < ''", "json": "doc::text < ''",
           "jsonb": "jsonb_typeof(doc) < ''"}


class Server:
    def __init__(self, socket_dir):
        self.command = ["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                        "-h", socket_dir, "-p", "5432", "-U", "postgres",
                        "-d", "postgres"]

    def run(self, script):
        done = subprocess.run(self.command, input=script, capture_output=True,
                              text=True)
        if done.returncode != 0:
            sys.exit("psql failed on %s\n%s" % (script[:300], done.stderr))
        return done.stdout

    def value(self, query):
        return self.run(query + ";\n").strip()

    def execution_ms(self, query, repetitions):
        """The execution times of query, run once to warm up and then
        repetitions times."""
        explain = "EXPLAIN (ANALYZE, TIMING OFF, FORMAT JSON) %s;\n\\echo @@\n"
        out = self.run(explain % query * (repetitions + 1))
        plans = [json.loads(p) for p in out.split("@@\n") if p.strip()]
        return [p[0]["Execution Time"] for p in plans[1:]]


def function_call(n, desc):
    return "json_array_sort(doc, 'key', 'val', %d, %s)" % (n, str(desc).lower())


def sql_job(form, n, desc):
    _, elements, typeof, cast = form
    order = " DESC" if desc else ""
    limit = " LIMIT %d" % n if n >= 0 else ""
    return ("(SELECT coalesce(string_agg(v, ',' ORDER BY k%s), '') "
            "FROM (SELECT DISTINCT ON (k) k, v "
            "FROM (SELECT e ->> 'key' AS k, e ->> 'val' AS v, i "
            "FROM %s(doc%s) WITH ORDINALITY AS a(e, i) "
            "WHERE %s(e -> 'key') = 'string' AND %s(e -> 'val') = 'string') "
            "AS pairs ORDER BY k%s, i%s) AS firsts)" %
            (order, elements, cast, typeof, typeof, order, limit))


def load(server, data_dir):
    server.run("CREATE EXTENSION json_array_sort;\n")
    for workload in WORKLOADS:
        path = os.path.join(data_dir, workload + ".ndjson")
        server.run("DROP TABLE IF EXISTS {w}_text, {w}_json, {w}_jsonb;\n"
                   "CREATE TABLE {w}_text (doc text);\n"
                   "\\copy {w}_text FROM '{p}'\n"
                   "CREATE TABLE {w}_json AS SELECT doc::json FROM {w}_text;\n"
                   "CREATE TABLE {w}_jsonb AS SELECT doc::jsonb FROM {w}_text;\n"
                   "VACUUM ANALYZE {w}_text;\nVACUUM ANALYZE {w}_json;\n"
                   "VACUUM ANALYZE {w}_jsonb;\n".format(w=workload, p=path))


def storage(server):
    rows = []
    for workload in WORKLOADS:
        for column in SQL_FORMS:
            table = "%s_%s" % (workload, column)
            stats = server.value(
                "SELECT avg(octet_length(doc::text))::bigint || ' ' || "
                "avg(pg_column_size(doc))::bigint || ' ' || "
                "coalesce(max(pg_column_compression(doc)), 'none') || ' ' || "
                "pg_total_relation_size('%s') FROM %s" % (table, table))
            text, stored, method, total = stats.split()
            rows.append({"table": table, "text_bytes": int(text),
                         "stored_bytes": int(stored), "compression": method,
                         "relation_bytes": int(total)})
    return rows


def check(server):
    """Fails unless the function and each SQL form agree on every row."""
    for workload in WORKLOADS:
        for column, forms in SQL_FORMS.items():
            for call, (n, desc) in CALLS.items():
                for form in forms:
                    differ = server.value(
                        "SELECT count(*) FROM %s_%s WHERE %s IS DISTINCT FROM %s"
                        % (workload, column, function_call(n, desc),
                           sql_job(form, n, desc)))
                    if differ != "0":
                        sys.exit("%s_%s, %s, SQL as %s: %s rows differ" %
                                 (workload, column, call, form[0], differ))


# What a sample of the backend is put down to: the first of these whose
# functions its call stack holds.
PARTS = [
    ("detoast", ("pglz_decompress", "lz4_decompress", "toast_decompress",
                 "detoast_attr", "heap_tuple_untoast")),
    ("UDF", ("json_array_sort", "simdjson::", "zelvora::internal::")),
    ("jsonb read", ("AddJsonbPairs", "StringField", "PutContainer",
                    "PutString", "JsonbText")),
    ("adapter", ("SortJson", "SortToText", "SortJsonbToText", "NewText",
                 "Utf8Argument", "Utf8Text", "json_array_sort_text",
                 "json_array_sort_jsonb", "ByteMemoryPool", "MemoryChunk")),
]


def matches(name, function):
    """Whether a frame's function name is function, a member or namespace
    so named, or (for a name ending in ::) of that namespace."""
    name = name.replace(" (inlined)", "")
    if function.endswith("::"):
        return name.startswith(function)
    return (name == function or name.endswith("::" + function)
            or ("::%s::" % function) in name)


def part_of(frames):
    for part, functions in PARTS:
        if any(matches(frame, f) for frame in frames for f in functions):
            return part
    return "rest of the query"


def profile(socket_dir, query, ms):
    """Shares of the backend's time, by part, while it runs query (repeated
    for two seconds or more), from its sampled call stacks."""
    psql = subprocess.Popen(
        ["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
         socket_dir, "-p", "5432", "-U", "postgres", "-d", "postgres"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    psql.stdin.write("SELECT pg_backend_pid();\n")
    psql.stdin.flush()
    pid = psql.stdout.readline().strip()
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "perf.data")
        perf = subprocess.Popen(
            ["perf", "record", "-F", "999", "--call-graph", "dwarf,16384",
             "-p", pid, "-o", data],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        times = max(1, int(2000 / max(ms, 1)) + 1)
        psql.stdin.write((query + ";\n") * times)
        psql.stdin.flush()
        for _ in range(times):
            psql.stdout.readline()
        perf.send_signal(signal.SIGINT)
        perf.wait()
        psql.stdin.close()
        psql.wait()
        stacks = subprocess.run(["perf", "script", "-i", data, "-F", "ip,sym"],
                                check=True, capture_output=True,
                                text=True).stdout
    counts = {}
    for stack in stacks.split("\n\n"):
        frames = [line.split(None, 1)[-1] for line in stack.splitlines()
                  if line.strip()]
        if "ExecutorRun" not in stack:
            continue  # waiting for the client, not running the query
        part = part_of(frames)
        counts[part] = counts.get(part, 0) + 1
    total = sum(counts.values())
    return {part: n / total for part, n in counts.items()}, total


def measure(server, socket_dir, repetitions):
    run, profiles = [], []
    can_profile = shutil.which("perf") is not None
    for workload in WORKLOADS:
        for column, forms in SQL_FORMS.items():
            table = "%s_%s" % (workload, column)
            rows = int(server.value("SELECT count(*) FROM " + table))

            def timed(what, expr, where="", call=None):
                query = "SELECT count(%s) FROM %s%s" % (expr, table, where)
                times = server.execution_ms(query, repetitions)
                entry = dict(workload=workload, column=column, what=what,
                             call=call, rows=rows, ms=statistics.median(times),
                             runs_ms=times)
                run.append(entry)
                print("%-8s %-6s %-30s %-9s %10.1f ms" %
                      (workload, column, what, call or "", entry["ms"]),
                      flush=True)
                return query, entry["ms"]

            timed("scan", "*")
            timed("detoast", "*", " WHERE " + DETOAST[column])
            for call, (n, desc) in CALLS.items():
                query, ms = timed("function", function_call(n, desc),
                                  call=call)
                if can_profile and call == "asc_n10":
                    shares, samples = profile(socket_dir, query, ms)
                    profiles.append(dict(workload=workload, column=column,
                                         call=call, us=ms / rows * 1000,
                                         shares=shares, samples=samples))
                if column == "jsonb":
                    timed("function on jsonb's own text",
                          function_call(n, desc).replace("(doc", "(doc::text"),
                          call=call)
                for form in forms:
                    timed("SQL as " + form[0], sql_job(form, n, desc),
                          call=call)
    return run, profiles


def find(run, workload, column, what, call=None):
    for e in run:
        if (e["workload"], e["column"], e["what"]) == (workload, column, what) \
                and e.get("call") in (call, None):
            return e["ms"] / e["rows"] * 1000  # µs per row
    return None


def rate(us):
    return "%.0f" % (1e6 / us)


def report(run, profiles, storage_rows, settings):
    lines = ["# json_array_sort in PostgreSQL: the benchmark", "",
             "Made by `scripts/bench_postgresql.sh`, raw figures in "
             "`docs/postgresql-benchmark.json`.", "",
             settings, "",
             "## Against PostgreSQL's own SQL", "",
             "Rows per second (the median of the timed runs); the SQL reads "
             "the elements with their ordinality, keeps the first value of "
             "each key (`DISTINCT ON`), orders, limits and joins them with "
             "`string_agg`. On `text` it reads the document as `json` or as "
             "`jsonb`; the ratio is against the faster.", "",
             "| workload | call | column | json_array_sort | SQL | "
             "× faster |", "|---|---|---|---:|---:|---:|"]
    goals = []
    for workload in WORKLOADS:
        for call in CALLS:
            for column, forms in SQL_FORMS.items():
                fn = find(run, workload, column, "function", call)
                sqls = [(find(run, workload, column, "SQL as " + f[0], call),
                         f[0]) for f in forms]
                best, form = min(sqls)
                shown = " / ".join("%s (as %s)" % (rate(us), f) for us, f in sqls) \
                    if len(sqls) > 1 else rate(best)
                lines.append("| %s | %s | %s | %s | %s | %.1f |" %
                             (workload, CALL_NAMES[call], column, rate(fn),
                              shown, best / fn))
                if workload == "row50":
                    goals.append((column, call, best / fn))
    lines += ["", "Goals on row50, at least 10 times the SQL's speed on "
              "`text` and `json`, 5 times on `jsonb`:", ""]
    for column, call, ratio in goals:
        lines.append("- %s, %s: %.1f× (goal %d×): %s" %
                     (column, CALL_NAMES[call], ratio, GOALS[column],
                      "met" if ratio >= GOALS[column] else "NOT met"))

    lines += ["", "## Where a call's time goes", ""]
    if not profiles:
        lines.append("(perf was not at hand: no profile.)")
    else:
        parts = [p for p, _ in PARTS] + ["rest of the query"]
        lines += ["Microseconds per row of `count(json_array_sort(doc, 'key', "
                  "'val', 10, false))`, split by the share of the backend's "
                  "samples (perf, about 1,000 a second) whose call stack "
                  "holds: *detoast*, PostgreSQL reading the whole document "
                  "(and decompressing it where TOAST compressed it); *UDF*, "
                  "`json_array_sort` itself (its padded copy, parse, sort and "
                  "result, all in the function's one compiled copy; for a "
                  "jsonb value read in place, its collection, sort and "
                  "result); *jsonb read*, the module finding the two fields "
                  "in jsonb's binary form (the collection inlined into it), "
                  "or writing the text of a value it cannot read in place; "
                  "*adapter*, the module's own code around them (arguments, "
                  "the pool, the check for a 0 byte, the copy of the result "
                  "into a text datum); *rest of the query*, the scan and "
                  "`count`, which any query pays. Beside it, a jsonb column "
                  "read through jsonb's own text form (`doc::text`).", "",
                  "| workload | column | total | " + " | ".join(parts) +
                  " | adapter share | samples | through `doc::text` |",
                  "|---|---|---:|" + "---:|" * (len(parts) + 3)]
        for p in profiles:
            own = find(run, p["workload"], p["column"],
                       "function on jsonb's own text", p["call"])
            lines.append("| %s | %s | %.2f | %s | %.1f%% | %d | %s |" % (
                p["workload"], p["column"], p["us"],
                " | ".join("%.2f" % (p["us"] * p["shares"].get(part, 0))
                           for part in parts),
                100 * p["shares"].get("adapter", 0), p["samples"],
                "%.2f" % own if own else ""))

    lines += ["", "## Storage", "",
              "| table | text per row (B) | stored per row (B) | compression "
              "| relation (MB) |", "|---|---:|---:|---|---:|"]
    for s in storage_rows:
        lines.append("| %s | %d | %d | %s | %.0f |" %
                     (s["table"], s["text_bytes"], s["stored_bytes"],
                      s["compression"], s["relation_bytes"] / 1e6))

    lines += ["", "## All", "", "| workload | column | call | measure | "
              "µs per row | rows/s |", "|---|---|---|---|---:|---:|"]
    for e in run:
        us = e["ms"] / e["rows"] * 1000
        lines.append("| %s | %s | %s | %s | %.2f | %s |" %
                     (e["workload"], e["column"],
                      CALL_NAMES.get(e.get("call"), ""), e["what"], us,
                      rate(us)))
    return "\n".join(lines) + "\n"


def main():
    socket_dir, data_dir, out_md, out_json = sys.argv[1:]
    repetitions = int(os.environ.get("REPETITIONS", "5"))
    cpu = os.environ.get("BENCH_CPU", "none")
    server = Server(socket_dir)
    load(server, data_dir)
    check(server)
    storage_rows = storage(server)
    settings = ("PostgreSQL %s on %d CPUs, the server %s; one backend, "
                "`jit = off`, `max_parallel_workers_per_gather = 0`, "
                "`shared_buffers = 2GB`, `work_mem = 64MB`, C collation; "
                "default TOAST compression (%s); %d timed runs of each query "
                "after one to warm up." %
                (server.value("SHOW server_version"), os.cpu_count(),
                 "pinned to CPU %s" % cpu if cpu != "none" else "unpinned",
                 server.value("SHOW default_toast_compression"), repetitions))
    settings = bench_taken.taken(
        datetime.datetime.now(datetime.timezone.utc).isoformat(
            timespec="seconds"), bench_taken.build(), bench_taken.machine(),
        cpu, repetitions) + " " + settings
    run, profiles = measure(server, socket_dir, repetitions)
    with open(out_json, "w") as f:
        json.dump({"settings": settings, "storage": storage_rows, "run": run,
                   "profiles": profiles}, f, indent=1)
    with open(out_md, "w") as f:
        f.write(report(run, profiles, storage_rows, settings))


if __name__ == "__main__":
    main()

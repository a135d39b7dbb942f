"""PostgreSQL for the engine benchmarks (driver.py): one server started for
the run, pinned to a CPU, with the extension installed into its
directories (so the run needs to be root, or a user who may write them).

Each workload is a table of each column type (text, json, jsonb). A query's
time is the server's own execution time, from EXPLAIN (ANALYZE, TIMING OFF):
no planning, client or transfer. Where perf is at hand, the backend is also
sampled while it runs the function, and each sample is put down to what its
call stack shows: detoasting, the UDF, the reading of jsonb, the adapter, or
the rest of the query.
"""
import contextlib
import json
import subprocess

import driver

NAME = "PostgreSQL"
PACKAGES = ["postgresql-15", "postgresql-server-dev-15"]
TARGETS = ["json_array_sort_postgresql"]
KEYS = ["column"]
SQL_FORMS = ["SQL as json", "SQL as jsonb"]
SQL_TEXT = (
    "The SQL reads the elements with their ordinality, keeps the first value "
    "of each key (`DISTINCT ON`), orders, limits and joins them with "
    "`string_agg`; on a `text` column it reads the document as `json` and as "
    "`jsonb`. Each query counts the answers over the table.")
SCAN_TEXT = ("PostgreSQL reading each document whole (detoasting it, and "
             "decompressing it where TOAST compressed it) and doing almost "
             "nothing else (`count(*) ... WHERE doc < ''`, or its like for "
             "the column's type)")
# The SQL forms of the job on each type of column: how they read elements.
COLUMNS = {
    "text": [("SQL as json", "json_array_elements", "json_typeof", "::json"),
             ("SQL as jsonb", "jsonb_array_elements", "jsonb_typeof",
              "::jsonb")],
    "json": [("SQL as json", "json_array_elements", "json_typeof", "")],
    "jsonb": [("SQL as jsonb", "jsonb_array_elements", "jsonb_typeof", "")],
}
# Goals on the rows of 50 objects.
GOALS = {"text": 10, "json": 10, "jsonb": 5}
# A predicate that reads each document whole and does almost nothing else.
DETOAST = {"text": "doc < ''", "json": "doc::text < ''",
           "jsonb": "jsonb_typeof(doc) < ''"}
SETTINGS = ["shared_buffers=2GB", "work_mem=64MB", "jit=off",
            "max_parallel_workers_per_gather=0"]
# What a sample of the backend is put down to: the first of these whose
# functions its call stack holds.
PARTS = [
    ("detoast", ("pglz_decompress", "lz4_decompress", "toast_decompress",
                 "detoast_attr", "heap_tuple_untoast")),
    ("UDF", ("json_array_sort", "simdjson::", "zelvora::internal::")),
    ("jsonb read", ("AddJsonbPairs", "StringField", "PutContainer",
                    "PutString", "JsonbText")),
    ("adapter", ("SortInPlace", "zelvora::udf::postgresql::",
                 "zelvora_pg_json_array_sort", "json_array_sort_text",
                 "json_array_sort_jsonb", "ByteMemoryPool", "MemoryChunk")),
]
REST = "rest of the query"


def install(build):
    driver.run(["cmake", "--install", build, "--component", "postgresql"],
               stdout=subprocess.DEVNULL)


@contextlib.contextmanager
def started(build, data, cpu):
    pg_config = driver.cache_value(build, "PG_CONFIG")
    bindir = subprocess.run([pg_config, "--bindir"], check=True,
                            capture_output=True, text=True).stdout.strip()
    with driver.server("cmake/engines/postgresql_server.sh", cpu, SETTINGS,
                       '"$pg_tmp/bench"', {"PG_BINDIR": bindir}) as socket_dir:
        yield Server(socket_dir, cpu)


def function_call(n, desc, doc="doc"):
    return "json_array_sort(%s, 'key', 'val', %d, %s)" % (doc, n,
                                                          str(desc).lower())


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
    return REST


class Server(driver.Client):
    def __init__(self, socket_dir, cpu):
        super().__init__(["psql", "-X", "-q", "-A", "-t", "-v",
                          "ON_ERROR_STOP=1", "-h", socket_dir, "-p", "5432",
                          "-U", "postgres", "-d", "postgres"])
        self.version = self.value("SHOW server_version")
        self.settings = (
            "PostgreSQL %s, the server %s; one backend, `jit = off`, "
            "`max_parallel_workers_per_gather = 0`, `shared_buffers = 2GB`, "
            "`work_mem = 64MB`, C collation; default TOAST compression "
            "(%s)." % (self.version, driver.pinned(cpu),
                       self.value("SHOW default_toast_compression")))
        self.storage = []

    def seconds(self, query, repetitions):
        explain = "EXPLAIN (ANALYZE, TIMING OFF, FORMAT JSON) %s;\n\\echo @@\n"
        out = self.run(explain % query * (repetitions + 1))
        plans = [json.loads(p) for p in out.split("@@\n") if p.strip()]
        return [p[0]["Execution Time"] / 1000 for p in plans[1:]]

    def load(self, paths):
        self.run("CREATE EXTENSION json_array_sort;\n")
        for workload, path in paths.items():
            self.run("DROP TABLE IF EXISTS {w}_text, {w}_json, {w}_jsonb;\n"
                     "CREATE TABLE {w}_text (doc text);\n"
                     "\\copy {w}_text FROM '{p}'\n"
                     "CREATE TABLE {w}_json AS SELECT doc::json FROM "
                     "{w}_text;\nCREATE TABLE {w}_jsonb AS SELECT doc::jsonb "
                     "FROM {w}_text;\nVACUUM ANALYZE {w}_text;\n"
                     "VACUUM ANALYZE {w}_json;\nVACUUM ANALYZE {w}_jsonb;\n"
                     .format(w=workload, p=path))
            for column in COLUMNS:
                table = "%s_%s" % (workload, column)
                text, stored, method, total = self.value(
                    "SELECT avg(octet_length(doc::text))::bigint || ' ' || "
                    "avg(pg_column_size(doc))::bigint || ' ' || "
                    "coalesce(max(pg_column_compression(doc)), 'none') || ' ' "
                    "|| pg_total_relation_size('%s') FROM %s" %
                    (table, table)).split()
                self.storage.append({
                    "table": table, "text_bytes": int(text),
                    "stored_bytes": int(stored), "compression": method,
                    "relation_bytes": int(total)})

    def checks(self, workload, n, desc):
        return [("%s on %s" % (form[0], column),
                 "SELECT count(*) FROM %s_%s WHERE %s IS DISTINCT FROM %s" %
                 (workload, column, function_call(n, desc),
                  sql_job(form, n, desc)))
                for column, forms in COLUMNS.items() for form in forms]

    def variants(self, workload):
        return [{"column": column} for column in COLUMNS]

    def queries(self, workload, variant, n, desc):
        table = "%s_%s" % (workload, variant["column"])
        q = {driver.FUNCTION: "SELECT count(%s) FROM %s" %
             (function_call(n, desc), table)}
        for form in COLUMNS[variant["column"]]:
            q[form[0]] = "SELECT count(%s) FROM %s" % (sql_job(form, n, desc),
                                                      table)
        return q

    def scan(self, workload, variant):
        return "SELECT count(*) FROM %s_%s WHERE %s" % (
            workload, variant["column"], DETOAST[variant["column"]])

    def table_measures(self, workload, variant):
        return [("count(*), no document read",
                 "SELECT count(*) FROM %s_%s" % (workload,
                                                 variant["column"]))]

    def call_measures(self, workload, variant, n, desc):
        if variant["column"] != "jsonb":
            return []
        return [("function on `doc::text`", "SELECT count(%s) FROM %s_jsonb" %
                 (function_call(n, desc, "doc::text"), workload))]

    def profile(self, workload, variant, call, query, seconds):
        """Shares of the backend's samples, by part, while it runs query
        (repeated for two seconds or more), from their call stacks."""
        if call != "asc_n10":
            return None
        psql = subprocess.Popen(self.command, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        psql.stdin.write("SELECT pg_backend_pid();\n")
        psql.stdin.flush()
        pid = psql.stdout.readline().strip()

        def work():
            times = max(1, int(2 / max(seconds, 0.001)) + 1)
            psql.stdin.write((query + ";\n") * times)
            psql.stdin.flush()
            for _ in range(times):
                psql.stdout.readline()

        stacks = driver.perf_samples(pid, work,
                                     ["--call-graph", "dwarf,16384"])
        psql.stdin.close()
        psql.wait()
        counts = {}
        for stack in stacks.split("\n\n"):
            if "ExecutorRun" not in stack:
                continue  # waiting for the client, not running the query
            frames = [line.split(None, 1)[-1] for line in stack.splitlines()
                      if line.strip()]
            part = part_of(frames)
            counts[part] = counts.get(part, 0) + 1
        return driver.shares(counts)

    def goal(self, workload, variant):
        return GOALS[variant["column"]] if workload == "row50" else None

    def report(self, results):
        parts = [p for p, _ in PARTS] + [REST]
        profiled = [r for r in results if r.get("profile")]
        split = ["", "On `jsonb` the module reads the binary form in place "
                 "where it can, without the function's parse of text, so "
                 "*UDF* above (the function on the text) is not what that "
                 "call does, and what is left may come out below zero; the "
                 "samples below split it.", "",
                 "The backend's samples (perf, about 1,000 a second) "
                 "while it runs `count(json_array_sort(doc, 'key', 'val', 10, "
                 "false))` again and again, the microseconds per row split "
                 "by the share whose call stack holds: *detoast*, PostgreSQL "
                 "reading the whole document; *UDF*, `json_array_sort` "
                 "itself (its padded copy, parse, sort and result, all in "
                 "the function's one compiled copy; for a jsonb value read "
                 "in place, its collection, sort and result); *jsonb read*, "
                 "the module finding the two fields in jsonb's binary form "
                 "(the collection inlined into it), or writing the text of a "
                 "value it cannot read in place; *adapter*, the module's own "
                 "code around them (arguments, the pool, the check for a 0 "
                 "byte, the copy of the result into a text datum); *rest of "
                 "the query*, the scan and `count`, which any query pays.",
                 ""]
        if not profiled:
            split[-2:] = ["", "(perf was not at hand: no samples.)"]
        else:
            split += ["| workload | column | total | " + " | ".join(parts) +
                      " | adapter share | samples |",
                      "|---|---|---:|" + "---:|" * (len(parts) + 2)]
            for r in profiled:
                us = r["median_s"] / r["rows"] * 1e6
                p = r["profile"]
                split.append("| %s | %s | %.2f | %s | %.1f%% | %d |" % (
                    r["workload"], r["variant"]["column"], us,
                    " | ".join("%.2f" % (us * p["shares"].get(part, 0))
                               for part in parts),
                    100 * p["shares"].get("adapter", 0), p["samples"]))
        end = ["", "## Storage", "",
               "| table | text per row (B) | stored per row (B) | "
               "compression | relation (MB) |", "|---|---:|---:|---|---:|"]
        for s in self.storage:
            end.append("| %s | %d | %d | %s | %.0f |" % (
                s["table"], s["text_bytes"], s["stored_bytes"],
                s["compression"], s["relation_bytes"] / 1e6))
        return {"split": split, "end": end}

    def extra(self):
        return {"storage": self.storage}

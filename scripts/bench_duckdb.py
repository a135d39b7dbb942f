#!/usr/bin/env python3
"""Measures json_array_sort in DuckDB against the same job written in
DuckDB's own SQL, in one process and one run, and writes the report.

Usage: bench_duckdb.py LIBDUCKDB EXTENSION UDF_HOST UDF_LIBRARY DATA_DIR
                       OUT.md OUT.json

DuckDB is libduckdb.so, driven through its C API (ctypes); EXTENSION is
json_array_sort.duckdb_extension. DATA_DIR holds the workloads as NDJSON,
one document per line (row5.ndjson, row50.ndjson, doc200k.ndjson), loaded
into in-memory tables. REPETITIONS (default 5) sets the timed runs of each
query after one to warm up, whose median counts; BENCH_CPU (default 12;
none for any) the CPU that the one-thread runs are pinned to. The runs in
all threads are not pinned.

Both SQL forms of the job must give the function's answer on every row
before any is timed: the list form (from_json, list_transform, list_sort,
list_filter with an index lambda) and the relational form (json_each, the
first value of each key by arg_min, string_agg). Then, in one thread, a
call's time is split: DuckDB's scan of the documents, the function itself
(the reference host's time in calls on the same rows), and the rest, the
adapter and the copy of the results into DuckDB's string heap.
"""
import ctypes
import datetime
import json
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_taken  # noqa: E402

WORKLOADS = ["row5", "row50", "doc200k"]
CALLS = {"asc_n10": (10, False), "desc_all": (-1, True)}
CALL_NAMES = {"asc_n10": "n = 10, ascending", "desc_all": "n = -1, descending"}
GOAL = 8  # on row50 in one thread: at least this many times the best SQL


class DuckDB:
    """One in-memory database and connection, through the C API."""

    def __init__(self, library, temp_directory):
        lib = ctypes.CDLL(library)
        self.lib = lib
        for name, restype in [("duckdb_result_error", ctypes.c_char_p),
                              ("duckdb_value_varchar", ctypes.c_void_p),
                              ("duckdb_library_version", ctypes.c_char_p),
                              ("duckdb_row_count", ctypes.c_uint64)]:
            getattr(lib, name).restype = restype
        lib.duckdb_value_varchar.argtypes = [ctypes.c_void_p, ctypes.c_uint64,
                                             ctypes.c_uint64]
        lib.duckdb_free.argtypes = [ctypes.c_void_p]
        config = ctypes.c_void_p()
        lib.duckdb_create_config(ctypes.byref(config))
        lib.duckdb_set_config(config, b"allow_unsigned_extensions", b"true")
        # What spills goes beside the data, not into the working directory.
        lib.duckdb_set_config(config, b"temp_directory",
                              temp_directory.encode())
        self.db = ctypes.c_void_p()
        error = ctypes.c_char_p()
        if lib.duckdb_open_ext(None, ctypes.byref(self.db), config,
                               ctypes.byref(error)) != 0:
            sys.exit("cannot open DuckDB: %s" % error.value)
        lib.duckdb_destroy_config(ctypes.byref(config))
        self.con = ctypes.c_void_p()
        lib.duckdb_connect(self.db, ctypes.byref(self.con))
        self.version = lib.duckdb_library_version().decode()

    def rows(self, sql):
        """The rows of sql, each a list of texts (None for NULL)."""
        result = ctypes.create_string_buffer(64)  # a duckdb_result
        if self.lib.duckdb_query(self.con, sql.encode(), result) != 0:
            error = self.lib.duckdb_result_error(result).decode()
            self.lib.duckdb_destroy_result(result)
            sys.exit("DuckDB failed on %s\n%s" % (sql[:400], error))
        columns = self.lib.duckdb_column_count(result)
        out = []
        for row in range(self.lib.duckdb_row_count(result)):
            values = []
            for col in range(columns):
                p = self.lib.duckdb_value_varchar(result, col, row)
                values.append(None if not p else ctypes.string_at(p).decode())
                self.lib.duckdb_free(p)
            out.append(values)
        self.lib.duckdb_destroy_result(result)
        return out

    def value(self, sql):
        return self.rows(sql)[0][0]

    def seconds(self, sql, repetitions):
        """The wall times of sql, run once to warm up and then repetitions
        times."""
        times = []
        for _ in range(repetitions + 1):
            start = time.perf_counter()
            self.rows(sql)
            times.append(time.perf_counter() - start)
        return times[1:]


def function_call(n, desc):
    return "json_array_sort(doc, 'key', 'val', %d, %s)" % (n, str(desc).lower())


# The pairs of a document's elements whose key and value are strings, with
# their places, sorted by key and place.
PAIRS = ("list_sort(list_filter(list_transform(from_json(doc, '[\"JSON\"]'), "
         "(e, i) -> {'k': e->>'key', 'i': i, 'v': e->>'val', "
         "'ok': json_type(e->'key') = 'VARCHAR' AND "
         "json_type(e->'val') = 'VARCHAR'}), x -> x.ok))")


def list_job(n, desc):
    """The job in list functions: the first pair of each key is the one whose
    neighbour before it has another key."""
    firsts = "list_filter(s, (x, j) -> j = 1 OR s[j - 1].k <> x.k)"
    if desc:
        firsts = "list_reverse(%s)" % firsts
    if n >= 0:
        firsts += "[1:%d]" % n
    return ("(SELECT coalesce(array_to_string(list_transform(%s, x -> x.v), "
            "','), '') FROM (SELECT %s AS s))" % (firsts, PAIRS))


# The elements of each document as rows (id, element, place): json_each's,
# or unnest's of from_json's list.
ELEMENTS = {
    "json_each": "SELECT t.id, e.value AS e, e.key::INTEGER AS i "
                 "FROM %s AS t, json_each(t.doc) AS e",
    "unnest": "SELECT id, unnest(l) AS e, generate_subscripts(l, 1) AS i "
              "FROM (SELECT id, from_json(doc, '[\"JSON\"]') AS l FROM %s)",
}


def relational_query(table, elements, n, desc, select):
    """The job on the elements as rows: the first value of each key,
    ordered, limited and joined; select is what to select of the answers,
    "@r", one row per document."""
    order = " DESC" if desc else ""
    limit = ("QUALIFY row_number() OVER (PARTITION BY id ORDER BY k%s) <= %d"
             % (order, n)) if n >= 0 else ""
    return ("SELECT %s FROM %s AS t LEFT JOIN ("
            "SELECT id, string_agg(v, ',' ORDER BY k%s) AS answer FROM ("
            "SELECT id, k, arg_min(v, i) AS v FROM ("
            "SELECT id, e->>'key' AS k, e->>'val' AS v, i FROM (%s) "
            "WHERE json_type(e->'key') = 'VARCHAR' AND "
            "json_type(e->'val') = 'VARCHAR') GROUP BY id, k %s) "
            "GROUP BY id) AS a USING (id)" %
            (select.replace("@r", "coalesce(a.answer, '')"), table, order,
             ELEMENTS[elements] % table, limit))


# The forms of the job that each workload is timed in: json_each gives each
# element a copy of the whole document, which on doc200k takes more memory
# than the machine has.
FORMS = {"row5": ["list", "json_each", "unnest"],
         "row50": ["list", "json_each", "unnest"],
         "doc200k": ["list", "unnest"]}
SQL_FORM_NAMES = ["list", "json_each", "unnest"]


def queries(table, n, desc):
    """The timed query of each form: count(answer) over the table."""
    q = {"json_array_sort": "SELECT count(%s) FROM %s" %
         (function_call(n, desc), table)}
    for form in FORMS[table]:
        q[form] = ("SELECT count(%s) FROM %s" % (list_job(n, desc), table)
                   if form == "list" else
                   relational_query(table, form, n, desc, "count(@r)"))
    return q


def load(db, data_dir):
    """The workloads as tables of a file database whose row groups hold
    4,096 rows, so that a scan of 100,000 rows is shared by up to 25 threads
    (an in-memory table keeps them in one row group of 122,880 rows, which
    one thread scans)."""
    db.rows("LOAD '%s'" % EXTENSION)
    path = os.path.join(data_dir, "bench.duckdb")
    for stale in (path, path + ".wal"):
        if os.path.exists(stale):
            os.remove(stale)
    db.rows("ATTACH '%s' AS bench (ROW_GROUP_SIZE 4096)" % path)
    db.rows("USE bench")
    for workload in WORKLOADS:
        path = os.path.join(data_dir, workload + ".ndjson")
        db.rows("CREATE TABLE %s AS SELECT row_number() OVER () AS id, doc "
                "FROM read_csv('%s', columns = {'doc': 'VARCHAR'}, "
                "header = false, delim = '\t', quote = '', escape = '', "
                "auto_detect = false, max_line_size = 100000000)" %
                (workload, path))


def check(db):
    """Fails unless the function and each SQL form agree on every row."""
    for workload in WORKLOADS:
        for call, (n, desc) in CALLS.items():
            f = function_call(n, desc)
            for form in FORMS[workload]:
                differ = db.value(
                    "SELECT count(*) FROM %s WHERE %s IS DISTINCT FROM %s" %
                    (workload, f, list_job(n, desc)) if form == "list" else
                    relational_query(
                        workload, form, n, desc,
                        "count(*) FILTER (WHERE @r IS DISTINCT FROM %s)" %
                        f.replace("doc", "t.doc")))
                if differ != "0":
                    sys.exit("%s, %s: %s rows differ in the %s form" %
                             (workload, call, differ, form))


def pin(cpu):
    if cpu != "none":
        os.sched_setaffinity(0, {int(cpu)})


def unpin():
    os.sched_setaffinity(0, range(os.cpu_count()))


def summary(times, rows):
    median = statistics.median(times)
    return {"seconds": times, "median_s": median,
            "rows_per_s": rows / median,
            "range_rows_per_s": [rows / max(times), rows / min(times)]}


def udf_alone(host, library, data_dir, workload, n, desc, cpu, repetitions):
    """The function's own time per row on the workload's rows, as the
    reference host measures its calls (median of the runs). A single
    document is given 20 times over, so that the first call's cold start
    does not count."""
    path = os.path.join(data_dir, workload + ".ndjson")
    with open(path) as f:
        lines = f.readlines()
    if len(lines) == 1:
        path = os.path.join(data_dir, workload + "_x20.ndjson")
        with open(path, "w") as f:
            f.writelines(lines * 20)
    command = [host, "--lib", library, "--order", "key", "--column", "val",
               "--rows", "-n", str(n)] + (["--desc"] if desc else []) + [path]
    if cpu != "none":
        command = ["taskset", "-c", cpu] + command
    rates = []
    for _ in range(repetitions):
        done = subprocess.run(command, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, check=True)
        rates.append(float(re.search(r"in calls: ([0-9.]+) rows/s",
                                     done.stderr).group(1)))
    return 1e6 / statistics.median(rates)


def main():
    global EXTENSION
    (library, EXTENSION, host, udf_library, data_dir, out_md,
     out_json) = sys.argv[1:8]
    repetitions = int(os.environ.get("REPETITIONS", "5"))
    cpu = os.environ.get("BENCH_CPU", "12")
    all_threads = os.cpu_count()
    taken = bench_taken.taken(
        datetime.datetime.now(datetime.timezone.utc).isoformat(
            timespec="seconds"), bench_taken.build(), bench_taken.machine(),
        cpu, repetitions)
    db = DuckDB(library, os.path.join(data_dir, "tmp"))
    load(db, data_dir)
    check(db)

    results = []
    for workload in WORKLOADS:
        rows = int(db.value("SELECT count(*) FROM %s" % workload))
        for call, (n, desc) in CALLS.items():
            for threads in (1, all_threads):
                db.rows("SET threads = %d" % threads)
                if threads == 1:
                    pin(cpu)
                for form, sql in queries(workload, n, desc).items():
                    r = summary(db.seconds(sql, repetitions), rows)
                    r.update(workload=workload, call=call, threads=threads,
                             form=form)
                    results.append(r)
                    print("%s %s %d threads %s: %.0f rows/s" %
                          (workload, call, threads, form, r["rows_per_s"]),
                          flush=True)
                unpin()

    # Where a call's time goes, in one thread.
    db.rows("SET threads = 1")
    parts = []
    for workload in WORKLOADS:
        rows = int(db.value("SELECT count(*) FROM %s" % workload))
        for call, (n, desc) in CALLS.items():
            pin(cpu)
            total = statistics.median(db.seconds(
                queries(workload, n, desc)["json_array_sort"], repetitions))
            scan = statistics.median(db.seconds(
                "SELECT sum(strlen(doc)) FROM %s" % workload, repetitions))
            parse = statistics.median(db.seconds(
                "SELECT sum(json_array_length(doc)) FROM %s" % workload,
                repetitions))
            result_bytes = float(db.value(
                "SELECT avg(strlen(%s)) FROM %s" % (function_call(n, desc),
                                                    workload)))
            unpin()
            udf = udf_alone(host, udf_library, data_dir, workload, n, desc,
                            cpu, repetitions)
            per_row = 1e6 / rows
            parts.append({
                "workload": workload, "call": call,
                "total_us": total * per_row, "scan_us": scan * per_row,
                "udf_us": udf,
                "rest_us": total * per_row - scan * per_row - udf,
                "duckdb_parse_us": parse * per_row,
                "result_bytes": result_bytes})
    write(out_md, out_json, taken, db.version, repetitions, cpu, all_threads,
          results, parts)


def write(out_md, out_json, taken, version, repetitions, cpu, all_threads,
          results, parts):
    with open(out_json, "w") as f:
        json.dump({"taken": taken, "duckdb": version, "repetitions": repetitions,
                   "cpu": cpu, "threads": all_threads, "results": results,
                   "parts": parts}, f, indent=1)

    def find(workload, call, threads, form):
        return next((r for r in results if r["workload"] == workload and
                     r["call"] == call and r["threads"] == threads and
                     r["form"] == form), None)

    def cell(r):
        if r is None:
            return "—"
        digits = 0 if r["rows_per_s"] >= 10 else 2
        return "%.*f<br>(%.*f–%.*f)" % (digits, r["rows_per_s"], digits,
                                         r["range_rows_per_s"][0], digits,
                                         r["range_rows_per_s"][1])

    forms = ["json_array_sort"] + SQL_FORM_NAMES
    lines = [
        "# json_array_sort in DuckDB: measured against DuckDB's own SQL", "",
        "Made by `scripts/bench_duckdb.sh`, raw figures in "
        "`docs/duckdb-benchmark.json`. " + taken, "",
        "DuckDB %s (the prebuilt `libduckdb.so` of npm), tables of a file "
        "database with row groups of 4,096 rows (so that the threads share "
        "a scan; its blocks stay in memory after the warm-up run), on "
        "%d CPUs; one thread pinned to CPU %s, or all %d threads unpinned; "
        "%d timed runs of each query after one to warm up; rows per second "
        "of the median run, the range of the runs below it." %
        (version, all_threads, cpu, all_threads, repetitions), "",
        "Each query counts the answers over the table. *list*: `from_json`, "
        "`list_transform`, `list_sort` of the (key, place, value) of the "
        "pairs, `list_filter` with an index lambda for the first of each "
        "key. *json_each* and *unnest*: the elements as rows (of `json_each`, "
        "or `unnest` of `from_json`'s list), the first value of each key by "
        "`arg_min`, ordered, limited and joined by `string_agg`. Each gives "
        "the function's answer on every row of the workloads (checked before "
        "timing); none gives it on every input (a malformed document fails "
        "the whole query, and keys are matched after decoding escapes). "
        "`json_each` is not run on doc200k: it gives each element a copy of "
        "the whole document, and ran out of memory (18.8 GiB) already on a "
        "document of 20,000 objects.", "",
        "| workload | call | threads | json_array_sort | list | json_each "
        "| unnest | × the best SQL |",
        "|---|---|---:|---:|---:|---:|---:|---:|"]
    goals = []
    for workload in WORKLOADS:
        for call in CALLS:
            for threads in (1, all_threads):
                found = [find(workload, call, threads, f) for f in forms]
                best = max(r["rows_per_s"] for r in found[1:] if r)
                ratio = found[0]["rows_per_s"] / best
                lines.append("| %s | %s | %d | %s | %.1f |" % (
                    workload, CALL_NAMES[call], threads,
                    " | ".join(cell(r) for r in found), ratio))
                if workload == "row50" and threads == 1:
                    goals.append("- %s: %.1f× (goal %d×): %s" % (
                        CALL_NAMES[call], ratio, GOAL,
                        "met" if ratio >= GOAL else "NOT met"))
    lines += ["", "Goal on row50 in one thread, at least %d times the best "
              "SQL's speed:" % GOAL, ""] + goals
    lines += [
        "", "Scaling, the speed in %d threads over the speed in one:" %
        all_threads, "",
        "| workload | call | json_array_sort | list | json_each | unnest |",
        "|---|---|---:|---:|---:|---:|"]
    for workload in WORKLOADS:
        for call in CALLS:
            cells = []
            for form in forms:
                one = find(workload, call, 1, form)
                cells.append("—" if one is None else "%.1f" % (
                    find(workload, call, all_threads, form)["rows_per_s"] /
                    one["rows_per_s"]))
            lines.append("| %s | %s | %s |" % (workload, CALL_NAMES[call],
                                              " | ".join(cells)))
    lines += [
        "", "## Where a call's time goes", "",
        "Microseconds per row of `count(json_array_sort(doc, 'key', 'val', "
        "...))` in one thread: *scan*, DuckDB reading the documents "
        "(`sum(strlen(doc))`); *UDF*, the function itself, as the reference "
        "host times its calls on the same rows (`zelvora-udf-host --rows`); "
        "*adapter and copy*, the rest: the extension's loop over the chunk, "
        "its pool, and the copy of each result into the output vector's "
        "string heap. Beside it, DuckDB's own JSON parser reading each "
        "document once (`sum(json_array_length(doc))`).", "",
        "| workload | call | total | scan | UDF | adapter and copy | adapter "
        "share | result bytes | DuckDB's parser alone |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|"]
    for p in parts:
        lines.append("| %s | %s | %.2f | %.2f | %.2f | %.2f | %.1f%% | %.0f "
                     "| %.2f |" % (
                         p["workload"], CALL_NAMES[p["call"]], p["total_us"],
                         p["scan_us"], p["udf_us"], p["rest_us"],
                         100 * p["rest_us"] / p["total_us"],
                         p["result_bytes"], p["duckdb_parse_us"]))
    with open(out_md, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

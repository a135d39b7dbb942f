"""DuckDB for the engine benchmarks (driver.py): DuckDB 1.4.4, the prebuilt
libduckdb.so that scripts/setup.sh fetches, driven in this process through
its C API (ctypes), with the extension loaded.

The tables are those of a file database whose row groups hold 4,096 rows,
so that a scan of 100,000 rows is shared by up to 25 threads (an in-memory
table keeps them in one row group of 122,880 rows, which one thread scans).
Each query runs in one thread pinned to the CPU, and in all threads
unpinned; a query's time is its wall time.
"""
import contextlib
import ctypes
import os
import sys
import time

import driver

NAME = "DuckDB"
TARGETS = ["json_array_sort_duckdb"]
SETUP = ["--duckdb"]
KEYS = ["threads"]
SQL_FORMS = ["list", "json_each", "unnest"]
SQL_TEXT = (
    "Each query counts the answers over the table. *list*: `from_json`, "
    "`list_transform`, `list_sort` of the (key, place, value) of the pairs, "
    "`list_filter` with an index lambda for the first of each key. "
    "*json_each* and *unnest*: the elements as rows (of `json_each`, or "
    "`unnest` of `from_json`'s list), the first value of each key by "
    "`arg_min`, ordered, limited and joined by `string_agg`. None gives the "
    "function's answer on every input (a malformed document fails the whole "
    "query, and keys are matched after decoding escapes). `json_each` is not "
    "run on doc200k: it gives each element a copy of the whole document, and "
    "ran out of memory (18.8 GiB) already on a document of 20,000 objects.")
SCAN_TEXT = "DuckDB reading the documents (`sum(strlen(doc))`)"
GOAL = 8  # on row50 in one thread: at least this many times the best SQL
VERSION = "1.4.4"
# The pairs of a document's elements whose key and value are strings, with
# their places, sorted by key and place.
PAIRS = ("list_sort(list_filter(list_transform(from_json(doc, '[\"JSON\"]'), "
         "(e, i) -> {'k': e->>'key', 'i': i, 'v': e->>'val', "
         "'ok': json_type(e->'key') = 'VARCHAR' AND "
         "json_type(e->'val') = 'VARCHAR'}), x -> x.ok))")
# The elements of each document as rows (id, element, place): json_each's,
# or unnest's of from_json's list.
ELEMENTS = {
    "json_each": "SELECT t.id, e.value AS e, e.key::INTEGER AS i "
                 "FROM %s AS t, json_each(t.doc) AS e",
    "unnest": "SELECT id, unnest(l) AS e, generate_subscripts(l, 1) AS i "
              "FROM (SELECT id, from_json(doc, '[\"JSON\"]') AS l FROM %s)",
}


@contextlib.contextmanager
def started(build, data, cpu):
    library = os.path.join(driver.cache_value(build, "ZELVORA_DUCKDB_CACHE"),
                           VERSION, "lib", "libduckdb.so")
    # The binding's extension lies at the top of the build; 1.0.0's adapter
    # built it in adapters/duckdb/.
    extension = os.path.join(build, "json_array_sort.duckdb_extension")
    if not os.path.exists(extension):
        extension = os.path.join(build, "adapters", "duckdb",
                                 "json_array_sort.duckdb_extension")
    yield DuckDB(library, extension, data, cpu)


def function_call(n, desc, doc="doc"):
    return "json_array_sort(%s, 'key', 'val', %d, %s)" % (doc, n,
                                                          str(desc).lower())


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


def forms(workload):
    return [f for f in SQL_FORMS if not (f == "json_each" and
                                         workload == "doc200k")]


class DuckDB(driver.Engine):
    """One database and connection, through the C API."""

    def __init__(self, library, extension, data, cpu):
        lib = ctypes.CDLL(library)
        self.lib, self.extension, self.data, self.cpu = (lib, extension, data,
                                                         cpu)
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
                              os.path.join(data, "tmp").encode())
        self.db = ctypes.c_void_p()
        error = ctypes.c_char_p()
        if lib.duckdb_open_ext(None, ctypes.byref(self.db), config,
                               ctypes.byref(error)) != 0:
            sys.exit("cannot open DuckDB: %s" % error.value)
        lib.duckdb_destroy_config(ctypes.byref(config))
        self.con = ctypes.c_void_p()
        lib.duckdb_connect(self.db, ctypes.byref(self.con))
        self.version = lib.duckdb_library_version().decode()
        self.threads = os.cpu_count()
        self.settings = (
            "DuckDB %s (the prebuilt `libduckdb.so` of npm), tables of a file "
            "database with row groups of 4,096 rows (so that the threads "
            "share a scan; its blocks stay in memory after the warm-up run), "
            "on %d CPUs; one thread %s, or all %d threads unpinned." %
            (self.version, self.threads, driver.pinned(cpu), self.threads))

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
        times = []
        for _ in range(repetitions + 1):
            start = time.perf_counter()
            self.rows(sql)
            times.append(time.perf_counter() - start)
        return times[1:]

    def load(self, paths):
        self.rows("LOAD '%s'" % self.extension)
        path = os.path.join(self.data, "bench.duckdb")
        for stale in (path, path + ".wal"):
            if os.path.exists(stale):
                os.remove(stale)
        self.rows("ATTACH '%s' AS bench (ROW_GROUP_SIZE 4096)" % path)
        self.rows("USE bench")
        for workload, path in paths.items():
            self.rows("CREATE TABLE %s AS SELECT row_number() OVER () AS id, "
                      "doc FROM read_csv('%s', columns = {'doc': 'VARCHAR'}, "
                      "header = false, delim = '\t', quote = '', escape = '', "
                      "auto_detect = false, max_line_size = 100000000)" %
                      (workload, path))

    def checks(self, workload, n, desc):
        f = function_call(n, desc)
        return [(form, "SELECT count(*) FROM %s WHERE %s IS DISTINCT FROM %s" %
                 (workload, f, list_job(n, desc)) if form == "list" else
                 relational_query(
                     workload, form, n, desc,
                     "count(*) FILTER (WHERE @r IS DISTINCT FROM %s)" %
                     function_call(n, desc, "t.doc")))
                for form in forms(workload)]

    def variants(self, workload):
        return [{"threads": 1}, {"threads": self.threads}]

    def enter(self, variant):
        # DuckDB's threads start at SET threads, pinned as this one is then.
        if variant["threads"] == 1:
            driver.pin(self.cpu)
        else:
            driver.unpin()
        self.rows("SET threads = %d" % variant["threads"])

    def queries(self, workload, variant, n, desc):
        q = {driver.FUNCTION: "SELECT count(%s) FROM %s" %
             (function_call(n, desc), workload)}
        for form in forms(workload):
            q[form] = ("SELECT count(%s) FROM %s" % (list_job(n, desc),
                                                     workload)
                       if form == "list" else
                       relational_query(workload, form, n, desc, "count(@r)"))
        return q

    def scan(self, workload, variant):
        if variant["threads"] != 1:
            return None
        return "SELECT sum(strlen(doc)) FROM %s" % workload

    def table_measures(self, workload, variant):
        if variant["threads"] != 1:
            return []
        return [("DuckDB's parser alone",
                 "SELECT sum(json_array_length(doc)) FROM %s" % workload)]

    def goal(self, workload, variant):
        return GOAL if workload == "row50" and variant["threads"] == 1 \
            else None

    def report(self, results):
        def rate(workload, call, threads, form):
            r = driver.entry_of(results, workload, call,
                                {"threads": threads}, form)
            return r and r["rows"] / r["median_s"]

        lines = ["", "Scaling, the speed in %d threads over the speed in "
                 "one:" % self.threads, "",
                 "| workload | call | json_array_sort | " +
                 " | ".join(SQL_FORMS) + " |",
                 "|---|---|---:|" + "---:|" * len(SQL_FORMS)]
        for workload in dict.fromkeys(r["workload"] for r in results):
            for call in driver.CALLS:
                cells = []
                for form in [driver.FUNCTION] + SQL_FORMS:
                    one = rate(workload, call, 1, form)
                    cells.append("—" if one is None else "%.1f" % (
                        rate(workload, call, self.threads, form) / one))
                lines.append("| %s | %s | %s |" % (
                    workload, driver.CALL_NAMES[call], " | ".join(cells)))
        return {"against": lines}

    def extra(self):
        return {"threads": self.threads}

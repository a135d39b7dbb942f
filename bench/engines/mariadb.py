"""MariaDB for the engine benchmarks (driver.py): one server started for the
run, pinned to a CPU, with the function registered from the module.

A query's time is the server's own, from SYSDATE(6) before and after it in
one session; its output is one number, so no time goes to sending rows.
Where perf is at hand, the server is also sampled while it runs the
function, and each sample is put down to the code it falls in.
"""
import contextlib
import os
import re
import shutil

import driver

NAME = "MariaDB"
PACKAGES = ["mariadb-server", "libmariadbd-dev", "mariadb-client"]
# MARIADB_BENCH_MODULE=sdk: the module that the SDK's binding makes of the
# function (tests/engines/mariadb/), in place of the hand-written adapter.
SDK_MODULE = os.environ.get("MARIADB_BENCH_MODULE") == "sdk"
TARGETS = ["json_array_sort_mdb_mariadb" if SDK_MODULE
           else "json_array_sort_mariadb"]
WORKLOADS = ["row5", "row50"]
ROWS = 20000
REPETITIONS = 3
CPU = str(os.cpu_count() - 1)
KEYS = []
SQL_FORMS = ["JSON_TABLE"]
SQL_TEXT = (
    "The SQL: `JSON_TABLE(doc, '$[*]' COLUMNS (ord FOR ORDINALITY, k ... "
    "COLLATE utf8mb4_nopad_bin PATH '$.key', v ... PATH '$.val', kj JSON "
    "PATH '$.key', vj JSON PATH '$.val'))`, only the elements whose key and "
    "value are JSON strings (`LEFT(kj, 1) = '\"'`), the first value per key "
    "by `ROW_NUMBER() OVER (PARTITION BY id, k ORDER BY ord)`, then "
    "`GROUP_CONCAT(v ORDER BY k [DESC] SEPARATOR ',' [LIMIT n])`, with "
    "`group_concat_max_len` at its largest and `max_sort_length` at 4096 "
    "bytes, far over the workload's keys of at most 12 bytes (at its "
    "largest, 8 MB, the server runs out of sort memory); see "
    "`bench/engines/mariadb.py`. Each query sums the lengths of the answers.")
SCAN_TEXT = "the server reading each document (`SUM(LENGTH(doc))`)"
GOAL = 20  # times the SQL's speed on the rows of 50 objects
OPTIONS = ["--innodb-buffer-pool-size=2G", "--max-sort-length=4096",
           "--sort-buffer-size=64M", "--group-concat-max-len=4294967295",
           "--tmp-table-size=1G", "--max-heap-table-size=1G"]
# The module's own code: the UDF entry points, its helpers, its call of the
# function and the pool. Everything else in the module is the function's.
MODULE_CODE = ("json_array_sort", "json_array_sort_init",
               "json_array_sort_deinit", "zelvora::mariadb::",
               "zelvora::udf::mariadb::", "zelvora::base::",
               "(anonymous namespace)::")
MODULE_FILE = ("json_array_sort_mdb_mariadb.so" if SDK_MODULE
               else "json_array_sort_mariadb.so")
PARTS = ["the function", "the module",
         "C and C++ libraries (malloc, memcpy, ...)",
         "the server and the kernel"]


@contextlib.contextmanager
def started(build, data, cpu):
    module = os.path.join(build, "tests", "engines", "mariadb", MODULE_FILE) \
        if SDK_MODULE else os.path.join(build, "adapters", "mariadb",
                                        MODULE_FILE)
    with driver.server("cmake/engines/mariadb_server.sh", cpu, OPTIONS, '"$mdb_tmp"',
                       {"MARIADB_MODULE": module}) as tmp:
        yield Server(tmp, cpu)


def function_call(n, desc, doc="doc"):
    return "json_array_sort(%s, 'key', 'val', %d, %d)" % (doc, n, int(desc))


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


def part_of(dso, symbol):
    name = os.path.basename(dso)
    if name == MODULE_FILE:
        if symbol.split(" [clone")[0].split(".cold")[0] in MODULE_CODE[:3] or \
                symbol.startswith(MODULE_CODE[3:]):
            return "the module"
        return "the function"
    if "simdjson" in name:
        return "the function"
    if name.startswith(("libc.so", "libstdc++", "libgcc")):
        return PARTS[2]
    return "the server and the kernel"


class Server(driver.Client):
    def __init__(self, tmp, cpu):
        super().__init__(["mariadb", "--no-defaults",
                          "--socket=" + os.path.join(tmp, "bench", "sock"),
                          "--user=root", "--batch", "--skip-column-names",
                          "json_array_sort_test"])
        self.tmp = tmp
        self.version = self.value("SELECT VERSION()")
        self.settings = (
            "MariaDB %s, the server %s; `innodb_buffer_pool_size = 2G`, "
            "`sort_buffer_size = 64M`, `tmp_table_size` and "
            "`max_heap_table_size` 1G." % (self.version, driver.pinned(cpu)))

    def seconds(self, query, repetitions):
        timed = ("SET @t0 = SYSDATE(6);\n%s;\n"
                 "SELECT TIMESTAMPDIFF(MICROSECOND, @t0, SYSDATE(6));\n")
        out = self.run(timed % query * (repetitions + 1)).split()
        return [int(us) / 1e6 for us in out[1::2]][1:]

    def load(self, paths):
        # A copy where the server, as its own user, may read it.
        data = os.path.join(self.tmp, "data")
        os.makedirs(data, exist_ok=True)
        os.chmod(data, 0o755)
        for workload, path in paths.items():
            copy = os.path.join(data, os.path.basename(path))
            shutil.copyfile(path, copy)
            os.chmod(copy, 0o644)
            self.run(
                "DROP TABLE IF EXISTS {w};\n"
                "CREATE TABLE {w} (id INT AUTO_INCREMENT PRIMARY KEY, "
                "doc LONGTEXT CHARACTER SET utf8mb4);\n"
                "LOAD DATA INFILE '{p}' INTO TABLE {w} FIELDS TERMINATED BY "
                "'\\t' ESCAPED BY '' (doc);\nANALYZE TABLE {w};\n".format(
                    w=workload, p=copy))

    def checks(self, workload, n, desc):
        return [("JSON_TABLE",
                 "SELECT COALESCE(SUM(NOT (u.result <=> CAST(s.result AS "
                 "BINARY))), -1) FROM (SELECT id, %s AS result FROM %s) AS u "
                 "JOIN (%s) AS s USING (id)" %
                 (function_call(n, desc), workload,
                  sql_job(workload, n, desc)))]

    def queries(self, workload, variant, n, desc):
        return {driver.FUNCTION: "SELECT SUM(LENGTH(%s)) FROM %s" %
                (function_call(n, desc), workload),
                "JSON_TABLE": "SELECT SUM(LENGTH(result)) FROM (%s) AS s" %
                sql_job(workload, n, desc)}

    def scan(self, workload, variant):
        return "SELECT SUM(LENGTH(doc)) FROM %s" % workload

    def call_measures(self, workload, variant, n, desc):
        # The server's call of the UDF and the module, with no work for the
        # function.
        return [("empty document", "SELECT SUM(LENGTH(%s)) FROM %s" %
                 (function_call(n, desc, "LEFT(doc, 0)"), workload))]

    def profile(self, workload, variant, call, query, seconds):
        """Shares of the server's samples, by the code they fall in, while
        it runs query (repeated for two seconds or more)."""
        if call != "asc_n10":
            return None
        with open(os.path.join(self.tmp, "bench", "pid")) as f:
            pid = f.read().strip()
        times = max(1, int(2 / max(seconds, 0.001)) + 1)
        samples = driver.perf_samples(
            pid, lambda: self.run((query + ";\n") * times),
            fields="ip,sym,dso")
        counts = {}
        for line in samples.splitlines():
            found = re.match(r"\s*[0-9a-f]+\s+(.*)\s+\((.*)\)\s*$", line)
            if found:
                part = part_of(found.group(2), found.group(1))
                counts[part] = counts.get(part, 0) + 1
        return driver.shares(counts)

    def goal(self, workload, variant):
        return GOAL if workload == "row50" else None

    def report(self, results):
        profiled = [r for r in results if r.get("profile")]
        if not profiled:
            return {}
        split = [
            "", "The server's time while it runs `SUM(LENGTH(json_array_sort("
            "doc, 'key', 'val', 10, 0)))` again and again, in shares of the "
            "samples that `perf record -F 999 -p` takes of it, by the code "
            "they fall in: the function (its object code and simdjson), the "
            "module (the UDF entry points, their reading of the arguments, "
            "the call and the pool), the C and C++ libraries (most of it the "
            "function's allocations), and the server and the kernel (reading "
            "the rows, calling the UDF, the sum). The *empty document* "
            "column above is the same query with an empty document in each "
            "row (`json_array_sort(LEFT(doc, 0), ...)`): the scan, the "
            "server's call of a UDF and the module, with no work for the "
            "function.", "",
            "| workload | samples | " + " | ".join(PARTS) + " |",
            "|---|---:|" + "---:|" * len(PARTS)]
        for r in profiled:
            p = r["profile"]
            split.append("| %s | %d | " % (r["workload"], p["samples"]) +
                         " | ".join("%.1f%%" % (100 * p["shares"].get(part, 0))
                                    for part in PARTS) + " |")
        return {"split": split}

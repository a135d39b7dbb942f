"""SQLite for the engine benchmarks (driver.py): the system's SQLite
(libsqlite3, through Python's sqlite3 module) in this process, pinned to the
CPU, with the extension loaded into an in-memory database of the workloads.

SQLITE_BASELINE names another build of the extension (its path without the
suffix, as `.load` takes it), e.g. an older release's: it is loaded into a
second connection to the same database, and each call of the function is
timed there too, right after this build's, as the measure "baseline".
"""
import contextlib
import os
import sqlite3
import time

import driver

NAME = "SQLite"
TARGETS = ["json_array_sort_sqlite"]
SQL_FORMS = ["json_each"]
SQL_TEXT = (
    "Each query counts the answers over the table. *json_each*: the "
    "elements of each document as rows of `json_each`, those whose key and "
    "value are strings, the first value of each key by `min()` of its place "
    "(SQLite takes the other columns from that row), ordered, limited and "
    "joined by `group_concat`. It does not give the function's answer on "
    "every input: a malformed document fails the whole query, and keys are "
    "matched after decoding escapes.")
SCAN_TEXT = ("SQLite reading the documents as the function gets them, "
             "their bytes without a walk of their characters "
             "(`sum(length(CAST(doc AS BLOB)))`)")


@contextlib.contextmanager
def started(build, data, cpu):
    extension = os.path.join(build, "adapters", "sqlite",
                             "json_array_sort_sqlite")
    driver.pin(cpu)
    db = SQLite(extension, os.environ.get("SQLITE_BASELINE"), cpu)
    try:
        yield db
    finally:
        for con in db.connections.values():
            con.close()


def function_call(n, desc, doc="doc"):
    return "json_array_sort(%s, 'key', 'val', %d, %d)" % (doc, n, int(desc))


def json_each_job(n, desc):
    """The answer of one row's document, doc, in SQLite's JSON functions."""
    return (
        "(SELECT coalesce(group_concat(v, ','), '') FROM ("
        "SELECT k, v FROM (SELECT e.value ->> 'key' AS k, "
        "e.value ->> 'val' AS v, min(e.key) FROM json_each(doc) AS e "
        "WHERE json_type(e.value, '$.key') = 'text' AND "
        "json_type(e.value, '$.val') = 'text' GROUP BY k) "
        "ORDER BY k%s LIMIT %d))" % (" DESC" if desc else "", n))


def connect(extension):
    """A connection to the benchmark's in-memory database, which lasts as
    long as one is open, with extension loaded."""
    con = sqlite3.connect("file:bench?mode=memory&cache=shared", uri=True)
    con.enable_load_extension(True)
    con.load_extension(extension)
    return con


class SQLite(driver.Engine):
    """One in-memory database; a connection with this build's extension, and
    one with the baseline's where there is one."""

    def __init__(self, extension, baseline, cpu):
        self.con = connect(extension)
        self.connections = {"": self.con}
        self.version = sqlite3.sqlite_version
        self.settings = (
            "SQLite %s (the system's libsqlite3, through Python's sqlite3 "
            "module), tables of an in-memory database, in one thread %s." %
            (self.version, driver.pinned(cpu)))
        if baseline:
            self.connections["baseline:"] = connect(baseline)
            self.settings += (" The baseline, the extension `%s`, in a "
                              "connection of its own." % baseline)

    def value(self, sql):
        return str(self.con.execute(sql).fetchone()[0])

    def seconds(self, sql, repetitions):
        """Runs sql, or after "baseline:" on the baseline's connection."""
        con = self.con
        if sql.startswith("baseline:"):
            con = self.connections["baseline:"]
            sql = sql[len("baseline:"):]
        times = []
        for _ in range(repetitions + 1):
            start = time.perf_counter()
            con.execute(sql).fetchall()
            times.append(time.perf_counter() - start)
        return times[1:]

    def load(self, paths):
        for workload, path in paths.items():
            self.con.execute("CREATE TABLE %s(id INTEGER PRIMARY KEY, "
                             "doc TEXT)" % workload)
            with open(path) as f:
                self.con.executemany(
                    "INSERT INTO %s(doc) VALUES (?)" % workload,
                    ((line.rstrip("\n"),) for line in f))
        self.con.commit()

    def checks(self, workload, n, desc):
        return [("json_each", "SELECT count(*) FROM %s WHERE %s IS NOT %s" %
                 (workload, function_call(n, desc), json_each_job(n, desc)))]

    def queries(self, workload, variant, n, desc):
        return {driver.FUNCTION: "SELECT count(%s) FROM %s" % (
                    function_call(n, desc), workload),
                "json_each": "SELECT count(%s) FROM %s" % (
                    json_each_job(n, desc), workload)}

    def call_measures(self, workload, variant, n, desc):
        if "baseline:" not in self.connections:
            return []
        return [("baseline", "baseline:SELECT count(%s) FROM %s" % (
            function_call(n, desc), workload))]

    def scan(self, workload, variant):
        return "SELECT sum(length(CAST(doc AS BLOB))) FROM %s" % workload

    def goal(self, workload, variant):
        return None

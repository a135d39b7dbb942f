#!/usr/bin/env python3
"""Measures json_array_sort in an engine against the same job written in
the engine's own SQL, and writes the report docs/ENGINE-benchmark.md (tables)
and docs/ENGINE-benchmark.json (the run).

Usage: driver.py ENGINE    (postgresql, mariadb or duckdb; started by
                            scripts/bench_engine.sh ENGINE)

What every engine shares is here: the build (build/bench-ENGINE), the
workloads (bench/workload.cc as NDJSON, one document a line), the check that
the function and every SQL form give the same answer on every row before
anything is timed, the timed runs (one to warm up, then REPETITIONS, whose
median counts), the pinning to BENCH_CPU (none for any), the split of a
call's time (a scan that reads each document, the function alone through
the reference host on the same rows, and the rest: the engine's call of the
function and the adapter), the build line and the report, with the same
headings and columns for every engine.

What differs is in the module ENGINE.py beside this file: NAME, TARGETS
(what to build), SQL_FORMS, the texts that describe them (SQL_TEXT,
SCAN_TEXT), started(build, data, cpu), a context manager that starts or
opens the engine and stops it, and where the engine has its own, PACKAGES
(Debian's, to install), SETUP (scripts/setup.sh's options), install(build), KEYS (the engine's own columns,
e.g. the column type a table holds, or the threads) and other defaults than
DEFAULTS' (WORKLOADS, ROWS, REPETITIONS, CPU). What started gives has:
  settings, version       texts for the report
  value(query)            the first value of query's answer, as text
  load(paths)             the workloads' tables, from {workload: ndjson}
  checks(workload, n, desc)   [(form, query)]: the rows on which the
                          function and the form differ, a count
  variants(workload)      [{key: value}]: the runs of each workload
  enter(variant)          sets the engine up for a variant's runs
  queries(workload, variant, n, desc)   {"json_array_sort": query,
                          form: query}: the timed queries
  scan(workload, variant) the query that reads each document, or None
                          where the call's time is not split
  table_measures(workload, variant), call_measures(workload, variant, n,
                          desc)   [(measure, query)]: the engine's own
  seconds(query, repetitions)   the times of the runs after the warm-up
  profile(workload, variant, call, query, seconds)   what the engine's
                          samples show while it runs query, or None
  goal(workload, variant) how many times the best SQL's speed the
                          function must reach, or None
  report(results)         {"against": lines, "split": lines, "end":
                          lines}: the engine's own parts of the report
  extra()                 the engine's own parts of the JSON run
Engine below has what an engine without its own variants, measures or
report parts needs of these; Client the running of a command-line client.
"""
import contextlib
import datetime
import importlib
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
import taken  # noqa: E402

# Each workload: its rows (None: ROWS) and the objects in each.
WORKLOAD_SHAPES = {"row5": (None, 5), "row50": (None, 50),
                   "doc200k": (1, 200000)}
CALLS = {"asc_n10": (10, False), "desc_all": (-1, True)}
CALL_NAMES = {"asc_n10": "n = 10, ascending", "desc_all": "n = -1, descending"}
FUNCTION = "json_array_sort"
# What an engine module leaves out.
DEFAULTS = {"PACKAGES": [], "SETUP": [], "KEYS": [],
            "WORKLOADS": list(WORKLOAD_SHAPES),
            "ROWS": 100000, "REPETITIONS": 5, "CPU": "12",
            "install": lambda build: None}
PERF = shutil.which("perf")


def run(command, **kwargs):
    subprocess.run(command, check=True, cwd=ROOT, **kwargs)


def cache_value(build, name):
    """A variable of the build's CMakeCache.txt."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    sys.exit("%s is not in %s/CMakeCache.txt" % (name, build))


def taskset(cpu):
    """The prefix of a command that runs it on cpu ("none": anywhere)."""
    return [] if cpu == "none" else ["taskset", "-c", cpu]


def pinned(cpu):
    return "pinned to CPU %s" % cpu if cpu != "none" else "unpinned"


def pin(cpu):
    """This process (and the threads it starts) on cpu."""
    if cpu != "none":
        os.sched_setaffinity(0, {int(cpu)})


def unpin():
    os.sched_setaffinity(0, range(os.cpu_count()))


@contextlib.contextmanager
def server(helpers, cpu, options, ready, env):
    """A server that start_server of the tests' helpers (cmake/engines/
    ENGINE_server.sh) starts, pinned to cpu, with options; gives ready as the shell
    reads it there (where the server listens). The helpers' exit trap stops
    the server when the block ends."""
    script = ("source %s\nstart_server bench %s -- %s\necho %s\n"
              "read -r _ || true\n" % (helpers, " ".join(taskset(cpu)),
                                       " ".join(options), ready))
    shell = subprocess.Popen(
        ["bash", "-euo", "pipefail", "-c", script],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, cwd=ROOT,
        env=dict(os.environ, **env))
    ready = shell.stdout.readline().strip()
    if not ready:
        shell.wait()
        sys.exit("the server did not start")
    try:
        yield ready
    finally:
        shell.stdin.close()
        shell.wait()


def perf_samples(pid, work, options=(), fields="ip,sym"):
    """perf script's text of the samples of process pid (about 1,000 a
    second) taken while work() runs."""
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "perf.data")
        perf = subprocess.Popen(
            ["perf", "record", "-F", "999"] + list(options) +
            ["-p", str(pid), "-o", data],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        work()
        perf.send_signal(signal.SIGINT)
        perf.wait()
        return subprocess.run(["perf", "script", "-i", data, "-F", fields],
                              check=True, capture_output=True,
                              text=True).stdout


def shares(counts):
    """Each part's share of the samples, and the samples."""
    total = sum(counts.values())
    return {"shares": {p: n / total for p, n in counts.items()},
            "samples": total}


class Engine:
    """What an engine's object does where it has nothing of its own: one
    run of each workload, no measures or report parts of its own."""

    def variants(self, workload):
        return [{}]

    def enter(self, variant):
        pass

    def table_measures(self, workload, variant):
        return []

    def call_measures(self, workload, variant, n, desc):
        return []

    def profile(self, workload, variant, call, query, seconds):
        return None

    def report(self, results):
        return {}

    def extra(self):
        return {}


class Client(Engine):
    """An engine reached through its command-line client, which command
    starts and which reads SQL on its input."""

    def __init__(self, command):
        self.command = command

    def run(self, script):
        done = subprocess.run(self.command, input=script, capture_output=True,
                              text=True)
        if done.returncode != 0:
            sys.exit("%s failed on %s\n%s" % (self.command[0], script[:300],
                                               done.stderr))
        return done.stdout

    def value(self, query):
        return self.run(query + ";\n").strip()


def build(engine, directory):
    """The engine's adapter, the function, the reference host and the
    workload writer, in a Release build of their own."""
    run(["scripts/setup.sh"] + engine.SETUP + ["libgtest-dev"] +
        engine.PACKAGES)
    run(["cmake", "-S", ".", "-B", directory, "-DCMAKE_BUILD_TYPE=Release",
         "-DZELVORA_BUILD_TESTS=ON"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", directory, "-j",
         os.environ.get("JOBS", str(os.cpu_count())), "--target",
         FUNCTION, "zelvora-udf-host", "workload_rows"] + engine.TARGETS)
    engine.install(directory)


def write_workloads(directory, data, names, rows):
    os.makedirs(data, exist_ok=True)
    paths = {}
    for name in names:
        count, objects = WORKLOAD_SHAPES[name]
        paths[name] = os.path.join(data, name + ".ndjson")
        with open(paths[name], "w") as f:
            run([os.path.join(directory, "tests", "workload_rows"),
                 str(count or rows), str(objects)], stdout=f)
    return paths


def check(db, workloads):
    """Fails unless the function and every SQL form give the same answer on
    every row of every workload."""
    for workload in workloads:
        for call, (n, desc) in CALLS.items():
            for form, query in db.checks(workload, n, desc):
                differ = db.value(query)
                if differ != "0":
                    sys.exit("%s, %s: the %s form differs from %s on %s rows"
                             % (workload, call, form, FUNCTION, differ))


def function_alone(directory, path, n, desc, cpu, repetitions):
    """The seconds per row of the function's calls on the rows of path, as
    the reference host times them (zelvora-udf-host --rows), pinned like the
    engine. A single document is given 20 times over, so that the first
    call's cold start does not count."""
    with open(path) as f:
        lines = f.readlines()
    if len(lines) == 1:
        path = path.replace(".ndjson", "_x20.ndjson")
        with open(path, "w") as f:
            f.writelines(lines * 20)
    command = taskset(cpu) + [
        os.path.join(directory, "host", "zelvora-udf-host"), "--lib",
        os.path.join(directory, "lib%s.so" % FUNCTION), "--order", "key",
        "--column", "val", "--rows", "-n", str(n)] + (
            ["--desc"] if desc else []) + [path]
    times = []
    for _ in range(repetitions + 1):
        done = subprocess.run(command, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, check=True)
        found = re.search(r"in calls: ([0-9.]+) rows/s", done.stderr)
        if not found:
            sys.exit("no rate of calls from zelvora-udf-host: " + done.stderr)
        times.append(1 / float(found.group(1)))
    return times[1:]


def record(results, rows, seconds, **what):
    """A measure's runs, with their median, kept in results."""
    entry = dict(what, rows=rows, seconds=seconds,
                 median_s=statistics.median(seconds))
    results.append(entry)
    print("%-8s %-18s %-22s %-30s %12.1f rows/s" % (
        entry["workload"], CALL_NAMES.get(entry["call"], ""),
        " ".join("%s=%s" % kv for kv in what["variant"].items()),
        entry["measure"], rows / entry["median_s"]), flush=True)
    return entry


def measure(db, directory, paths, rows, cpu, repetitions):
    results = []
    for workload, path in paths.items():
        count = WORKLOAD_SHAPES[workload][0] or rows
        alone = {}
        for variant in db.variants(workload):
            db.enter(variant)

            def timed(measure, query, call=None):
                return record(results, count, db.seconds(query, repetitions),
                              workload=workload, call=call, variant=variant,
                              measure=measure)

            scan = db.scan(workload, variant)
            if scan:
                timed("scan", scan)
            for name, query in db.table_measures(workload, variant):
                timed(name, query)
            for call, (n, desc) in CALLS.items():
                for form, query in db.queries(workload, variant, n,
                                              desc).items():
                    entry = timed(form, query, call)
                    if form == FUNCTION and PERF:
                        entry["profile"] = db.profile(
                            workload, variant, call, query, entry["median_s"])
                for name, query in db.call_measures(workload, variant, n,
                                                    desc):
                    timed(name, query, call)
                if scan:
                    if call not in alone:
                        alone[call] = function_alone(directory, path, n, desc,
                                                     cpu, repetitions)
                    record(results, 1, alone[call], workload=workload,
                           call=call, variant=variant, measure="UDF alone")
    return results


def find(results, workload, call, variant, measure):
    """The µs per row of a measure, or None."""
    for r in results:
        if (r["workload"], r["variant"], r["measure"]) == (
                workload, variant, measure) and r["call"] in (call, None):
            return r["median_s"] / r["rows"] * 1e6
    return None


def entry_of(results, workload, call, variant, measure):
    return next((r for r in results if (r["workload"], r["call"],
                                         r["variant"], r["measure"]) ==
                 (workload, call, variant, measure)), None)


def rate_cell(r):
    """Rows per second of the median run, the range of the runs below."""
    if r is None:
        return "—"
    digits = 0 if r["rows"] / r["median_s"] >= 10 else 2
    return "%.*f<br>(%.*f–%.*f)" % (
        digits, r["rows"] / r["median_s"], digits, r["rows"] / max(
            r["seconds"]), digits, r["rows"] / min(r["seconds"]))


def variant_cells(engine, variant):
    return "".join(" %s |" % variant[k] for k in engine.KEYS)


def describe(workload, rows):
    count, objects = WORKLOAD_SHAPES[workload]
    if count == 1:
        return "%s, one document of {:,} objects".format(objects) % workload
    return "{}, {:,} rows of {} objects".format(workload, rows, objects)


def report(engine, db, results, paths, rows, repetitions, settings):
    name, key = engine.NAME, engine.__name__
    keys = "".join(" %s |" % k for k in engine.KEYS)
    lines = ["# %s in %s: measured against %s's own SQL" % (FUNCTION, name,
                                                             name), "",
             "Made by `scripts/bench_engine.sh %s`, raw figures in "
             "`docs/%s-benchmark.json`. %s" % (key, key, settings), "",
             "%s Each query runs once to warm up, then %d times timed." % (
                 db.settings, repetitions), "",
             "## Against %s's own SQL" % name, "",
             engine.SQL_TEXT + " The workloads, from `bench/workload.cc`: " +
             "; ".join(describe(w, rows) for w in paths) + ". Rows per "
             "second of the median run, the range of the runs below it; "
             "every form gave the function's answer on every row before any "
             "was timed.", "",
             "| workload | call |%s %s | %s | × the best SQL |" % (
                 keys, FUNCTION, " | ".join(engine.SQL_FORMS)),
             "|---|---|%s---:|%s---:|" % ("---:|" * len(engine.KEYS),
                                          "---:|" * len(engine.SQL_FORMS))]
    goals = []
    for workload in paths:
        for call in CALLS:
            for variant in db.variants(workload):
                fn = entry_of(results, workload, call, variant, FUNCTION)
                forms = [entry_of(results, workload, call, variant, f)
                         for f in engine.SQL_FORMS]
                best = max(r["rows"] / r["median_s"] for r in forms if r)
                ratio = fn["rows"] / fn["median_s"] / best
                lines.append("| %s | %s |%s %s | %.1f |" % (
                    workload, CALL_NAMES[call], variant_cells(engine, variant),
                    " | ".join(rate_cell(r) for r in [fn] + forms), ratio))
                goal = db.goal(workload, variant)
                if goal:
                    goals.append("- %s, %s%s: %.1f× (goal %s×): %s" % (
                        workload, CALL_NAMES[call], "".join(
                            ", %s %s" % (k, variant[k]) for k in engine.KEYS),
                        ratio, goal, "met" if ratio >= goal else "NOT met"))
    extras = db.report(results)
    if goals:
        lines += ["", "Goals, the function's speed over the best SQL's:",
                  ""] + goals
    lines += extras.get("against", [])

    # The split, with the engine's own measures of the same runs beside it.
    split = [(w, c, v) for w in paths for c in CALLS for v in db.variants(w)
             if entry_of(results, w, c, v, "UDF alone")]
    own = []
    for r in results:
        if r["measure"] not in own + [FUNCTION, "scan", "UDF alone"] + \
                engine.SQL_FORMS and any((r["workload"], r["variant"]) ==
                                         (w, v) for w, _, v in split):
            own.append(r["measure"])
    lines += [
        "", "## Where a call's time goes", "",
        "Microseconds per row of the function's query: *scan*, " +
        engine.SCAN_TEXT + "; *UDF*, the function alone, as the reference "
        "host times its calls on the same rows (`zelvora-udf-host --rows`, "
        "pinned like the engine; a single document given 20 times over); "
        "*adapter and the rest*, what is left: the engine's call of the "
        "function and the adapter, with its pool and the copy of the "
        "result. On a machine shared with other work, differences of a few "
        "percent are within the noise." + (
            " Beside them, the engine's own measures of the same rows, also "
            "in microseconds per row." if own else ""), "",
        "| workload | call |%s total | scan | UDF | adapter and the rest | "
        "adapter share |%s" % (keys, "".join(" %s |" % m for m in own)),
        "|---|---|%s" % ("---:|" * (len(engine.KEYS) + 5 + len(own)))]
    for workload, call, variant in split:
        total, scan, udf = (find(results, workload, call, variant, m)
                            for m in (FUNCTION, "scan", "UDF alone"))
        rest = total - scan - udf
        lines.append("| %s | %s |%s %.2f | %.2f | %.2f | %.2f | %.1f%% |%s" % (
            workload, CALL_NAMES[call], variant_cells(engine, variant), total,
            scan, udf, rest, 100 * rest / total, "".join(
                " %s |" % ("—" if us is None else "%.2f" % us) for us in (
                    find(results, workload, call, variant, m) for m in own))))
    lines += extras.get("split", []) + extras.get("end", [])

    lines += ["", "## All", "",
              "| workload | call |%s measure | µs per row | rows/s |" % keys,
              "|---|---|%s---|---:|---:|" % ("---:|" * len(engine.KEYS))]
    for r in results:
        us = r["median_s"] / r["rows"] * 1e6
        lines.append("| %s | %s |%s %s | %.2f | %.0f |" % (
            r["workload"], CALL_NAMES.get(r["call"], ""),
            variant_cells(engine, r["variant"]), r["measure"], us, 1e6 / us))
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 2 or not os.path.exists(
            os.path.join(HERE, sys.argv[1] + ".py")):
        sys.exit("usage: driver.py ENGINE (%s)" % ", ".join(sorted(
            f[:-3] for f in os.listdir(HERE)
            if f.endswith(".py") and f != "driver.py")))
    sys.path.insert(0, HERE)
    sys.modules["driver"] = sys.modules[__name__]  # the modules' "driver"
    engine = importlib.import_module(sys.argv[1])
    for name, value in DEFAULTS.items():
        if not hasattr(engine, name):
            setattr(engine, name, value)
    directory = os.path.join(ROOT, "build", "bench-" + sys.argv[1])
    repetitions = int(os.environ.get("REPETITIONS", engine.REPETITIONS))
    rows = int(os.environ.get("ROWS", engine.ROWS))
    cpu = os.environ.get("BENCH_CPU", engine.CPU)
    build(engine, directory)
    data = os.path.join(directory, "data")
    paths = write_workloads(directory, data, engine.WORKLOADS, rows)
    settings = taken.taken(
        datetime.datetime.now(datetime.timezone.utc).isoformat(
            timespec="seconds"), taken.build(), taken.machine(), cpu,
        repetitions)
    with engine.started(directory, data, cpu) as db:
        db.load(paths)
        check(db, paths)
        results = measure(db, directory, paths, rows, cpu, repetitions)
        out = os.path.join(ROOT, "docs", sys.argv[1] + "-benchmark")
        with open(out + ".json", "w") as f:
            json.dump(dict({"engine": engine.NAME, "version": db.version,
                            "taken": settings, "settings": db.settings,
                            "repetitions": repetitions, "cpu": cpu,
                            "results": results}, **db.extra()), f, indent=1)
        with open(out + ".md", "w") as f:
            f.write(report(engine, db, results, paths, rows, repetitions,
                           settings))


if __name__ == "__main__":
    main()

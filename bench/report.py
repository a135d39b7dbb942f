#!/usr/bin/env python3
"""Turns a benchmark run into the report: a markdown file of tables and a
PNG plot of throughput against input size for each implementation.

Usage: report.py RUN.json PEAK_MEMORY.md OUT.md OUT.png

RUN.json is the JSON output of json_array_sort_bench (with repetitions);
the tables use the median CPU time of each benchmark. PEAK_MEMORY.md is the
output of peak_memory, copied into the report.
"""
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import taken  # noqa: E402

IMPLS = ["json_array_sort", "reference", "rapidjson", "nlohmann", "sqlite"]
WORKLOADS = ["row5", "row50", "doc200k"]
MODES = {"asc_n10": "n = 10, ascending", "desc_all": "n = -1, descending"}
# Goals: json_array_sort at most this many times the parse floor, and at
# least this many times faster than each competitor.
FLOOR_GOALS = {("row5", "asc_n10"): 1.5, ("row5", "desc_all"): 1.5,
               ("row50", "asc_n10"): 1.5, ("row50", "desc_all"): 1.5,
               ("doc200k", "asc_n10"): 1.2, ("doc200k", "desc_all"): 2.5}
SPEEDUP_GOALS = {"rapidjson": 2, "nlohmann": 5, "sqlite": 20}


def load(path):
    with open(path) as f:
        run = json.load(f)
    medians, sizes = {}, {}
    for b in run["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("aggregate_name", "median") != "median" or "error_occurred" in b:
            continue
        medians[name] = b["cpu_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3,
                                         "s": 1}[b["time_unit"]]
        sizes[name.split("/")[1]] = b["input_bytes"]
        run["context"]["repetitions"] = b.get("repetitions", 0)
    return run["context"], medians, sizes


def human_size(n):
    for unit, scale in (("MB", 1e6), ("KB", 1e3)):
        if n >= scale:
            return "%.1f %s" % (n / scale, unit)
    return "%d B" % n


def human_time(t):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6)):
        if t >= scale:
            return "%.3g %s" % (t / scale, unit)
    return "%.0f ns" % (t / 1e-9)


def tables(context, medians, sizes):
    lines = ["Median CPU time per call of %d repetitions, on %s (%d CPUs)." %
             (context["repetitions"], context.get("host_name", "?"),
              context.get("num_cpus", 0)), ""]
    lines += ["| workload | n, order | implementation | time per call | MB/s "
              "| × parse floor | json_array_sort faster by |",
              "|---|---|---|---:|---:|---:|---:|"]
    goals = []
    for w in WORKLOADS:
        floor = medians.get("floor/" + w)
        if floor is None:
            continue
        for mode, label in MODES.items():
            ours = medians.get("json_array_sort/%s/%s" % (w, mode))
            where = "%s (%s)" % (w, human_size(sizes[w]))
            lines.append("| %s | %s | parse floor | %s | %.0f | 1.00 | |" % (
                where, label, human_time(floor), sizes[w] / floor / 1e6))
            for impl in IMPLS:
                t = medians.get("%s/%s/%s" % (impl, w, mode))
                if t is None:
                    continue
                speedup = "" if impl == "json_array_sort" else "%.1f×" % (t / ours)
                lines.append("| %s | %s | %s | %s | %.0f | %.2f | %s |" % (
                    where, label, impl, human_time(t), sizes[w] / t / 1e6,
                    t / floor, speedup))
                if impl == "json_array_sort":
                    goal = FLOOR_GOALS[(w, mode)]
                    goals.append(("%s, %s: ≤ %.1f × parse floor" % (where, label, goal),
                                  "%.2f×" % (t / floor), t / floor <= goal))
                elif impl in SPEEDUP_GOALS:
                    goal = SPEEDUP_GOALS[impl]
                    goals.append(("%s, %s: ≥ %d× faster than %s" % (where, label, goal, impl),
                                  "%.1f×" % (t / ours), t / ours >= goal))
    lines += ["", "| goal | measured | met |", "|---|---:|---|"]
    lines += ["| %s | %s | %s |" % (g, m, "yes" if ok else "**no**")
              for g, m, ok in goals]
    return lines


def summary(medians, sizes):
    """One row per workload and order: json_array_sort's time, its ratio to
    the parse floor, and how many times faster it is than each other."""
    others = IMPLS[1:]
    lines = ["| workload | n, order | json_array_sort | × parse floor | " +
             " | ".join("faster than " + o for o in others) + " |",
             "|---|---|---:|---:|" + "---:|" * len(others)]
    for w in WORKLOADS:
        floor = medians.get("floor/" + w)
        for mode, label in MODES.items():
            ours = medians.get("json_array_sort/%s/%s" % (w, mode))
            if floor is None or ours is None:
                continue
            cells = ["%.1f×" % (medians["%s/%s/%s" % (o, w, mode)] / ours)
                     if "%s/%s/%s" % (o, w, mode) in medians else ""
                     for o in others]
            lines.append("| %s (%s) | %s | %s | %.2f | %s |" % (
                w, human_size(sizes[w]), label, human_time(ours), ours / floor,
                " | ".join(cells)))
    return lines


def plot(medians, sizes, path):
    fig, axes = plt.subplots(1, len(MODES), figsize=(11, 4.2), sharey=True)
    for ax, (mode, label) in zip(axes, MODES.items()):
        for impl in ["floor"] + IMPLS:
            xs, ys = [], []
            for w in WORKLOADS:
                name = "floor/" + w if impl == "floor" else "%s/%s/%s" % (impl, w, mode)
                if name in medians:
                    xs.append(sizes[w])
                    ys.append(sizes[w] / medians[name] / 1e6)
            if xs:
                ax.plot(xs, ys, marker="o", label="parse floor" if impl == "floor" else impl,
                        linestyle="--" if impl == "floor" else "-")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(label)
        ax.set_xlabel("input size (bytes)")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("throughput (MB/s)")
    axes[-1].legend(loc="best", fontsize="small")
    fig.tight_layout()
    fig.savefig(path, dpi=110)


def main():
    run_path, memory_path, md_path, png_path = sys.argv[1:5]
    context, medians, sizes = load(run_path)
    with open(memory_path) as f:
        memory = f.read().strip().splitlines()
    lines = ["# json_array_sort benchmarks", "",
             "Made by `scripts/bench.sh` from `docs/benchmarks.json`. " +
             taken.taken(context["date"], context.get("build", "unknown"),
                         context.get("machine", context["host_name"]),
                         context.get("pinned_cpu", "none"),
                         context["repetitions"]), ""]
    lines += ["## Summary", ""] + summary(medians, sizes) + ["", "## All"]
    lines += [""] + tables(context, medians, sizes)
    lines += ["", "## Peak memory of one call", ""] + memory + [""]
    with open(md_path, "w") as f:
        f.write("\n".join(lines))
    plot(medians, sizes, png_path)


if __name__ == "__main__":
    main()

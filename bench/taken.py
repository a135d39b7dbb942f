"""The line at the top of each benchmark report that says when and how its
run was taken: the date, the build (the source tree's commit), the machine,
the CPU it was pinned to and the repetitions."""
import os
import platform
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build():
    """The commit of the source tree, with "-dirty" when it has changes."""
    try:
        return subprocess.run(
            ["git", "-C", ROOT, "describe", "--always", "--dirty",
             "--abbrev=7"], capture_output=True, text=True,
            check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def machine():
    """The processor's model and the count of CPUs, from /proc/cpuinfo."""
    model = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    # No comma: Google Benchmark's --benchmark_context splits at commas.
    return "%s (%d CPUs)" % (model.replace(",", " "), os.cpu_count())


def taken(date, build_id, machine_name, cpu, repetitions):
    pinned = "pinned to CPU %s" % cpu if cpu not in ("", "none") \
        else "not pinned"
    return ("Taken on %s from build `%s`, on %s, %s; %d repetitions of each "
            "measurement." % (date, build_id, machine_name, pinned,
                              repetitions))

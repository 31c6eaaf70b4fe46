#!/usr/bin/python3
"""Measures the built tool on a private system bus, with and without the scripted GeoClue
stand-in of the system tests, and prints a table of medians with the targets beside them.

Wall times come from hyperfine; CPU time and peak resident memory from the kernel's own
accounting of each finished child (wait4, i.e. getrusage of the child). Peak memory is read
through /usr/bin/time: the kernel counts the peak of the process before its exec too, and
this interpreter's is far larger than the tool's, while time's is far smaller.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path[:0] = [TESTS, os.path.join(TESTS, "system")]
# The system tests' private bus, their stand-in's scenarios and the line of its fix.
from system_fixture import Session  # noqa: E402
from geoclue_fixture import FIX_LINE, startStandIn  # noqa: E402

HYPERFINE_RUNS = 100
RSS_RUNS = 20
WAIT_SECONDS = 5
WAIT_RUNS = 5


def runOnce(binary, session, timeout):
    """One run of the tool: its line, and the kernel's accounting of it (a resource.struct_rusage)."""
    process = subprocess.Popen([binary, "--timeout", str(timeout)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=session.environment())
    out = process.stdout.read()
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0 or err:
        sys.exit("unexpected run: status %d, stderr %r" % (process.returncode, err))
    return out.decode().rstrip("\n"), usage


def peakResidentKiB(binary, session, timeout):
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, binary, "--timeout",
                        str(timeout)], env=session.environment(), check=True,
                       stdout=subprocess.DEVNULL)
        return int(report.read())


def expectLine(binary, session, timeout, line):
    # Each figure must measure the path it names, so the path is checked once first.
    got, _ = runOnce(binary, session, timeout)
    if got != line:
        sys.exit("expected %s, the tool printed %s\n%s" % (line, got, session.logs()))


def hyperfineMedian(binary, session, timeout):
    """Median wall time in seconds of a whole run, start to exit."""
    with tempfile.NamedTemporaryFile(suffix=".json") as export:
        subprocess.run(["hyperfine", "--shell=none", "--warmup", "10", "--runs", str(HYPERFINE_RUNS),
                        "--style", "none", "--export-json", export.name,
                        "%s --timeout %d" % (binary, timeout)],
                       env=session.environment(), check=True, stdout=subprocess.DEVNULL)
        return json.load(export)["results"][0]["median"]


def strippedSize(binary):
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, "stripped")
        subprocess.run(["strip", "-o", stripped, binary], check=True)
        return os.path.getsize(stripped)


def cpuModel():
    with open("/proc/cpuinfo") as file:
        for line in file:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.machine()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    binary = os.path.abspath(parser.parse_args().binary)
    for tool in ("hyperfine", "strip", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit(tool + " is missing")

    rows = []
    with Session() as session:
        expectLine(binary, session, 30, '{"code":1}')
        rows.append(("answer with no location service on the bus",
                     "%.2f ms" % (hyperfineMedian(binary, session, 30) * 1e3), "<= 5 ms"))

    with Session() as session:
        startStandIn(session, "fix")
        expectLine(binary, session, 30, FIX_LINE)
        rows.append(("start to the line, service answers at once",
                     "%.2f ms" % (hyperfineMedian(binary, session, 30) * 1e3), "<= 10 ms"))
        rss = [peakResidentKiB(binary, session, 30) for _ in range(RSS_RUNS)]

    with Session() as session:
        startStandIn(session, "no-answer")
        cpu = []
        for _ in range(WAIT_RUNS):
            line, usage = runOnce(binary, session, WAIT_SECONDS)
            if line != '{"code":3}':
                sys.exit("expected the time-out, the tool printed " + line)
            cpu.append(usage.ru_utime + usage.ru_stime)
        rows.append(("CPU time over a %d s wait with no fix" % WAIT_SECONDS,
                     "%.2f ms" % (statistics.median(cpu) * 1e3), "<= 10 ms"))

    rows.append(("peak resident memory of a run with a fix",
                 "%.2f MiB" % (statistics.median(rss) / 1024), "<= 5 MiB"))
    rows.append(("size of the stripped executable",
                 "%.1f KiB" % (strippedSize(binary) / 1024), "none"))

    print("%s, %d cores, Linux %s" % (cpuModel(), os.cpu_count(), platform.release()))
    print("| measure (median) | figure | target |")
    print("|---|---|---|")
    for row in rows:
        print("| %s | %s | %s |" % row)


if __name__ == "__main__":
    main()

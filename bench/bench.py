#!/usr/bin/python3
"""Measures the built tool on a private system bus, with and without the scripted GeoClue
stand-in of the system tests, and prints a table of medians with the targets beside them.

Targets are ratios to two floors measured in the same run, so that a slower machine does not
look like a regression: /bin/true (starting any process at all) and bus_floor.c (a C program
that only opens the system bus with the same libsystemd, then exits).

Wall times come from hyperfine; CPU time and peak resident memory from the kernel's own
accounting of each finished child (wait4, i.e. getrusage of the child). Peak memory is read
through /usr/bin/time: the kernel counts the peak of the process before its exec too, and
this interpreter's is far larger than the tool's, while time's is far smaller.
"""

import argparse
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "tests")
sys.path[:0] = [TESTS, os.path.join(TESTS, "system")]
# The system tests' private bus, their stand-in's scenarios and the line of its fix.
from system_fixture import Daemons, Session  # noqa: E402
from geoclue_fixture import FIX_LINE, startStandIn  # noqa: E402
from portal_fixture import Desktop  # noqa: E402

HYPERFINE_RUNS = 100
RSS_RUNS = 20
WAIT_SECONDS = 5
WAIT_RUNS = 5


CPU_RUNS = 300


def runOnce(binary, session, timeout):
    """One run of the tool: its line, and the kernel's accounting of it (a resource.struct_rusage)."""
    return runCommand([binary, "--timeout", str(timeout)], session)


def runCommand(argv, session):
    """One run of `argv`: its output, and the kernel's accounting of it."""
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=session.environment())
    out = process.stdout.read()
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0 or err:
        sys.exit("unexpected run: status %d, stderr %r" % (process.returncode, err))
    return out.decode().rstrip("\n"), usage


def medianCpuMs(commands, session, runs=CPU_RUNS):
    """Median CPU time in milliseconds, user and system, of whole runs of each command. The
    commands take turns, so that whatever else the machine does weighs on each alike and their
    ratios hold."""
    cpu = [[] for _ in commands]
    for _ in range(runs):
        for times, argv in zip(cpu, commands):
            _, usage = runCommand(argv, session)
            times.append(usage.ru_utime + usage.ru_stime)
    return [statistics.median(times) * 1e3 for times in cpu]


def peakResidentKiB(argv, session):
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                       env=session.environment(), check=True, stdout=subprocess.DEVNULL)
        return int(report.read())


def expectLine(binary, session, timeout, line):
    """Each figure must measure the path it names, so the path is checked once first: the tool
    must print `line`, or with None any position."""
    got, _ = runOnce(binary, session, timeout)
    if got != line and not (line is None and got.startswith('{"accuracy":')):
        sys.exit("expected %s, the tool printed %s\n%s" % (line, got, session.logs()))


def hyperfineMedian(argv, session):
    """Median wall time in milliseconds of a whole run, start to exit."""
    with tempfile.NamedTemporaryFile(suffix=".json") as export:
        subprocess.run(["hyperfine", "--shell=none", "--warmup", "10", "--runs", str(HYPERFINE_RUNS),
                        "--style", "none", "--export-json", export.name,
                        " ".join(shlex.quote(arg) for arg in argv)],
                       env=session.environment(), check=True, stdout=subprocess.DEVNULL)
        return json.load(export)["results"][0]["median"] * 1e3


def buildBusFloor(directory):
    """Compiles bus_floor.c against the system's libsystemd; returns the executable's path."""
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libsystemd"], check=True,
                           capture_output=True, text=True).stdout.split()
    executable = os.path.join(directory, "bus_floor")
    subprocess.run(["cc", "-O2", os.path.join(HERE, "bus_floor.c"), "-o", executable] + flags,
                   check=True)
    return executable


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


class Table:
    """Rows of figures, each with its ratio to a floor and the target for that ratio."""

    def __init__(self):
        self.rows = []

    def add(self, measure, figure, unit, floor=None, floorName="", target=None, bound=None):
        """A row; `target` is a ratio to `floor`, `bound` a limit in the figure's own unit."""
        ratio = "%.2f × %s" % (figure / floor, floorName) if floor else ""
        if target:
            limit = "<= %.2f × %s" % (target, floorName)
        elif bound is not None:
            limit = "<= %.2f %s" % (bound, unit)
        else:
            limit = "none"
        self.rows.append((measure, "%.2f %s" % (figure, unit), ratio, limit))

    def print(self):
        print("| measure (median) | figure | ratio to its floor | target |")
        print("|---|---|---|---|")
        for row in self.rows:
            print("| %s | %s | %s | %s |" % row)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    # The same tool built without its confinement, against which a confined run's cost is taken.
    parser.add_argument("--unconfined-binary", required=True)
    arguments = parser.parse_args()
    binary = os.path.abspath(arguments.binary)
    unconfined = [os.path.abspath(arguments.unconfined_binary), "--timeout", "30"]
    for tool in ("hyperfine", "strip", "/usr/bin/time", "cc", "pkg-config"):
        if shutil.which(tool) is None:
            sys.exit(tool + " is missing")
    tool = [binary, "--timeout", "30"]
    table = Table()

    with tempfile.TemporaryDirectory(prefix="pemberix-bench-") as scratch, Session() as session:
        busFloor = [buildBusFloor(scratch)]
        true = ["/bin/true"]
        trueWall = hyperfineMedian(true, session)
        floorWall = hyperfineMedian(busFloor, session)
        expectLine(binary, session, 30, '{"code":1}')
        trueCpu, floorCpu, toolCpu = medianCpuMs([true, busFloor, tool], session)
        floorRss = statistics.median(peakResidentKiB(busFloor, session) for _ in range(RSS_RUNS))
        table.add("floor: /bin/true, wall time", trueWall, "ms")
        table.add("floor: /bin/true, CPU time", trueCpu, "ms")
        table.add("floor: bus_floor.c, wall time", floorWall, "ms", trueWall, "true")
        table.add("floor: bus_floor.c, CPU time", floorCpu, "ms", trueCpu, "true")

        table.add("answer with no location service on the bus, wall time",
                  hyperfineMedian(tool, session), "ms", floorWall, "bus floor", 2)
        table.add("answer with no location service on the bus, CPU time", toolCpu, "ms",
                  floorCpu, "bus floor", 1.1)

    with Session() as session:
        startStandIn(session, "fix")
        expectLine(binary, session, 30, FIX_LINE)
        table.add("start to the line, service answers at once", hyperfineMedian(tool, session),
                  "ms", floorWall, "bus floor", 3.5)
        rss = statistics.median(peakResidentKiB(tool, session) for _ in range(RSS_RUNS))
        # The whole of what confining costs a run: no_new_privs, the capabilities, Landlock,
        # loading the filter, and the filter's work on every later call, against the same tool
        # built without the confinement, the two taking turns.
        expectLine(unconfined[0], session, 30, FIX_LINE)
        confinedCpu, unconfinedCpu = medianCpuMs([tool, unconfined], session)
        table.add("extra CPU time of a confined run, service answers at once",
                  confinedCpu - unconfinedCpu, "ms", bound=0.3)

    if os.geteuid() == 0:
        # The real portal and the real GeoClue behind it. The tool takes the portal only in a
        # sandbox, so it runs in the system tests' fake Flatpak, and the figure is its time
        # there beyond the sandbox's own start, measured alike as the floor. The first run's
        # dialog is granted and stored, so the runs measured ask nobody; GeoClue has its fix
        # from the first run on.
        with Session() as session, Desktop(session, Daemons()) as desktop:
            desktop.start()
            # The sandbox shows the tests' build of the tool; this one is put beside it.
            sandbox = desktop.sandbox() + ["--ro-bind", binary, binary]
            line, _ = runCommand(sandbox + tool, session)
            if not line.startswith('{"accuracy":'):
                sys.exit("expected a position, the tool printed %s\n%s" % (line, session.logs()))
            sandboxWall = hyperfineMedian(sandbox + true, session)
            table.add("floor: the fake Flatpak running /bin/true, wall time", sandboxWall, "ms")
            table.add("start to the line through the real portal and GeoClue, beyond the "
                      "fake Flatpak's start", hyperfineMedian(sandbox + tool, session) - sandboxWall,
                      "ms", floorWall, "bus floor", 10)
    else:
        print("not root: the row through the real portal is left out", file=sys.stderr)

    with Session() as session:
        startStandIn(session, "no-answer")
        cpu = []
        for _ in range(WAIT_RUNS):
            line, usage = runOnce(binary, session, WAIT_SECONDS)
            if line != '{"code":3}':
                sys.exit("expected the time-out, the tool printed " + line)
            cpu.append(usage.ru_utime + usage.ru_stime)
        table.add("CPU time over a %d s wait with no fix" % WAIT_SECONDS,
                  statistics.median(cpu) * 1e3, "ms", floorCpu, "bus floor", 3)

    table.add("peak resident memory of a run with a fix", rss / 1024, "MiB", floorRss / 1024,
              "bus floor", 1.5)
    table.add("size of the stripped executable", strippedSize(binary) / 1024, "KiB")

    print("%s, %d cores, Linux %s" % (cpuModel(), os.cpu_count(), platform.release()))
    table.print()


if __name__ == "__main__":
    main()

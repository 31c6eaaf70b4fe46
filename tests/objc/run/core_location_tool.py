"""Runs the tool with its macOS backend, built against GNUstep, against the scripted CoreLocation
(tests/objc/stand_ins), and holds every run to the tool's output contract: exit status 0, nothing
on standard error, exactly one line on standard output. Every run is made in a German locale,
whose decimal comma must not reach the line."""

import json
import os
import subprocess
import time

from build_config import buildFile

# The longest a run-loop slice lasts, in seconds (platform/location_service.h).
SLICE = 0.25

LEAK_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "leak_suppressions.txt")


def objcConfig():
    """What the build wrote about its tests (tests/objc/run/CMakeLists.txt)."""
    return buildFile("objc_test_config.json", "macos-gnustep")


def tool():
    """The executable under test: the build's, or the one PEMBERIX_TEST_TOOL names (a broken
    one, test_broken_backends.py)."""
    return os.environ.get("PEMBERIX_TEST_TOOL") or objcConfig()["binary"]


def sanitizerReports(directory):
    """The sanitizers' reports of a run whose files are in `directory`, if any."""
    reports = ""
    for name in sorted(os.listdir(directory)):
        if name.startswith(("asan.", "ubsan.")):
            with open(os.path.join(directory, name)) as file:
                reports += "%s:\n%s" % (name, file.read())
    return reports


class Record:
    """What the stand-ins wrote down during one run: (seconds, thread, event) triples, thread
    being "main" or "thread:TID"."""

    def __init__(self, path):
        self.text = ""
        if os.path.exists(path):
            with open(path) as file:
                self.text = file.read()
        self.events = []
        for line in self.text.splitlines():
            seconds, thread, event = line.split(" ", 2)
            self.events.append((float(seconds), thread, event))

    def matching(self, prefix):
        """Every (seconds, thread, event) whose event starts with `prefix`."""
        return [each for each in self.events if each[2].startswith(prefix)]

    def count(self, prefix):
        return len(self.matching(prefix))

    def when(self, prefix):
        """The time of the first event that starts with `prefix`."""
        found = self.matching(prefix)
        assert found, "no %r in the record:\n%s" % (prefix, self.text)
        return found[0][0]


class Run:
    """One finished run: its line, the record, and when the line came, on the record's clock
    (CLOCK_MONOTONIC, as time.monotonic reads it)."""

    def __init__(self, line, record, lineAt):
        self.line = line
        self.record = record
        self.lineAt = lineAt


def runTool(directory, script, timeout, extraEnvironment=None):
    """Runs the tool with `--timeout timeout` against the scripted CoreLocation playing `script`
    (a dict, see tests/objc/stand_ins/script.h), with its files in `directory`, and checks the
    output contract."""
    scriptPath = os.path.join(directory, "script.json")
    recordPath = os.path.join(directory, "record")
    with open(scriptPath, "w") as file:
        json.dump(script, file)
    config = objcConfig()
    env = dict(os.environ, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8",
               LD_LIBRARY_PATH=config["stand_ins"], TMPDIR=directory, HOME=directory,
               PEMBERIX_TEST_CORELOCATION_SCRIPT=scriptPath,
               PEMBERIX_TEST_CORELOCATION_RECORD=recordPath, **(extraEnvironment or {}))
    env.pop("PEMBERIX_LOCATE_DEBUG", None)
    if config["sanitized"]:
        # A report ends the run with status 1 and goes to a file here, not to standard error.
        env.update(ASAN_OPTIONS="log_path=%s/asan:halt_on_error=1:detect_leaks=1:exitcode=1"
                   % directory,
                   LSAN_OPTIONS="suppressions=%s:print_suppressions=0" % LEAK_SUPPRESSIONS,
                   UBSAN_OPTIONS="log_path=%s/ubsan:halt_on_error=1:print_stacktrace=1"
                   % directory)
    # The line's time is taken as it comes, before the process has ended: the time a process takes
    # to exit (a sanitizer's look at the heap, say) is not the tool's.
    with subprocess.Popen([tool(), "--timeout", str(timeout)], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env) as process:
        first = process.stdout.readline()
        lineAt = time.monotonic()
        rest, err = process.communicate(timeout=timeout + 60)
    out = first + rest
    record = Record(recordPath)
    details = "stdout %r, stderr %r\nrecord:\n%s%s" % (out, err, record.text,
                                                     sanitizerReports(directory))
    assert process.returncode == 0, "exit status %d, %s" % (process.returncode, details)
    assert err == b"", details
    assert out.count(b"\n") == 1 and out.endswith(b"\n"), details
    return Run(out[:-1].decode(), record, lineAt)

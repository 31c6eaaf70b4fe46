"""The table of test_core_location.py run against tools whose macOS backend is broken on purpose
(tests/objc/run/CMakeLists.txt builds them): each must fail the cases its slip breaks. All the
cases that fail are listed, as the table shows them."""

import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from concurrent.futures import ThreadPoolExecutor

import pytest

from core_location_tool import objcConfig

HERE = os.path.dirname(os.path.abspath(__file__))

ASKING = ["testCase[services_slow]", "testCase[asked_then_granted]",
          "testCase[asked_while_undecided_then_granted]", "testCase[asked_then_denied]",
          "testCase[asked_while_undecided_then_denied]", "testCase[fix_while_asked]",
          "testCodeThreeAtTheLimit[nobody_answers]",
          "testCodeThreeAtTheLimit[undecided_again_and_again]"]

# broken tool: the cases that must fail with it
MUST_FAIL = {
    # Every case in which the person is asked.
    "asks_twice": ASKING,
    "error_zero_is_denied": ["testCase[error_location_unknown]"],
    # Every case: each one checks the services were asked about; these also by their line.
    "no_services_check": ["testCase[services_off]", "testServicesOffEndsTheRunAtOnce",
                          "testCodeThreeAtTheLimit[services_never_answer]"],
}


def failedCases(tool, directory):
    """Runs the table against `tool` and returns the names of the cases that failed, and the
    run's output."""
    report = os.path.join(directory, "report.xml")
    process = subprocess.run(
        [sys.executable, "-m", "pytest", "-c", os.path.join(HERE, "..", "..", "pytest.ini"),
         "--rootdir", os.path.join(HERE, "..", ".."), "-q", "--basetemp",
         os.path.join(directory, "cases"), "--junitxml", report,
         os.path.join(HERE, "test_core_location.py")],
        env=dict(os.environ, PEMBERIX_TEST_TOOL=tool), stdin=subprocess.DEVNULL,
        capture_output=True, text=True, timeout=240)
    failed = []
    for case in ElementTree.parse(report).iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed.append(case.get("name"))
    return failed, process.stdout


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    """The table run against each broken tool, all at once: its cases mostly wait."""
    tools = objcConfig()["broken"]
    with ThreadPoolExecutor(len(MUST_FAIL)) as pool:
        runs = {broken: pool.submit(failedCases, tools[broken],
                                    str(tmp_path_factory.mktemp(broken)))
                for broken in MUST_FAIL}
        return {broken: run.result() for broken, run in runs.items()}


@pytest.mark.parametrize("broken", sorted(MUST_FAIL))
def testTableFailsTheBrokenBackend(tables, broken):
    failed, output = tables[broken]
    print("%s fails %d cases: %s" % (broken, len(failed), ", ".join(failed)))
    missed = [case for case in MUST_FAIL[broken] if case not in failed]
    assert not missed, "passed with %s: %s\n%s" % (broken, missed, output)

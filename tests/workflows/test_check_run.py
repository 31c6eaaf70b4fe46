"""scripts/ci/check_run, the contract check every hosted job holds each run of the tool to, run
here on this machine's build and on a scripted stand-in (stand_in_tool.py) for the broken runs
the real tool never makes: each broken promise must fail the check, and say which."""

import json
import os
import subprocess
import sys

import pytest

from build_config import REPOSITORY, config

CHECK = os.path.join(REPOSITORY, "scripts", "ci", "check_run")
STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stand_in_tool.py")

SERVICES_ON = "pemberix-locate      0.5 ms: location services are on\n"
STATUS = "pemberix-locate      0.6 ms: authorization status 3: authorized, starting updates\n"
POSITION = '{"accuracy":65,"latitude":52.52437,"longitude":13.41053}\n'


def check(command, *options, env=None):
    environment = dict(os.environ, **(env or {}))
    return subprocess.run([sys.executable, CHECK, *options, "--", *command],
                          capture_output=True, text=True, env=environment)


def standIn(case, *options, summary=None):
    env = {"STAND_IN_CASE": json.dumps(case)}
    if summary:
        env["GITHUB_STEP_SUMMARY"] = str(summary)
    return check([sys.executable, STAND_IN], *options, env=env)


@pytest.mark.parametrize("trace", [False, True], ids=["plain", "trace"])
def test_the_built_tool_keeps_the_contract(tmp_path, trace):
    summary = tmp_path / "summary.md"
    record = tmp_path / "record"
    run = check([config.binary], "--timeout", "2", "--label", "this machine",
                "--record", str(record), *(["--trace"] if trace else []),
                env={"GITHUB_STEP_SUMMARY": str(summary)})
    assert run.returncode == 0, run.stderr
    line = summary.read_text()
    assert line.startswith("- **this machine**: `{\"code\":") and line.count("\n") == 1, line
    if trace:
        assert "trace: location services" in line, line
        assert "pemberix-locate " in record.read_text()


GOOD_TRACE = SERVICES_ON + STATUS + "pemberix-locate      9.0 ms: result: a position\n"


@pytest.mark.parametrize("case, options", [
    ({"out": '{"code":1}\n'}, []),
    ({"out": POSITION}, []),
    ({"out": POSITION, "trace": GOOD_TRACE}, ["--trace"]),
    ({"out": '{"code":1}\n', "trace": "pemberix-locate 0.1 ms: location services are off or "
                                      "cannot be reached\npemberix-locate 0.2 ms: result: "
                                      '{"code":1}\n'}, ["--trace"]),
    ({"out": '{"code":3}\n', "sleep": 1.1}, ["--timeout", "1"]),
], ids=["code", "position", "position with trace", "services off with trace", "code 3 at the limit"])
def test_runs_that_keep_the_contract_pass(tmp_path, case, options):
    summary = tmp_path / "summary.md"
    run = standIn(case, "--label", "kept", *options, summary=summary)
    assert run.returncode == 0, run.stderr
    # A position is never written to the summary, only that one came.
    assert "52.52" not in summary.read_text() and "13.41" not in summary.read_text()


@pytest.mark.parametrize("case, options, complaint", [
    ({"out": '{"code":1}\n', "status": 1}, [], "exit status 1, not 0"),
    ({"out": '{"code":1}\n', "err": "warning\n"}, [], "standard error is not empty"),
    ({"out": '{"code":1}\n{"code":1}\n'}, [], "not exactly one line"),
    ({"out": '{"code":1}'}, [], "not exactly one line"),
    ({"out": ""}, [], "not exactly one line"),
    ({"out": '{"code":1}\r\n'}, [], "carriage return"),
    ({"out": '{"code": 1}\n'}, [], "not compact"),
    ({"out": "code 1\n"}, [], "not JSON"),
    ({"out": "[1]\n"}, [], "not a JSON object"),
    ({"out": '{"code":4}\n'}, [], "not 1, 2 or 3"),
    ({"out": '{"code":true}\n'}, [], "not 1, 2 or 3"),
    ({"out": '{"code":1,"accuracy":3}\n'}, [], "neither"),
    ({"out": '{"latitude":1,"accuracy":2,"longitude":3}\n'}, [], "neither"),
    ({"out": '{"accuracy":"65","latitude":1,"longitude":3}\n'}, [], "neither"),
    ({"out": '{"code":3}\n'}, ["--timeout", "2"], "before the limit"),
    ({"out": '{"code":1}\n', "sleep": 2}, ["--timeout", "1", "--slack", "0.5"], "took"),
    ({"out": '{"code":1}\n', "trace": "pemberix-locate 1 ms: time limit 1 s\n"}, ["--trace"],
     "does not name the services check"),
    ({"out": POSITION, "trace": SERVICES_ON}, ["--trace"], "names no authorisation status"),
    ({"out": POSITION, "trace": GOOD_TRACE + "pemberix-locate 1 ms: at 52.52437\n"}, ["--trace"],
     "carries the position's digits 52.52437"),
    ({"out": '{"code":1}\n', "trace": "Segmentation fault\n"}, ["--trace"], "more than the trace"),
    ({"out": '{"code":2}\n', "trace": SERVICES_ON + STATUS}, ["--trace"],
     'does not name the result {"code":2}'),
], ids=lambda value: value if isinstance(value, str) else None)
def test_each_broken_promise_fails_and_says_which(tmp_path, case, options, complaint):
    summary = tmp_path / "summary.md"
    run = standIn(case, "--label", "broken", *options, summary=summary)
    assert run.returncode == 1, run.stdout
    assert complaint in run.stderr, run.stderr
    assert summary.read_text().startswith("- **broken**: FAILED: ")

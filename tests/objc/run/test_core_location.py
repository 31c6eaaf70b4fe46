"""The tool with its macOS backend, built on Linux against GNUstep's Foundation, as a black box
against the scripted CoreLocation (tests/objc/stand_ins): the services check, the person's
permission, fixes and errors. Each case is judged by the line the tool prints and by the record
of what it asked CoreLocation, in which order and on which thread."""

import pytest

from core_location_tool import SLICE, runTool

REFUSED, FAILED, TIMED_OUT = '{"code":1}', '{"code":2}', '{"code":3}'

# Fixes as the script gives them, [latitude, longitude, accuracy], and the line each one makes.
BERLIN = [52.52, 13.405, 3542.5]
SYDNEY = [-33.8688, 151.2093, 1200]
QUITO = [-0.1807, -78.4678, 65.25]
LINES = {
    str(BERLIN): '{"accuracy":3542.5,"latitude":52.52,"longitude":13.405}',
    str(SYDNEY): '{"accuracy":1200,"latitude":-33.8688,"longitude":151.2093}',
    str(QUITO): '{"accuracy":65.25,"latitude":-0.1807,"longitude":-78.4678}',
}

SERVICES = "+[CLLocationManager locationServicesEnabled]"
MADE = "-[CLLocationManager init]"
ASKED = "-[CLLocationManager requestWhenInUseAuthorization]"
STARTED = "-[CLLocationManager startUpdatingLocation]"
THREE_KILOMETRES = "-[CLLocationManager setDesiredAccuracy:] 3000"


def fixes(*fixList, after=0.05):
    return {"after": after, "fixes": list(fixList)}


def status(value, after=0.05):
    return {"after": after, "status": value}


def error(code, after=0.05):
    return {"after": after, "error": code}


def checkEveryRun(record):
    """What the record of every run must show, whatever its case."""
    text = record.text
    assert "script:" not in text, text
    # Location Services asked about once, away from the main thread, which stays free to give up.
    services = record.matching(SERVICES)
    assert len(services) >= 1 and services[0][2] == SERVICES, text
    assert record.count(SERVICES) - record.count(SERVICES + " ") == 1, text
    assert services[0][1] != "main", text
    # Everything else, calls and callbacks alike, on the main thread.
    for _, thread, event in record.events:
        if event.startswith(("-[CL", "+[CLLocationManager authorizationStatus]", "callback")):
            assert thread == "main", (event, text)
    # A manager only once Location Services are known to be on.
    if record.count(MADE):
        assert record.count(SERVICES + " answers YES") == 1, text
        assert record.when(SERVICES + " answers YES") < record.when(MADE), text
    # The question put at most once, and three kilometres asked for before updates start (which
    # asking also does).
    assert record.count(ASKED) <= 1, text
    for first in (ASKED, STARTED):
        if record.count(first):
            assert record.count(THREE_KILOMETRES) >= 1, text
            assert record.when(THREE_KILOMETRES) < record.when(first), text
    # The deprecated class method is not asked.
    assert record.count("+[CLLocationManager authorizationStatus]") == 0, text


# case: the script, the line, and whether the tool made a manager, asked the person, and started
# updates. Every case runs with a limit of 2 s and ends well before it.
CASES = [
    # The services check.
    ("services_off", {"services": False, "status": 3, "updates": [fixes(BERLIN)]},
     REFUSED, False, False, False),
    # An answer after almost five slices: the wait goes on, and its time does not count against
    # the limit, which the check, the person's answer and the fix together exceed.
    ("services_slow",
     {"servicesSeconds": 1.2, "status": 0, "answer": [status(3, after=0.5)],
      "updates": [fixes(BERLIN, after=1)]},
     LINES[str(BERLIN)], True, True, True),
    # Permission.
    ("granted", {"status": 3, "updates": [fixes(BERLIN)]}, LINES[str(BERLIN)], True, False, True),
    # macOS reports a grant as "always"; any other status that is not a refusal counts as one too.
    ("granted_when_in_use", {"status": 4, "updates": [fixes(BERLIN)]},
     LINES[str(BERLIN)], True, False, True),
    ("restricted", {"status": 1, "updates": [fixes(BERLIN)]}, REFUSED, True, False, False),
    ("denied", {"status": 2, "updates": [fixes(BERLIN)]}, REFUSED, True, False, False),
    ("asked_then_granted",
     {"status": 0, "answer": [status(3, after=0.3)], "updates": [fixes(BERLIN, after=0.5)]},
     LINES[str(BERLIN)], True, True, True),
    # The status callback comes again and again while the person decides: asked once.
    ("asked_while_undecided_then_granted",
     {"status": 0, "answer": [status(0), status(0), status(0), status(3)],
      "updates": [fixes(BERLIN, after=0.5)]},
     LINES[str(BERLIN)], True, True, True),
    ("asked_then_denied", {"status": 0, "answer": [status(2, after=0.3)]},
     REFUSED, True, True, True),
    ("asked_while_undecided_then_denied",
     {"status": 0, "answer": [status(0), status(0), status(2)]}, REFUSED, True, True, True),
    # A fix needs no answer first.
    ("fix_while_asked", {"status": 0, "updates": [fixes(BERLIN, after=0.2)]},
     LINES[str(BERLIN)], True, True, True),
    ("revoked_while_updating",
     {"status": 3, "updates": [status(2, after=0.2), fixes(BERLIN, after=0.3)]},
     REFUSED, True, False, True),
    # Fixes and errors.
    ("three_fixes", {"status": 3, "updates": [fixes(BERLIN, SYDNEY, QUITO)]},
     LINES[str(QUITO)], True, False, True),
    ("empty_list_then_a_fix", {"status": 3, "updates": [fixes(), fixes(SYDNEY, after=0.6)]},
     LINES[str(SYDNEY)], True, False, True),
    ("error_denied", {"status": 3, "updates": [error(1)]}, REFUSED, True, False, True),
    ("error_location_unknown", {"status": 3, "updates": [error(0)]}, FAILED, True, False, True),
    ("error_network", {"status": 3, "updates": [error(2)]}, FAILED, True, False, True),
    ("error_unknown_code", {"status": 3, "updates": [error(1000)]}, FAILED, True, False, True),
    # CoreLocation marks an invalid fix with a negative accuracy: not a position.
    ("negative_accuracy", {"status": 3, "updates": [fixes([52.52, 13.405, -1])]},
     FAILED, True, False, True),
]


@pytest.mark.parametrize("case,script,line,made,asked,started", CASES,
                         ids=[case[0] for case in CASES])
def testCase(tmp_path, case, script, line, made, asked, started):
    run = runTool(str(tmp_path), script, timeout=2)
    record = run.record
    assert run.line == line, record.text
    checkEveryRun(record)
    assert record.count(MADE) == (1 if made else 0), record.text
    assert record.count(ASKED) == (1 if asked else 0), record.text
    assert (record.count(STARTED) > 0) == started, record.text
    if asked or started:
        # The run waited: one authorization callback came after the delegate was set, and the
        # tool heard it.
        assert record.count("callback locationManagerDidChangeAuthorization:") >= 1, record.text
        assert "which the delegate lacks" not in record.text
        assert "with no delegate" not in record.text


def testServicesOffEndsTheRunAtOnce(tmp_path):
    """The answer comes back to the main thread as an input source of its run loop, so the slice
    it lands in returns at once, not at the slice's end."""
    run = runTool(str(tmp_path), {"services": False, "servicesSeconds": 0.1}, timeout=5)
    assert run.line == REFUSED
    waited = run.lineAt - run.record.when(SERVICES + " answers NO")
    assert waited < SLICE / 2, run.record.text


# The cases that end with code 3, each with the record's event that the limit counts from: the
# last call the tool made before it began to wait (the first of its kind in the record).
AT_THE_LIMIT = [
    # The check never answers; the limit counts from before it.
    ("services_never_answer", {"services": None, "status": 3, "updates": [fixes(BERLIN)]},
     "dispatch_async", False),
    ("nobody_answers", {"status": 0}, STARTED, True),
    ("granted_no_fix", {"status": 3}, STARTED, True),
    # Empty lists only: the run waits on each time.
    ("empty_lists", {"status": 3, "updates": [fixes(), fixes(after=0.4)]}, STARTED, True),
    # Still undecided, again and again.
    ("undecided_again_and_again",
     {"status": 0, "answer": [status(0, after=0.2), status(0, after=0.2), status(0, after=0.2)]},
     STARTED, True),
]


@pytest.mark.parametrize("case,script,waitsFrom,made", AT_THE_LIMIT,
                         ids=[case[0] for case in AT_THE_LIMIT])
def testCodeThreeAtTheLimit(tmp_path, case, script, waitsFrom, made):
    """Code 3 no earlier than the limit, and at most a slice after it (with a little more for the
    line to come through the pipe)."""
    limit = 1
    run = runTool(str(tmp_path), script, timeout=limit)
    record = run.record
    assert run.line == TIMED_OUT, record.text
    checkEveryRun(record)
    assert record.count(MADE) == (1 if made else 0), record.text
    waited = run.lineAt - record.when(waitsFrom)
    assert limit <= waited <= limit + SLICE + 0.15, (waited, record.text)

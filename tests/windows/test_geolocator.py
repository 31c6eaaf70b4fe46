"""The Windows executable under Wine against the scripted Geolocator (test_geolocator/), which
the tests' prefix has in place of the system's: each case of the script, the tool's one line for
it, and what the tool asked of the Geolocator on the way."""

import os
import re
import subprocess

import pytest

from wine_tool import runTool, windowsConfig, windowsPath

FIRST_FIX = '{"accuracy":2500,"latitude":48.8566,"longitude":2.3522}'
SECOND_FIX = '{"accuracy":1200,"latitude":-33.8688,"longitude":151.2093}'
REFUSED, FAILED, TIMED_OUT = '{"code":1}', '{"code":2}', '{"code":3}'


class Record:
    """What the scripted Geolocator wrote down during one run: (milliseconds, event) pairs."""

    def __init__(self, path):
        self.text = ""
        if os.path.exists(path):
            with open(path) as file:
                self.text = file.read()
        self.events = []
        for line in self.text.splitlines():
            milliseconds, event = line.split(" ", 1)
            self.events.append((float(milliseconds), event))

    def count(self, event):
        return sum(1 for _, each in self.events if each == event)

    def when(self, event):
        """The time of the first `event`, in milliseconds since the Geolocator was loaded."""
        return next(at for at, each in self.events if each == event)

    def matching(self, pattern):
        return [each for _, each in self.events if re.search(pattern, each)]


def run(tmp_path, case, timeout=10):
    config = windowsConfig()
    recordPath = str(tmp_path / "record")
    env = dict(os.environ, PEMBERIX_TEST_GEOLOCATOR_CASE=case,
               PEMBERIX_TEST_GEOLOCATOR_RECORD=windowsPath(recordPath))
    env.pop("PEMBERIX_LOCATE_DEBUG", None)
    argv = [config["wine_run"], config["wine_prefix"], config["binary"]]
    result = runTool(argv, timeout, env, lambda: "record:\n" + Record(recordPath).text)
    return result, Record(recordPath)


# case, the line, whether the tool gets as far as asking for permission, and for a position
CASES = [
    ("allowed", FIRST_FIX, True, True),
    ("another_thread", FIRST_FIX, True, True),
    # The handlers called from the multithreaded apartment: they are free-threaded.
    ("another_apartment", FIRST_FIX, True, True),
    # The accuracy boxed by Windows.Foundation.PropertyValue, where it can be made.
    ("property_value", FIRST_FIX, True, True),
    # Disabled before anyone was asked is not "off": the question is put, and answered yes.
    ("first_run", FIRST_FIX, True, True),
    # Not a refusal: the position request answers for the person (unspecified_then_refused).
    ("unspecified", FIRST_FIX, True, True),
    ("denied", REFUSED, True, False),
    # Switched off: the question is put, and Windows answers Denied at once.
    ("switched_off", REFUSED, True, False),
    ("access_refused", REFUSED, True, False),
    ("access_refused_at_once", REFUSED, True, False),
    ("unspecified_then_refused", REFUSED, True, True),
    ("position_refused", REFUSED, True, True),
    ("position_refused_at_once", REFUSED, True, True),
    ("switched_off_while_waiting", REFUSED, True, True),
    ("not_available_while_waiting", REFUSED, True, True),
    # The request fails, or is canceled, before the status change reaches the tool.
    ("switched_off_while_pending", REFUSED, True, True),
    ("canceled_when_not_available", REFUSED, True, True),
    # Found before anything is asked: no location on this Windows.
    ("not_available", REFUSED, False, False),
    ("no_geolocator", REFUSED, False, False),
    # A Geolocator that cannot be made is broken, not switched off.
    ("activation_fails", FAILED, False, False),
    ("not_a_geolocator", FAILED, False, False),
    # Wine 10's Geolocator: no statics, so nobody to ask for permission.
    ("no_statics", FAILED, False, False),
    ("access_error", FAILED, True, False),
    ("position_error", FAILED, True, True),
    ("position_canceled", FAILED, True, True),
]

POSITION_REQUEST = r"^GetGeopositionAsyncWithAgeAndTimeout ([0-9]+) ([0-9]+)$"


@pytest.mark.parametrize("case,line,asksPermission,asksPosition", CASES,
                         ids=[case[0] for case in CASES])
def testCase(tmp_path, case, line, asksPermission, asksPosition):
    result, record = run(tmp_path, case)
    assert result.line == line, record.text
    # Permission is asked for at most once, and a position only once it is given.
    assert record.count("RequestAccessAsync") == (1 if asksPermission else 0), record.text
    # With a time-out of the tool's own: Windows' default one gives up after a minute.
    assert len(record.matching(POSITION_REQUEST)) == (1 if asksPosition else 0), record.text
    assert record.count("GetGeopositionAsync") == 0, record.text
    if asksPosition:
        # Three kilometres, asked for before the position; boxed by PropertyValue where it can
        # be made, and otherwise by hand, as in Wine 8, which has none.
        boxed = "by PropertyValue" if case == "property_value" else "by hand"
        assert record.matching("^DesiredAccuracy") == [
            "DesiredAccuracyInMeters set to 3000",
            "DesiredAccuracyInMeters boxed %s, references: 1" % boxed], record.text
        assert record.matching("PropertyValue[.]") == (
            ["PropertyValue.CreateUInt32 3000"] if case == "property_value" else []), record.text
        assert record.when("DesiredAccuracyInMeters set to 3000") <= \
            record.when(record.matching(POSITION_REQUEST)[0]), record.text
    # Every object the tool hands over (handlers, the accuracy's box) carries one reference of
    # the tool's, which it then drops: the object goes when its last holder lets it go.
    handedOver = record.matching(r"references: [0-9]+$")
    assert all(each.endswith("references: 1") for each in handedOver), record.text
    assert len(handedOver) >= (3 if asksPosition else 1 if asksPermission else 0) or \
        case.endswith("_at_once"), record.text
    # Latitude and longitude come from the coordinate's point, not its deprecated properties.
    assert record.matching("deprecated") == [], record.text
    assert "no case named" not in record.text


def testTwoFixesAtOnce(tmp_path):
    """Two fixes whose handlers run at the same moment on two threads: one line, of either."""
    result, record = run(tmp_path, "two_fixes")
    assert result.line in (FIRST_FIX, SECOND_FIX), record.text
    assert record.count("RequestAccessAsync") == 1


@pytest.mark.parametrize("case", ["no_fix", "never_answered", "windows_gives_up",
                                  "gives_up_early_aborted"])
def testNothingInTimeEndsAtTheLimit(tmp_path, case):
    """No fix (Windows giving up at the time-out it was given, a little before it with E_ABORT
    and NoData, or long before it in connected standby), or a question nobody answers: code 3 at
    the limit, which counts from asking, and not before."""
    limit = 2
    result, record = run(tmp_path, case, timeout=limit)
    assert result.line == TIMED_OUT, record.text
    waited = record.when("process ends") - record.when("RequestAccessAsync")
    assert waited >= limit * 1000 - 20, record.text
    assert result.seconds < limit + 20
    assert record.count("RequestAccessAsync") == 1


def testWindowsGivingUpEarlyIsAskedAgainWithTheTimeLeft(tmp_path):
    """Windows gives up on each position request long before the limit, as in connected
    standby: the tool asks again while time is left, each time with a time-out two seconds
    past what is left, so that the run's own limit comes first."""
    limit = 3
    result, record = run(tmp_path, "windows_gives_up", timeout=limit)
    assert result.line == TIMED_OUT, record.text
    requests = [(at, re.match(POSITION_REQUEST, event)) for at, event in record.events
                if re.match(POSITION_REQUEST, event)]
    assert len(requests) >= 3, record.text
    asked = record.when("RequestAccessAsync")
    for at, request in requests:
        # Milliseconds; Windows' time spans are in 100 ns.
        given = int(request.group(2)) / 10000
        # What was left when the Geolocator saw the request, which is a little after the tool
        # worked it out, or longer on a busy machine: a second either way.
        left = limit * 1000 - (at - asked)
        assert left + 2000 - 1000 < given < left + 2000 + 1000, (at, given, record.text)


@pytest.mark.parametrize("case,line,says", [
    # Wine 8 has no PropertyValue: the trace says so, and that the box is made by hand.
    ("allowed", FIRST_FIX, ["asking Windows for permission",
                            "getting PropertyValue's statics (IPropertyValueStatics) failed: "
                            "HRESULT 0x80040154", "boxing the accuracy by hand instead",
                            "GetGeopositionAsync", "result: a position"]),
    ("property_value", FIRST_FIX, ["setting DesiredAccuracyInMeters to 3000",
                                   "GetGeopositionAsync", "result: a position"]),
    # E_FAIL, as the Geolocator's answer carries it.
    ("position_error", FAILED, ["GetGeopositionAsync finished with status 3, HRESULT 0x80004005",
                                'result: {"code":2}']),
    # A refusal at once is answered from the loop, as every answer is, not from inside start.
    ("access_refused_at_once", REFUSED, ["RequestAccessAsync failed: HRESULT 0x80070005",
                                         "waiting on the message loop", 'result: {"code":1}']),
])
def testTraceNamesEachStepNeverThePosition(tmp_path, case, line, says):
    """With the trace on, standard error tells each step, in order, and the failing HRESULT; the
    position goes to standard output only."""
    config = windowsConfig()
    env = dict(os.environ, PEMBERIX_TEST_GEOLOCATOR_CASE=case, PEMBERIX_LOCATE_DEBUG="1",
               PEMBERIX_TEST_GEOLOCATOR_RECORD=windowsPath(str(tmp_path / "record")))
    process = subprocess.run(
        [config["wine_run"], config["wine_prefix"], config["binary"], "--timeout", "10"],
        stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=70)
    trace = process.stderr.decode()
    assert process.returncode == 0, trace
    assert process.stdout == (line + "\n").encode(), (process.stdout, trace)
    lines = trace.splitlines()
    assert lines and all(re.match(r"pemberix-locate +[0-9]+\.[0-9] ms: ", each) for each in lines), \
        trace
    at = 0
    for text in says:
        found = trace.find(text, at)
        assert found >= 0, (text, trace[at:])
        at = found + len(text)
    for value in (48.8566, 2.3522):
        # The coordinates as printed, and rounded as a person might write them. (The trace's
        # times have one decimal, so they cannot pass for these.)
        for text in {repr(value), "%.2f" % value}:
            assert text not in trace, (text, trace)

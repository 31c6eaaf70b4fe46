"""The integrator's example caller for Windows (docs/examples/windows_caller.cpp) under Wine, beside
the Windows executable as Pemberix.exe would be, with the scripted Geolocator (test_geolocator/)
answering as each case needs: what it tells the person for a position and for each code, when
the tool is not beside it, and when its own bound ends a run that the tool would have gone on
with; and that it leaves no tool of its run behind."""

import os
import shutil
import subprocess
import time

import pytest

from callers import FAILED, REFUSED, TIMED_OUT, markedEnvironment, toldLine
from wine_tool import windowsConfig


def runCaller(caller, limit, bound=None, case="allowed"):
    """What the caller at `caller` tells the person when the tool's limit is `limit`, its own
    bound `bound` (its default when None) and the Geolocator's script `case`; and how long it
    took, in seconds, Wine's start included."""
    config = windowsConfig()
    env = markedEnvironment(dict(os.environ, PEMBERIX_TEST_GEOLOCATOR_CASE=case))
    argv = [config["wine_run"], config["wine_prefix"], caller, str(limit)]
    began = time.monotonic()
    process = subprocess.run(argv + ([] if bound is None else [str(bound)]),
                             stdin=subprocess.DEVNULL, capture_output=True, env=env,
                             timeout=2 * limit + 60)
    seconds = time.monotonic() - began
    # A line of the caller's own, as the C runtime writes text on Windows.
    text = toldLine(env, process.returncode, process.stdout, process.stderr, ending=b"\r\n")
    return text, seconds


# The Geolocator's script, the tool's limit, the caller's bound (None: the caller's own, twice
# the limit and 5 s more), what the caller tells the person, and the least and most seconds it
# takes, Wine's start included.
CASES = [
    ("a position", "allowed", 10, None,
     "Location sent to the bot: 48.85660, 2.35220 (within 2500 m)", 0, 30),
    ("refused", "denied", 10, None, REFUSED, 0, 30),
    ("an error", "position_error", 10, None, FAILED, 0, 30),
    ("nothing in time", "no_fix", 2, None, TIMED_OUT, 2, 2 + 20),
    ("ended at the bound", "never_answered", 30, 2, FAILED, 2, 2 + 20),
]


@pytest.mark.parametrize("case,limit,bound,told,least,most", [each[1:] for each in CASES],
                         ids=[each[0] for each in CASES])
def testBesideTheTool(case, limit, bound, told, least, most):
    text, seconds = runCaller(windowsConfig()["windows_caller"], limit, bound, case)
    assert text == told
    assert least <= seconds < most, (text, seconds)


def testWithoutTheTool(tmp_path):
    caller = shutil.copy(windowsConfig()["windows_caller"], tmp_path)
    text, _ = runCaller(caller, 10)
    assert text == FAILED

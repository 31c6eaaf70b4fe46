#!/usr/bin/env python3
"""Starts pemberix-locate as an application written in Python would, on Linux, macOS or
Windows: with subprocess, no shell, standard output on a pipe, and a bound of the application's
own on the wait, past which subprocess kills the tool. Prints what the application would tell
the person.

Usage: python_caller.py [TOOL [LIMIT [BOUND]]]
  TOOL   the tool's full path (the Debian package's, unless given)
  LIMIT  the tool's --timeout, in seconds (30 unless given)
  BOUND  how long to wait for it, in seconds (twice LIMIT and 5 more, unless given)
"""

import json
import math
import subprocess
import sys
from collections import namedtuple

Position = namedtuple("Position", "latitude longitude accuracy")
REFUSED, FAILED, TIMED_OUT = 1, 2, 3


def locate(tool, limit, bound):
    """A Position, or the code 1, 2 or 3."""
    try:
        run = subprocess.run([tool, "--timeout", str(limit)], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=bound,
                             # On Windows, no console window for the tool (0 elsewhere).
                             creationflags=getattr(subprocess, "CREATE_NO_WINDOW", 0))
    except OSError:
        return FAILED  # missing, or not executable
    except subprocess.TimeoutExpired:
        return FAILED  # past the bound: subprocess has killed the tool and waited for it
    # The exit status carries nothing: a whole line stands, whatever it is.
    return readOutcome(run.stdout)


def number(line, key, low, high):
    """The number under `key` in `line`, when it is one within low…high; else None."""
    value = line.get(key)
    if type(value) not in (int, float) or not math.isfinite(value) or not low <= value <= high:
        return None
    return value


def readOutcome(output):
    """The first line of `output`. Anything but one whole line of one of the two shapes is code
    2: no line feed (the tool crashed or was killed), no JSON, a key missing or added, another
    code, a number out of its range."""
    line, newline, _ = output.partition(b"\n")
    if not newline:
        return FAILED
    try:
        line = json.loads(line)
    except ValueError:
        return FAILED
    if not isinstance(line, dict):
        return FAILED
    if line.keys() == {"code"}:
        # type(), not isinstance(): JSON's true is not the code 1.
        return line["code"] if type(line["code"]) is int and line["code"] in (1, 2, 3) else FAILED
    position = Position(number(line, "latitude", -90, 90), number(line, "longitude", -180, 180),
                        number(line, "accuracy", 0, math.inf))
    if len(line) != 3 or None in position:
        return FAILED
    return position


def tell(outcome):
    """What the application tells the person (its settings pages are in docs/integrating.md)."""
    if isinstance(outcome, Position):
        return "Location sent to the bot: %.5f, %.5f (within %.0f m)" % outcome
    if outcome == REFUSED:
        return ("Location is off, or not allowed for Pemberix: switch it on in the system's "
                "location settings.")
    if outcome == TIMED_OUT:
        return ("No location was found in time. If the system asked you about location, answer "
                "it, then try again.")
    return "Your location could not be read this time. Please try again later."


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else "/usr/libexec/pemberix/pemberix-locate"
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    bound = int(sys.argv[3]) if len(sys.argv) > 3 else 2 * limit + 5
    print(tell(locate(tool, limit, bound)))


if __name__ == "__main__":
    main()

"""What the tests of the integrator's example callers (docs/examples) share: what every caller
tells the person, the same words in every language, and the check that a run leaves no tool
behind."""

import os
import re
import signal
import uuid

POSITION = re.compile(r"Location sent to the bot: (-?[0-9.]+), (-?[0-9.]+) \(within ([0-9]+) m\)")
REFUSED = ("Location is off, or not allowed for Pemberix: switch it on in the system's location "
           "settings.")
FAILED = "Your location could not be read this time. Please try again later."
TIMED_OUT = ("No location was found in time. If the system asked you about location, answer it, "
             "then try again.")

# The variable that marks the processes of one run: whatever a caller starts inherits it.
MARK = "PEMBERIX_TEST_RUN"


def killLeftTools(mark):
    """Kills the tools still running whose environment carries MARK=`mark`, which a caller should
    have ended, and returns their process ids: under Wine too, each Windows process is one of
    the machine's, and takes its environment along."""
    entry = ("%s=%s" % (MARK, mark)).encode()
    left = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as file:
                environment = file.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as file:
                command = file.read()
        except OSError:
            continue
        if entry in environment and b"pemberix-locate" in command:
            left.append(int(pid))
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass
    return left


def markedEnvironment(base):
    """`base` for one caller's run: without the tool's trace, which would write to standard
    error, and with MARK set to a value of this run's own."""
    environment = dict(base)
    environment.pop("PEMBERIX_LOCATE_DEBUG", None)
    environment[MARK] = str(uuid.uuid4())
    return environment


def toldLine(environment, returncode, out, err, ending=b"\n"):
    """The one line a caller run with `environment` wrote, ended by `ending`, once it has exited
    with 0, written nothing to standard error and left no tool of its run behind (any it left is
    killed)."""
    left = killLeftTools(environment[MARK])
    details = "stdout %r, stderr %r, left running: %s" % (out, err, left)
    assert returncode == 0 and err == b"" and not left, details
    assert out.endswith(ending) and out.count(b"\n") == 1, details
    return out[:-len(ending)].decode()

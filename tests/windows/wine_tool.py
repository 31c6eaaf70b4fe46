"""Runs the Windows executable under Wine for the Windows tests, and holds every run to the
tool's output contract: exit status 0, nothing on standard error, exactly one line on standard
output, ending in a line feed alone."""

import json
import subprocess
import time

from build_config import buildFile


def windowsConfig():
    """What the build wrote about its Windows tests (tests/windows/CMakeLists.txt)."""
    return buildFile("windows_test_config.json", "windows-tests")


def windowsPath(path):
    """`path` as a Windows program in Wine names it: Wine's drive Z: is the machine's root."""
    return "Z:" + path.replace("/", "\\")


class Run:
    """One finished run of the tool: its line, parsed, and how long it took, in seconds."""

    def __init__(self, line, seconds):
        self.line = line
        self.record = json.loads(line)
        self.seconds = seconds


def runTool(argv, timeout, env, context=lambda: ""):
    """Runs `argv` (a Wine and the tool) with `--timeout timeout` and the environment `env` to
    its end, and checks the contract; `context()` tells more when a check fails."""
    began = time.monotonic()
    process = subprocess.run(argv + ["--timeout", str(timeout)], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                             timeout=timeout + 60)
    seconds = time.monotonic() - began
    out, err = process.stdout, process.stderr
    details = "stdout %r, stderr %r\n%s" % (out, err, context())
    assert process.returncode == 0, details
    assert err == b"", details
    assert out.count(b"\n") == 1 and out.endswith(b"\n"), details
    assert b"\r" not in out, details
    return Run(out[:-1].decode(), seconds)

"""The Windows executable against Wine 10's own Geolocator, from the Debian 13 root that
`debian_root debian13-wine` builds: a Geolocator written apart from the tool's declarations, whose
traces (WINEDEBUG=+geolocator) name each method a call lands on and each interface asked for by
its IID, so they check the tool's declarations independently. Wine 10 has no statics
(IGeolocatorStatics), so the tool cannot ask for permission there and must end with a clear
code, not a crash. And the tool against the scripted Geolocator (test_geolocator/) in Wine 10,
which has Windows.Foundation.PropertyValue, as Wine 8 has not: the accuracy goes in its box."""

import os
import re
import shutil
import subprocess
import tempfile

import pytest

from wine_tool import runTool, windowsConfig, windowsPath

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM = os.path.join(os.path.dirname(HERE), "system")
WINE = "wine"


def wine10Root():
    """The path of the built root; fails the test when it has not been built."""
    check = subprocess.run([os.path.join(SYSTEM, "debian_root"), "--check", "debian13-wine",
                            windowsConfig()["wine10_cache"]],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check.returncode != 0:
        pytest.fail(check.stderr.strip(), pytrace=False)
    return check.stdout.strip()


@pytest.fixture
def inWine10(tmp_path):
    """A command prefix that runs a program in the root, in a private mount namespace (in_root,
    which shows the machine's temporary directory, where tmp_path is, at the same path), with a
    Wine prefix made in tmp_path and the executable copied there. Wine's server is started first
    and apart, with nothing of the tests attached, so that no reader of a run's output waits for
    it to go; it is ended afterwards."""
    if os.geteuid() != 0:
        pytest.skip("running Wine 10 in its root needs root")
    root = wine10Root()
    shutil.copy(windowsConfig()["binary"], tmp_path / "pemberix-locate.exe")
    shutil.copy(windowsConfig()["test_geolocator"], tmp_path / "test_geolocator.dll")
    # Without a runtime directory Wine's loader complains on standard error.
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    # Wine's server needs the prefix's directory; wineboot fills it.
    (tmp_path / "prefix").mkdir()
    prefix = ["/usr/bin/unshare", "--mount", "--propagation", "private",
              os.path.join(SYSTEM, "in_root"), root, tempfile.gettempdir(),
              "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=%s" % tmp_path,
              "WINEPREFIX=%s" % (tmp_path / "prefix"), "XDG_RUNTIME_DIR=%s" % runtime,
              "WINEDEBUG=-all"]
    quietly = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(prefix + ["wineserver", "-p"], check=True, **quietly)
    try:
        subprocess.run(prefix + ["wineboot", "-i"], check=True, timeout=300, **quietly)
        yield prefix
    finally:
        subprocess.run(prefix + ["wineserver", "-k"], **quietly)


# What Wine 10 traces for each call the tool makes before it finds no statics, in order: the
# class activated, the instance asked for IGeolocator by its IID, LocationStatus read through the
# slot the declarations give it, and the factory asked for IGeolocatorStatics by its IID.
EXPECTED_TRACES = [
    r"trace:geolocator:factory_ActivateInstance ",
    r"trace:geolocator:geolocator_QueryInterface .*iid \{a9c3bf62-4524-4989-8aa9-de019d2e551f\}",
    r"fixme:geolocator:geolocator_LocationStatus ",
    r"fixme:geolocator:factory_QueryInterface \{9a8e7571-2df5-4591-9f87-eb5fd894e9b7\} not "
    r"implemented",
]


def testWine10Geolocator(inWine10, tmp_path):
    exe = str(tmp_path / "pemberix-locate.exe")
    # The contract, with Wine's own messages off: one clear line.
    run = runTool(inWine10 + [WINE, exe], 10, None)
    assert run.line == '{"code":2}'
    # Again with Wine's traces of its Geolocator, and the tool's own, into a file.
    tracePath = tmp_path / "trace"
    with open(tracePath, "w") as trace:
        traced = subprocess.run(inWine10 + ["WINEDEBUG=+geolocator", "PEMBERIX_LOCATE_DEBUG=1",
                                            WINE, exe, "--timeout", "10"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=trace,
                                timeout=70)
    text = tracePath.read_text()
    assert traced.stdout == b'{"code":2}\n', text
    lines = text.splitlines()
    at = 0
    for pattern in EXPECTED_TRACES:
        found = next((i for i in range(at, len(lines)) if re.search(pattern, lines[i])), None)
        assert found is not None, "no %r after line %d of the trace:\n%s" % (pattern, at, text)
        at = found + 1
    # The tool's trace says why, with the HRESULT Wine gave.
    assert re.search(r"IGeolocatorStatics.*0x80004002", text), text


def testAccuracyBoxWhereWine10sPropertyValueFallsShort(inWine10, tmp_path):
    """Against the scripted Geolocator, with Wine 10's own PropertyValue: the tool asks it for a
    box through CreateUInt32 (Wine's trace names the call and its value), and as Wine's box has
    no IReference<UInt32> it says so and boxes the accuracy by hand, with one reference."""
    key = ("HKLM\\Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\"
           "Windows.Devices.Geolocation.Geolocator")
    subprocess.run(inWine10 + [WINE, "reg", "add", key, "/v", "DllPath", "/d",
                               windowsPath(str(tmp_path / "test_geolocator.dll")), "/f"],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    recordPath = tmp_path / "record"
    traced = subprocess.run(inWine10 + ["PEMBERIX_TEST_GEOLOCATOR_CASE=allowed",
                                        "PEMBERIX_TEST_GEOLOCATOR_RECORD=" +
                                        windowsPath(str(recordPath)),
                                        "PEMBERIX_LOCATE_DEBUG=1", "WINEDEBUG=+wintypes",
                                        WINE, str(tmp_path / "pemberix-locate.exe"),
                                        "--timeout", "10"],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=70)
    record = recordPath.read_text() if recordPath.exists() else ""
    trace = traced.stderr.decode(errors="replace")
    assert traced.stdout == b'{"accuracy":2500,"latitude":48.8566,"longitude":2.3522}\n', \
        (traced.stdout, trace, record)
    assert re.search(r"property_value_statics_CreateUInt32 .*value 3000,", trace), trace
    assert "the boxed accuracy's IReference<UInt32> failed: HRESULT 0x80004002" in trace, trace
    assert "DesiredAccuracyInMeters set to 3000\n" in record, record
    assert "DesiredAccuracyInMeters boxed by hand, references: 1\n" in record, record

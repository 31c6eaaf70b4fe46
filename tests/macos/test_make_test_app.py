#!/usr/bin/python3
"""scripts/ci/make_test_app, the minimal app bundle the hosted macOS job runs the tool in, made
here from this build's tool and generated files. macOS's codesign is not here: a stand-in on
PATH records each call instead of signing, so the order and form of the signing are what is
checked, not the signatures."""

import os
import plistlib
import shutil
import stat
import subprocess
import tempfile
import unittest

from build_config import REPOSITORY, config
from expected_identity import expectedRecord

SCRIPT = os.path.join(REPOSITORY, "scripts", "ci", "make_test_app")

# Records its arguments, one call a line, each argument NUL-terminated.
CODESIGN_STAND_IN = """#!/bin/sh
for argument in "$@"; do printf '%s\\0' "$argument"; done >>"$CODESIGN_CALLS"
echo >>"$CODESIGN_CALLS"
"""


def makeApp(build, app, work):
    """Runs the script with the codesign stand-in first on PATH; returns the run and the
    codesign calls, each a list of arguments."""
    stubs = os.path.join(work, "bin")
    os.makedirs(stubs, exist_ok=True)
    codesign = os.path.join(stubs, "codesign")
    with open(codesign, "w") as file:
        file.write(CODESIGN_STAND_IN)
    os.chmod(codesign, 0o755)
    calls = os.path.join(work, "codesign_calls")
    open(calls, "w").close()
    environment = dict(os.environ, PATH=stubs + os.pathsep + os.environ["PATH"],
                       CODESIGN_CALLS=calls)
    run = subprocess.run([SCRIPT, build, app], capture_output=True, text=True, env=environment)
    with open(calls, "rb") as file:
        recorded = [[argument.decode() for argument in line.split(b"\0")[:-1]]
                    for line in file.read().split(b"\n")[:-1]]
    return run, recorded


def option(call, name):
    return call[call.index(name) + 1]


class MakeTestAppTest(unittest.TestCase):
    def test_bundle_carries_the_tool_and_its_identity_and_is_signed_tool_first(self):
        with tempfile.TemporaryDirectory() as work:
            app = os.path.join(work, "Pemberix Locate Test.app")
            run, calls = makeApp(config.build_dir, app, work)
            self.assertEqual(run.returncode, 0, run.stderr)
            tool = os.path.join(app, "Contents", "MacOS", "pemberix-locate")
            with open(tool, "rb") as copy, open(config.binary, "rb") as built:
                self.assertEqual(copy.read(), built.read())
            self.assertTrue(os.stat(tool).st_mode & stat.S_IXUSR)
            with open(os.path.join(app, "Contents", "Info.plist"), "rb") as file:
                info = plistlib.load(file, fmt=plistlib.FMT_XML)

        self.assertEqual(info, {**expectedRecord(config.version),
                                "CFBundleExecutable": "pemberix-locate",
                                "CFBundlePackageType": "APPL",
                                "LSUIElement": True})

        # The tool, then the bundle, then a check of the whole; never --deep, which would
        # re-sign the nested tool with the bundle's entitlements.
        self.assertEqual([call[-1] for call in calls], [tool, app, app])
        for call in calls[:2]:
            self.assertEqual(option(call, "--options"), "runtime")
            self.assertIn("--timestamp=none", call)
            self.assertEqual(option(call, "--entitlements"), config.entitlements)
            self.assertEqual(option(call, "--identifier"), info["CFBundleIdentifier"])
            self.assertEqual(option(call, "--sign"), "-")
        self.assertIn("--verify", calls[2])
        self.assertFalse([call for call in calls if "--deep" in call])

    def test_refuses_without_the_build_or_over_what_is_there(self):
        with tempfile.TemporaryDirectory() as work:
            partial = os.path.join(work, "partial")
            os.makedirs(os.path.join(partial, "generated"))
            shutil.copy(config.binary, os.path.join(partial, "pemberix-locate"))
            shutil.copy(config.info_plist, os.path.join(partial, "generated", "info.plist"))
            there = os.path.join(work, "There.app")
            os.mkdir(there)
            cases = [
                ("entitlements missing", partial, os.path.join(work, "Test.app"), "is missing"),
                ("not a bundle name", config.build_dir, os.path.join(work, "Test"), "ends in .app"),
                ("bundle there already", config.build_dir, there, "is there already"),
            ]
            for name, build, app, message in cases:
                with self.subTest(name):
                    run, calls = makeApp(build, app, work)
                    self.assertEqual(run.returncode, 1)
                    self.assertIn(message, run.stderr)
                    self.assertEqual(calls, [])
                    self.assertFalse(os.path.exists(os.path.join(app, "Contents")))


if __name__ == "__main__":
    unittest.main(verbosity=2)

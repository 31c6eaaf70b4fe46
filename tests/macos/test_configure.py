#!/usr/bin/python3
"""Configuring the project for macOS, done here for a Darwin target: the architectures, the
deployment target, the tests and the install layout a Mac gets without options, that options
given win, and installing into an app bundle."""

import json
import os
import plistlib
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from build_config import cachedValue

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def configure(build, *definitions):
    """Configures into `build` for Darwin with clang and returns each source's compile command,
    by file name. Linux has no Apple linker or tools, so CMake's compiler checks make libraries,
    the Objective-C++ check is skipped and the one Apple tool CMake looks for is stubbed."""
    clang = shutil.which("clang++")
    command = [shutil.which("cmake"), "-S", SOURCE_DIR, "-B", build,
               "-DCMAKE_SYSTEM_NAME=Darwin", "-DCMAKE_OSX_SYSROOT=/",
               f"-DCMAKE_CXX_COMPILER={clang}", f"-DCMAKE_OBJCXX_COMPILER={clang}",
               "-DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY", "-DCMAKE_OBJCXX_COMPILER_WORKS=ON",
               "-DCMAKE_INSTALL_NAME_TOOL=/bin/true", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
               *definitions]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"configuring failed:\n{run.stdout}\n{run.stderr}")
    with open(os.path.join(build, "compile_commands.json")) as file:
        return {os.path.basename(entry["file"]): entry["command"].split()
                for entry in json.load(file)}


def signingCommand(build):
    """The codesign command that follows the tool's link, split into words."""
    with open(os.path.join(build, "CMakeFiles", "pemberix-locate.dir", "build.make")) as file:
        lines = [line.strip() for line in file if re.match(r"\s*codesign ", line)]
    if len(lines) != 1:
        raise AssertionError(f"expected one codesign command, found {lines}")
    return shlex.split(lines[0])


def architectures(command):
    return [command[i + 1] for i, word in enumerate(command) if word == "-arch"]


class ConfigureTest(unittest.TestCase):
    def test_without_options_universal_for_macos_11_and_without_tests(self):
        with tempfile.TemporaryDirectory() as build:
            commands = configure(build)
            self.assertEqual(cachedValue(build, "BUILD_TESTING"), "OFF")
            # Outside an app unless one is named.
            self.assertEqual(cachedValue(build, "PEMBERIX_APP_BUNDLE"), "")
            with open(os.path.join(build, "cmake_install.cmake")) as file:
                self.assertIn('"${CMAKE_INSTALL_PREFIX}/libexec/pemberix"', file.read())
        # The shared code, the backend and the tool's entry point alike.
        for source in ("result.cpp", "core_location_manager.mm", "main.cpp"):
            self.assertEqual(architectures(commands[source]), ["x86_64", "arm64"], source)
            self.assertIn("-mmacosx-version-min=11.0", commands[source], source)
        self.assertIn("-Werror=protocol", commands["core_location_manager.mm"])

    def test_app_bundle_install_puts_the_tool_alone_into_the_bundle(self):
        with tempfile.TemporaryDirectory() as build, tempfile.TemporaryDirectory() as stage:
            configure(build, "-DPEMBERIX_APP_BUNDLE=Pemberix.app")
            # Nothing here links for macOS: a file stands in for the built tool.
            tool = os.path.join(build, "pemberix-locate")
            with open(tool, "wb") as file:
                file.write(b"the signed tool")
            os.chmod(tool, 0o755)
            run = subprocess.run([shutil.which("cmake"), "--install", build, "--prefix", stage],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, f"installing failed:\n{run.stdout}\n{run.stderr}")
            installed = sorted(os.path.relpath(os.path.join(folder, name), stage)
                               for folder, _, names in os.walk(stage) for name in names)
            # The tool alone: the desktop entry, manual page and GeoClue example are Linux's.
            self.assertEqual(installed, ["Pemberix.app/Contents/MacOS/pemberix-locate"])
            installedTool = os.path.join(stage, installed[0])
            with open(installedTool, "rb") as file:
                self.assertEqual(file.read(), b"the signed tool")
            self.assertTrue(os.access(installedTool, os.X_OK))

    def test_architectures_and_deployment_target_given_when_configuring_win(self):
        with tempfile.TemporaryDirectory() as build:
            commands = configure(build, "-DCMAKE_OSX_ARCHITECTURES=arm64",
                                 "-DCMAKE_OSX_DEPLOYMENT_TARGET=12.0")
        for source in ("result.cpp", "core_location_manager.mm"):
            self.assertEqual(architectures(commands[source]), ["arm64"], source)
            self.assertIn("-mmacosx-version-min=12.0", commands[source], source)

    def test_signed_with_the_hardened_runtime_and_the_location_entitlement_alone(self):
        identity = "Developer ID Application: Test (TEAMID)"
        with tempfile.TemporaryDirectory() as build:
            configure(build, f"-DPEMBERIX_SIGNING_IDENTITY={identity}")
            command = signingCommand(build)
            entitlementsPath = command[command.index("--entitlements") + 1]
            with open(entitlementsPath, "rb") as file:
                entitlements = plistlib.load(file)
        self.assertEqual(command[command.index("--options") + 1], "runtime")
        self.assertIn("--timestamp", command)
        self.assertEqual(command[command.index("--sign") + 1], identity)
        # Any other entitlement would loosen the hardened runtime: JIT, unsigned executable
        # memory or libraries of any signer loaded into a program that holds location access.
        self.assertEqual(entitlements, {"com.apple.security.personal-information.location": True})

    def test_ad_hoc_signature_without_a_secure_timestamp(self):
        # codesign refuses a secure timestamp without a real identity: "-" must go without one.
        with tempfile.TemporaryDirectory() as build:
            configure(build, "-DPEMBERIX_SIGNING_IDENTITY=-")
            command = signingCommand(build)
        self.assertEqual(command[command.index("--sign") + 1], "-")
        self.assertEqual(command[command.index("--options") + 1], "runtime")
        self.assertIn("--timestamp=none", command)
        self.assertNotIn("--timestamp", command)

    def test_link_leaves_no_build_path_or_time_in_the_executable(self):
        with tempfile.TemporaryDirectory() as build:
            commands = configure(build)
            with open(os.path.join(build, "CMakeFiles", "pemberix-locate.dir", "link.txt")) as file:
                link = shlex.split(file.read())
        prefix = link.index("-oso_prefix")
        self.assertEqual(link[prefix + 1:prefix + 3], ["-Xlinker", os.path.realpath(build) + "/"])
        self.assertEqual(link[link.index("env") + 1], "ZERO_AR_DATE=1")
        self.assertIn("-ffile-prefix-map=%s=." % SOURCE_DIR, commands["main.cpp"])


if __name__ == "__main__":
    unittest.main(verbosity=2)

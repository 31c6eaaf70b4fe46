#!/usr/bin/python3
"""Configuring the project for macOS, done here for a Darwin target: the architectures, the
deployment target and the tests a Mac gets without options, and that options given win."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

options = argparse.Namespace()


def configure(build, *definitions):
    """Configures into `build` for Darwin and returns the compile command of each source, by
    file name. Linux has no Apple linker or tools, so CMake's compiler checks make libraries,
    the Objective-C++ check is skipped and the one Apple tool CMake looks for is stubbed."""
    command = [options.cmake, "-S", options.source, "-B", build,
               "-DCMAKE_SYSTEM_NAME=Darwin", "-DCMAKE_OSX_SYSROOT=/",
               f"-DCMAKE_CXX_COMPILER={options.clang}", f"-DCMAKE_OBJCXX_COMPILER={options.clang}",
               "-DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY", "-DCMAKE_OBJCXX_COMPILER_WORKS=ON",
               "-DCMAKE_INSTALL_NAME_TOOL=/bin/true", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
               *definitions]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"configuring failed:\n{run.stdout}\n{run.stderr}")
    with open(os.path.join(build, "compile_commands.json")) as file:
        return {os.path.basename(entry["file"]): entry["command"].split()
                for entry in json.load(file)}


def cachedValue(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as file:
        for line in file:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def architectures(command):
    return [command[i + 1] for i, word in enumerate(command) if word == "-arch"]


class ConfigureTest(unittest.TestCase):
    def test_without_options_universal_for_macos_11_and_without_tests(self):
        with tempfile.TemporaryDirectory() as build:
            commands = configure(build)
            self.assertEqual(cachedValue(build, "BUILD_TESTING"), "OFF")
        # The shared code, the backend and the tool's entry point alike.
        for source in ("result.cpp", "core_location_manager.mm", "main.cpp"):
            with self.subTest(source=source):
                self.assertEqual(architectures(commands[source]), ["x86_64", "arm64"])
                self.assertIn("-mmacosx-version-min=11.0", commands[source])
        self.assertIn("-Werror=protocol", commands["core_location_manager.mm"])

    def test_architectures_and_deployment_target_given_when_configuring_win(self):
        with tempfile.TemporaryDirectory() as build:
            commands = configure(build, "-DCMAKE_OSX_ARCHITECTURES=arm64",
                                 "-DCMAKE_OSX_DEPLOYMENT_TARGET=12.0")
        for source in ("result.cpp", "core_location_manager.mm"):
            with self.subTest(source=source):
                self.assertEqual(architectures(commands[source]), ["arm64"])
                self.assertIn("-mmacosx-version-min=12.0", commands[source])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the project's source directory")
    parser.add_argument("--cmake", required=True, help="the cmake to configure with")
    parser.add_argument("--clang", required=True, help="clang++, the compiler a Mac uses")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)

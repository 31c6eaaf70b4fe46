"""How the build makes what it installs, checked on the project's own build files: the warnings
every compile gets, and the packaging files made by the build rather than by configuring or
installing."""

import glob
import gzip
import json
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from build_config import REPOSITORY, cachedValue, config
from expected_identity import BUNDLE_IDENTIFIER

WARNINGS = ["-Wall", "-Wextra", "-Wpedantic"]
DESKTOP_ENTRY = "%s.desktop" % BUNDLE_IDENTIFIER
# Made by the build from what configuring generates.
BUILT = [DESKTOP_ENTRY, "pemberix-locate.1.gz", "changelog.gz"]
GZIP_NAME_FLAG = 0x08


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s failed:\n%s%s" % (argv, done.stdout, done.stderr))
    return done


class WarningsTest(unittest.TestCase):
    def test_every_compile_of_this_build_warns_and_fails_on_a_warning(self):
        # The tests preset turns warnings into errors; every C++ source of the build, the tool's,
        # its libraries' and the tests', gets the warnings from the target each one links.
        self.assertEqual(cachedValue(config.build_dir, "PEMBERIX_WERROR"), "ON")
        with open(os.path.join(config.build_dir, "compile_commands.json")) as file:
            commands = json.load(file)
        sources = set()
        for entry in commands:
            if not entry["file"].endswith(".cpp"):
                continue
            sources.add(os.path.relpath(entry["file"], REPOSITORY))
            words = entry["command"].split()
            with self.subTest(source=entry["file"]):
                for flag in WARNINGS + ["-Werror"]:
                    self.assertIn(flag, words)
        for needed in ["main/main.cpp", "main/driver.cpp", "platform/trace.cpp",
                       "platform/linux/system_platform.cpp", "tests/unit/driver_test.cpp"]:
            self.assertIn(needed, sources)

    def test_the_presets_that_build_tests_turn_warnings_into_errors(self):
        with open(os.path.join(REPOSITORY, "CMakePresets.json")) as file:
            presets = {preset["name"]: preset for preset in json.load(file)["configurePresets"]}
        for name in ["tests", "sanitize", "macos-gnustep"]:
            with self.subTest(preset=name):
                self.assertEqual(presets[name]["cacheVariables"].get("PEMBERIX_WERROR"), "ON")


class PackagingFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A build tree of its own, configured for another prefix: nothing is compiled, only the
        # packaging files are made.
        cls.build = tempfile.mkdtemp(prefix="pemberix-graph-")
        cls.addClassCleanup(shutil.rmtree, cls.build, ignore_errors=True)
        cls.prefix = "/opt/pemberix"
        run(["cmake", "-S", REPOSITORY, "-B", cls.build, "-DBUILD_TESTING=OFF",
             "-DCMAKE_INSTALL_PREFIX=" + cls.prefix])
        cls.generated = os.path.join(cls.build, "generated")
        cls.configured = sorted(os.listdir(cls.generated))
        run(["cmake", "--build", cls.build, "--target", "packaging_files"])

    def test_configuring_leaves_them_to_the_build(self):
        for name in BUILT:
            with self.subTest(file=name):
                self.assertNotIn(name, self.configured)
                self.assertTrue(os.path.isfile(os.path.join(self.generated, name)))

    def test_compressed_without_name_or_time(self):
        for name in BUILT[1:]:
            with self.subTest(file=name):
                path = os.path.join(self.generated, name)
                with open(path, "rb") as file:
                    header = file.read(10)
                flags, mtime = header[3], struct.unpack("<I", header[4:8])[0]
                self.assertEqual((flags & GZIP_NAME_FLAG, mtime), (0, 0))
                with gzip.open(path, "rb") as packed, \
                        open(path[:-len(".gz")], "rb") as plain:
                    self.assertEqual(packed.read(), plain.read())

    def test_desktop_entry_names_the_tool_under_the_configured_prefix(self):
        with open(os.path.join(self.generated, DESKTOP_ENTRY)) as file:
            lines = file.read().splitlines()
        self.assertIn("Exec=%s/libexec/pemberix/pemberix-locate" % self.prefix, lines)


def configuredDates(**environment):
    """Configures a tree of its own, with `environment` in place of any SOURCE_DATE_EPOCH this
    process has, and returns the dates the changelog and the manual page were given."""
    environment = dict({name: value for name, value in os.environ.items()
                        if name != "SOURCE_DATE_EPOCH"}, **environment)
    with tempfile.TemporaryDirectory(prefix="pemberix-date-") as build:
        run(["cmake", "-S", REPOSITORY, "-B", build, "-DBUILD_TESTING=OFF"], env=environment)
        with open(os.path.join(build, "generated", "changelog")) as file:
            trailer = [line for line in file if line.startswith(" -- ")][-1]
        with open(os.path.join(build, "generated", "pemberix-locate.1")) as file:
            title = file.readline()
    return trailer.rstrip("\n").split("  ")[-1], title.split('"')[1]


class SourceDateTest(unittest.TestCase):
    """The changelog's and the manual page's dates come from the source, never the clock: from
    SOURCE_DATE_EPOCH, else from the last commit; in UTC and English whatever the zone and locale."""

    def test_source_date_epoch_gives_the_date(self):
        dates = configuredDates(SOURCE_DATE_EPOCH="1798761600", TZ="Pacific/Kiritimati",
                                LC_ALL="de_DE.UTF-8")
        self.assertEqual(dates, ("Fri, 01 Jan 2027 00:00:00 +0000", "2027-01-01"))

    def test_without_it_the_last_commit_gives_the_date(self):
        committed = run(["git", "-C", REPOSITORY, "log", "-1", "--format=%ct"]).stdout.strip()
        expected = time.gmtime(int(committed))
        self.assertEqual(configuredDates(TZ="America/Adak"),
                         (time.strftime("%a, %d %b %Y %H:%M:%S +0000", expected),
                          time.strftime("%Y-%m-%d", expected)))

    def test_a_source_date_epoch_that_is_no_count_of_seconds_fails(self):
        with tempfile.TemporaryDirectory(prefix="pemberix-date-") as build:
            done = subprocess.run(["cmake", "-S", REPOSITORY, "-B", build, "-DBUILD_TESTING=OFF"],
                                  env=dict(os.environ, SOURCE_DATE_EPOCH="2027-01-01"),
                                  capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("SOURCE_DATE_EPOCH must be a count of seconds", done.stderr)


class InstallLeavesTheBuildTreeTest(unittest.TestCase):
    def test_installing_under_another_prefix_writes_nothing_into_the_build_tree(self):
        def snapshot():
            files = glob.glob(os.path.join(config.build_dir, "generated", "*"))
            return {path: os.stat(path).st_mtime_ns for path in files}

        before = snapshot()
        with tempfile.TemporaryDirectory(prefix="pemberix-install-") as scratch:
            run(["cmake", "--install", config.build_dir, "--prefix", scratch])
        self.assertEqual(snapshot(), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)

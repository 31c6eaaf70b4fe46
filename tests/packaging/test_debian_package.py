"""The Debian package that cpack builds from this build tree, checked as a person installing
it would meet it: lintian's verdict, its control fields, and its files unpacked with dpkg -x.
Also an install under another prefix, whose desktop entry must name the tool there."""

import configparser
import glob
import gzip
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

from build_config import REPOSITORY, config
from elf_record import debianArchitecture, embeddedRecord
from expected_identity import BUNDLE_IDENTIFIER, BUNDLE_NAME, PERMISSION_TEXT

TOOL = "libexec/pemberix/pemberix-locate"
DESKTOP_ENTRY = "share/applications/%s.desktop" % BUNDLE_IDENTIFIER
MANUAL_PAGE = "share/man/man1/pemberix-locate.1.gz"
DOCUMENTS = "share/doc/pemberix-locate/"
GUIDE = DOCUMENTS + "integrating.md.gz"
# A placeholder of the build's templates that was not filled in.
PLACEHOLDER = re.compile(r"@[A-Z_]+@|\$\{[A-Z_]+\}")

def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, **kwargs)


def readDesktopEntry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as file:
        parser.read_file(file)
    return parser["Desktop Entry"]


def readText(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as file:
        return file.read()


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        scratch = tempfile.mkdtemp(prefix="pemberix-package-")
        cls.addClassCleanup(shutil.rmtree, scratch, ignore_errors=True)
        built = run(["cpack", "--config", os.path.join(config.build_dir, "CPackConfig.cmake"),
                     "-G", "DEB", "-B", scratch], cwd=scratch)
        if built.returncode != 0:
            raise AssertionError("cpack failed:\n%s%s" % (built.stdout, built.stderr))
        (cls.package,) = glob.glob(os.path.join(scratch, "*.deb"))
        cls.root = os.path.join(scratch, "root")
        subprocess.run(["dpkg-deb", "-x", cls.package, cls.root], check=True)

    def path(self, relative):
        return os.path.join(self.root, "usr", relative)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.package, name], check=True).stdout.strip()

    def test_lintian_reports_no_errors(self):
        checked = run(["lintian", "--no-tag-display-limit", self.package])
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout + checked.stderr)
        # Exit status 2: lintian itself failed, and its silence proves nothing.
        self.assertNotEqual(checked.returncode, 2, checked.stderr)

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "pemberix-locate")
        self.assertEqual(self.field("Version"), config.version)
        # The processor the tool was built for, which in a cross build is not this machine's.
        self.assertEqual(self.field("Architecture"), debianArchitecture(config.binary))
        self.assertEqual(self.field("Recommends"), "geoclue-2.0")
        # The C library and libsystemd the tool links, as dpkg-shlibdeps found them: the C++
        # runtime is linked in, the seccomp filter was written when building (libseccomp is not
        # needed to run), and a cross build's come from the packages of its own architecture,
        # not from the cross toolchain's copies (libc6-arm64-cross, say).
        depends = self.field("Depends")
        self.assertEqual(sorted(dependency.split(" (")[0] for dependency in depends.split(", ")),
                         ["libc6", "libsystemd0"], depends)
        summary, _, details = self.field("Description").partition("\n")
        self.assertIn(BUNDLE_NAME, summary)
        self.assertGreaterEqual(len(details.splitlines()), 3, details)

    def test_files_are_where_the_install_rules_put_them(self):
        files = {
            TOOL: 0o755,
            DESKTOP_ENTRY: 0o644,
            MANUAL_PAGE: 0o644,
            DOCUMENTS + "copyright": 0o644,
            DOCUMENTS + "changelog.gz": 0o644,
            GUIDE: 0o644,
            DOCUMENTS + "examples/geoclue.conf": 0o644,
        }
        for relative, mode in files.items():
            with self.subTest(file=relative):
                status = os.lstat(self.path(relative))
                self.assertTrue(stat.S_ISREG(status.st_mode))
                self.assertEqual(stat.S_IMODE(status.st_mode), mode)
        # The host application starts the tool; nothing goes on the search path.
        self.assertFalse(os.path.exists(self.path("bin")))

    def test_packaged_tool_loads_no_libseccomp(self):
        # The shared libraries the loader brings in, as the ELF header names them.
        dynamic = run(["readelf", "--dynamic", "--wide", self.path(TOOL)], check=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", dynamic)
        self.assertIn("libsystemd.so.0", needed)
        self.assertFalse([name for name in needed if "seccomp" in name], needed)

    def test_packaged_tool_keeps_the_identity_record(self):
        # The package's tool is stripped; the record must survive that.
        self.assertEqual(embeddedRecord(self.path(TOOL), config.section),
                         embeddedRecord(config.binary, config.section))

    def test_desktop_entry_is_valid_and_gives_the_agent_the_permission_text(self):
        path = self.path(DESKTOP_ENTRY)
        validated = run(["desktop-file-validate", path])
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        entry = readDesktopEntry(path)
        self.assertEqual(entry["Name"], BUNDLE_NAME)
        self.assertEqual(entry["NoDisplay"], "true")
        self.assertEqual(entry["X-Geoclue-Reason"], PERMISSION_TEXT)
        self.assertEqual(entry["Exec"], "/usr/" + TOOL)

    def test_manual_page_renders_without_warnings(self):
        rendered = run(["man", "--warnings", "-l", self.path(MANUAL_PAGE)],
                       env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat"))
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertEqual(rendered.stderr, "")
        for needed in ["--timeout", '{"code":3}', "DBUS_SYSTEM_BUS_ADDRESS", "EXIT STATUS",
                       BUNDLE_IDENTIFIER, config.version, GUIDE]:
            with self.subTest(needed=needed):
                self.assertIn(needed, rendered.stdout)

    def test_no_placeholder_is_left_in_any_text(self):
        for relative in [DESKTOP_ENTRY, MANUAL_PAGE, DOCUMENTS + "copyright",
                         DOCUMENTS + "changelog.gz", DOCUMENTS + "examples/geoclue.conf"]:
            with self.subTest(file=relative):
                self.assertIsNone(PLACEHOLDER.search(readText(self.path(relative))))

    def test_the_guide_the_manual_page_points_to_is_the_sources(self):
        with open(os.path.join(REPOSITORY, "docs", "integrating.md"), encoding="utf-8") as file:
            self.assertEqual(readText(self.path(GUIDE)), file.read())

    def test_geoclue_example_names_the_tool(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.read(self.path(DOCUMENTS + "examples/geoclue.conf"), encoding="utf-8")
        self.assertEqual(parser.sections(), [BUNDLE_IDENTIFIER])
        section = parser[BUNDLE_IDENTIFIER]
        self.assertEqual(sorted(section), ["allowed", "system", "users"])
        self.assertIn(section["allowed"], ["true", "false"])


class InstallPrefixTest(unittest.TestCase):
    def test_desktop_entry_names_the_tool_under_the_chosen_prefix(self):
        with tempfile.TemporaryDirectory(prefix="pemberix-install-") as scratch:
            prefix = os.path.join(scratch, "opt")
            installed = run(["cmake", "--install", config.build_dir, "--prefix", prefix])
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            entry = readDesktopEntry(os.path.join(prefix, DESKTOP_ENTRY))
            self.assertEqual(entry["Exec"], os.path.join(prefix, TOOL))
            self.assertTrue(os.access(entry["Exec"], os.X_OK))


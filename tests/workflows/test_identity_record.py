"""scripts/ci/check_identity_record, which the macOS job runs on the signed universal tool, and
scripts/ci/same_property_list, which it runs on the entitlements codesign reads back: here on
this machine's ELF build, on universal Mach-O executables that LLVM's own linker and lipo make
from the build's record (no Apple tool runs here), and on copies of each with the record or the
identity changed."""

import os
import plistlib
import shutil
import subprocess
import sys

import pytest

from build_config import REPOSITORY, config

SCRIPTS = os.path.join(REPOSITORY, "scripts", "ci")
IDENTITY = os.path.join(REPOSITORY, "packaging", "identity.cmake")
# The LLVM release whose assembler, Mach-O linker and lipo scripts/setup installs.
CLANG, LD64, LIPO = "clang-14", "ld64.lld-14", "llvm-lipo-14"


def checkRecord(executable, *options):
    return subprocess.run([sys.executable, os.path.join(SCRIPTS, "check_identity_record"),
                           *options, str(executable)], capture_output=True, text=True)


def machO(directory, architecture, minimum="11.0", record=True):
    """A Mach-O executable for `architecture` that runs from macOS `minimum`, carrying the
    build's record in __TEXT,__info_plist as the macOS build's linker option puts it there."""
    source = directory / ("%s-%s-%s.s" % (architecture, minimum, record))
    section = '.section __TEXT,__info_plist\n.incbin "%s"\n' % config.info_plist if record else ""
    source.write_text(section + ".text\n.globl _main\n_main:\nret\n")
    subprocess.run([CLANG, "-target", "%s-apple-macos%s" % (architecture, minimum), "-c",
                    str(source), "-o", "%s.o" % source], check=True)
    executable = directory / source.stem
    subprocess.run([LD64, "-arch", architecture, "-platform_version", "macos", minimum, minimum,
                    "-e", "_main", "-o", str(executable), "%s.o" % source], check=True)
    return executable


def universal(directory, *slices):
    executable = directory / ("universal-%d" % len(os.listdir(directory)))
    subprocess.run([LIPO, "-create", *map(str, slices), "-output", str(executable)], check=True)
    return executable


# The build's version, and another of the same length, so that a changed copy keeps its layout.
VERSION = config.version
OTHER_VERSION = VERSION[:-1] + ("1" if VERSION[-1] == "0" else "0")


def changedVersion(directory, executable):
    """A copy of `executable` whose record gives OTHER_VERSION as its version."""
    with open(executable, "rb") as file:
        data = file.read()
    old, new = ("<string>%s</string>" % version for version in (VERSION, OTHER_VERSION))
    assert data.count(old.encode()) == 1
    copy = directory / "changed"
    copy.write_bytes(data.replace(old.encode(), new.encode()))
    return copy


VERSION_COMPLAINT = "CFBundleShortVersionString is %r, identity.cmake gives %r" % (OTHER_VERSION,
                                                                                   VERSION)


def test_the_linux_build_carries_the_identity_and_a_changed_record_fails(tmp_path):
    run = checkRecord(config.binary)
    assert run.returncode == 0, run.stderr
    assert "the five keys agree" in run.stdout
    run = checkRecord(changedVersion(tmp_path, config.binary))
    assert run.returncode == 1
    assert VERSION_COMPLAINT in run.stderr


def test_the_record_is_held_to_identity_cmake_not_to_itself(tmp_path):
    # The same executable against an identity whose permission text has changed: the script reads
    # the values from identity.cmake, so both usage descriptions now differ.
    identity = tmp_path / "identity.cmake"
    with open(IDENTITY) as file:
        identity.write_text(file.read().replace("about a kilometre", "about a mile"))
    run = checkRecord(config.binary, "--identity", str(identity))
    assert run.returncode == 1
    assert "NSLocationUsageDescription is" in run.stderr
    assert "NSLocationWhenInUseUsageDescription is" in run.stderr


@pytest.fixture(scope="module")
def slices(tmp_path_factory):
    for tool in (CLANG, LD64, LIPO):
        if not shutil.which(tool):
            pytest.fail("%s is missing (scripts/setup --test installs it)" % tool)
    directory = tmp_path_factory.mktemp("macho")
    return directory, {name: machO(directory, *arguments) for name, arguments in {
        "x86_64": ("x86_64",), "arm64": ("arm64",), "arm64 for 12": ("arm64", "12.0"),
        "arm64 without record": ("arm64", "11.0", False)}.items()}


def test_a_universal_executable_passes_with_both_slices_from_macos_11(slices):
    directory, made = slices
    run = checkRecord(universal(directory, made["x86_64"], made["arm64"]),
                      "--architectures", "x86_64,arm64", "--minimum-macos", "11.0")
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["x86_64: the five keys agree with identity.cmake, from macOS 11.0",
                                       "arm64: the five keys agree with identity.cmake, from macOS 11.0"]


@pytest.mark.parametrize("pair, complaint", [
    (("x86_64", "arm64 for 12"), "arm64: runs from macOS 12.0, expected 11.0"),
    (("x86_64", "arm64 without record"), "arm64: no embedded property list"),
    (("arm64",), "slices arm64, expected arm64, x86_64"),
])
def test_each_universal_fault_fails_and_says_which(slices, pair, complaint):
    directory, made = slices
    run = checkRecord(universal(directory, *(made[name] for name in pair)),
                      "--architectures", "x86_64,arm64", "--minimum-macos", "11.0")
    assert run.returncode == 1
    assert complaint in run.stderr, run.stderr


def test_a_changed_record_in_one_slice_fails(slices, tmp_path):
    directory, made = slices
    run = checkRecord(universal(directory, made["x86_64"], changedVersion(tmp_path, made["arm64"])))
    assert run.returncode == 1
    assert "arm64: " + VERSION_COMPLAINT in run.stderr
    assert "x86_64:" not in run.stderr


def test_entitlements_are_compared_by_content(tmp_path):
    compare = os.path.join(SCRIPTS, "same_property_list")
    template = os.path.join(REPOSITORY, "packaging", "entitlements.plist.in")
    # codesign prints the entitlements it signed with in its own layout: binary here, for one.
    signed = tmp_path / "signed.plist"
    with open(config.entitlements, "rb") as file:
        signed.write_bytes(plistlib.dumps(plistlib.load(file), fmt=plistlib.FMT_BINARY))
    assert subprocess.run([sys.executable, compare, template, str(signed)]).returncode == 0
    loosened = tmp_path / "loosened.plist"
    loosened.write_bytes(plistlib.dumps({"com.apple.security.personal-information.location": True,
                                         "com.apple.security.cs.disable-library-validation": True}))
    run = subprocess.run([sys.executable, compare, template, str(loosened)], capture_output=True,
                         text=True)
    assert run.returncode == 1
    assert "com.apple.security.cs.disable-library-validation: None expected, True found" in run.stderr

"""The Windows executable as built: the identity it carries (its version resource and its
application manifest), read back from the file and held to packaging/identity.cmake and to the
agreed values; and its import table, which may name only libraries Windows itself ships."""

import os
import re
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

from expected_identity import BUNDLE_IDENTIFIER, BUNDLE_NAME, PERMISSION_TEXT
from packaging_config import config
from pe_resources import (FIXED_FILE_INFO_SIGNATURE, RT_MANIFEST, RT_VERSION, resource,
                          resourceList, versionInfo)

VOS_NT_WINDOWS32 = 0x00040004
VFT_APP = 1
US_ENGLISH, UTF_16 = 0x0409, 1200
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
NAMESPACES = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compatibility": "urn:schemas-microsoft-com:compatibility.v1",
    "settings2019": "http://schemas.microsoft.com/SMI/2019/WindowsSettings",
}
# Libraries in System32 of every Windows 10 and 11, and the API sets Windows resolves itself
# (api-ms-win-*, ext-ms-win-*). A library outside them (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) would have to be shipped beside the tool, and is missing on a plain
# Windows. A Windows library the tool comes to need belongs here.
WINDOWS_LIBRARIES = {
    "advapi32.dll", "bcrypt.dll", "combase.dll", "kernel32.dll", "kernelbase.dll", "msvcrt.dll",
    "ntdll.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "ucrtbase.dll",
    "user32.dll", "ws2_32.dll",
}
API_SET = re.compile(r"(api|ext)-ms-win-[a-z0-9-]+\.dll")


def objdump(*arguments):
    return subprocess.run([config.objdump, *arguments, config.binary], check=True,
                          capture_output=True, text=True).stdout


class VersionResourceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.info = versionInfo(resource(config.binary, RT_VERSION, 1))

    def test_fixed_part_gives_the_version_of_an_application(self):
        fixed = self.info["fixed"]
        self.assertEqual(fixed["signature"], FIXED_FILE_INFO_SIGNATURE)
        version = tuple(int(part) for part in config.version_quad.split("."))
        self.assertEqual(fixed["file_version"], version)
        self.assertEqual(fixed["product_version"], version)
        self.assertEqual((fixed["os"], fixed["type"], fixed["flags"]),
                         (VOS_NT_WINDOWS32, VFT_APP, 0))

    def test_strings_hold_the_identity_from_identity_cmake(self):
        self.assertEqual(self.info["strings"], {"040904b0": {
            "Comments": config.permission_text,
            "CompanyName": config.bundle_name,
            "FileDescription": config.file_description,
            "FileVersion": config.version,
            "InternalName": config.bundle_identifier,
            "LegalCopyright": config.copyright,
            "OriginalFilename": os.path.basename(config.binary),
            "ProductName": config.bundle_name,
            "ProductVersion": config.version,
        }})

    def test_identity_cmake_holds_the_agreed_values(self):
        self.assertEqual(config.bundle_name, BUNDLE_NAME)
        self.assertEqual(config.bundle_identifier, BUNDLE_IDENTIFIER)
        self.assertEqual(config.permission_text, PERMISSION_TEXT)
        self.assertEqual(config.version_quad, config.version + ".0")
        # Windows shows the description as the program's name.
        self.assertTrue(config.file_description.startswith(BUNDLE_NAME + " "))

    def test_translation_names_the_string_table(self):
        # Windows finds the strings through the translation: a mismatch shows none of them.
        self.assertEqual(self.info["translations"], [(US_ENGLISH, UTF_16)])
        self.assertEqual(list(self.info["strings"]), ["%04x%04x" % (US_ENGLISH, UTF_16)])


class ManifestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.names = [name for type_, name, _ in resourceList(config.binary) if type_ == RT_MANIFEST]
        if not cls.names:
            raise AssertionError("the executable carries no manifest")
        cls.manifest = ElementTree.fromstring(resource(config.binary, RT_MANIFEST, cls.names[0]))

    def find(self, path):
        found = self.manifest.findall(path, NAMESPACES)
        self.assertEqual(len(found), 1, "%s: %d elements" % (path, len(found)))
        return found[0]

    def test_is_the_one_manifest_windows_reads(self):
        # Windows takes a program's manifest from resource 1 (CREATEPROCESS_MANIFEST_RESOURCE_ID)
        # and ignores one under any other name.
        self.assertEqual(self.names, [1])
        self.assertEqual(self.manifest.tag, "{%s}assembly" % NAMESPACES["asm1"])

    def test_identity_is_the_tools_for_its_architecture(self):
        self.assertEqual(self.find("asm1:assemblyIdentity").attrib, {
            "type": "win32", "name": config.bundle_identifier, "version": config.version_quad,
            "processorArchitecture": "amd64"})
        # Windows refuses to start a program whose manifest names another architecture.
        self.assertIn("architecture: i386:x86-64", objdump("-f"))

    def test_settings(self):
        # Windows ignores a setting in the wrong namespace, so each is looked up by its own.
        settings = [
            ("asm3:trustInfo/asm3:security/asm3:requestedPrivileges/asm3:requestedExecutionLevel",
             {"level": "asInvoker", "uiAccess": "false"}, None),
            ("compatibility:compatibility/compatibility:application/compatibility:supportedOS",
             {"Id": WINDOWS_10_AND_11}, None),
            ("asm3:application/asm3:windowsSettings/settings2019:activeCodePage", {}, "UTF-8"),
        ]
        for path, attributes, text in settings:
            with self.subTest(path.rsplit(":", 1)[-1]):
                element = self.find(path)
                self.assertEqual(element.attrib, attributes)
                self.assertEqual((element.text or "").strip() or None, text)


class ImportTableTest(unittest.TestCase):
    def test_imports_only_libraries_windows_ships(self):
        libraries = [name.lower() for name in re.findall(r"DLL Name: (\S+)", objdump("-p"))]
        self.assertIn("kernel32.dll", libraries)  # the table was read at all
        foreign = [name for name in libraries
                   if name not in WINDOWS_LIBRARIES and not API_SET.fullmatch(name)]
        self.assertEqual(foreign, [], "imports libraries Windows does not ship: %s" % libraries)

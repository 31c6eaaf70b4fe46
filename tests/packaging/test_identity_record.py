"""The identity record inside the built executable, the record file the macOS build embeds,
and the entitlements list it signs with."""

import plistlib
import unittest

from build_config import config
from elf_record import embeddedRecord
from expected_identity import ENTITLEMENTS, expectedRecord

XML_DECLARATION = b'<?xml version="1.0" encoding="UTF-8"?>\n'

def readFile(path):
    with open(path, "rb") as file:
        return file.read()


class IdentityRecordTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.embedded = embeddedRecord(config.binary, config.section)
        cls.record = plistlib.loads(cls.embedded, fmt=plistlib.FMT_XML)

    def test_holds_exactly_the_five_keys_with_their_values(self):
        self.assertEqual(self.record, expectedRecord(config.version))

    def test_texts_agree_with_each_other(self):
        text = self.record["NSLocationUsageDescription"]
        self.assertEqual(self.record["NSLocationWhenInUseUsageDescription"], text)
        self.assertEqual(text.split()[0], self.record["CFBundleName"])

    def test_is_an_xml_property_list_version_1_0_in_utf_8(self):
        self.assertTrue(self.embedded.startswith(XML_DECLARATION), self.embedded[:80])
        self.assertIn(b'<plist version="1.0">', self.embedded)

    def test_executable_carries_the_record_file_byte_for_byte(self):
        # The macOS build embeds the file; both platforms must carry the same record.
        self.assertEqual(self.embedded, readFile(config.info_plist))


class EntitlementsTest(unittest.TestCase):
    def test_holds_only_the_location_key_true(self):
        data = readFile(config.entitlements)
        self.assertTrue(data.startswith(XML_DECLARATION), data[:80])
        entitlements = plistlib.loads(data, fmt=plistlib.FMT_XML)
        self.assertEqual(sorted(entitlements), ENTITLEMENTS)
        for key, value in entitlements.items():
            with self.subTest(key=key):
                self.assertIs(value, True)  # a 1 or a "true" string would not do for codesign


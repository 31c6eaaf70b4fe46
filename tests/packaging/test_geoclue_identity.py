#!/usr/bin/python3
"""What GeoClue sees of the tool's identity, on the system tests' private buses: the
DesktopId the tool sends is the identifier of its embedded record, and the GeoClue section
the package ships as an example refuses the tool by that identifier.

The DesktopId is read from the system tests' scripted GeoClue stand-in, which records what
the tool sent: the real daemon lets no one but the client's own connection read it, and asks
its agent only about sandboxed applications. The example is tried on the real daemon.
"""

import argparse
import json
import os
import plistlib
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))

# Modules, not their test classes: the test runner would run every class it finds here.
import system_fixture
import test_real_geoclue
from elf_record import embeddedRecord
from test_stand_in import FIX_LINE, startStandIn

DEADLINE = 30  # seconds; both runs end long before it

options = argparse.Namespace()


class DesktopIdTest(system_fixture.ToolTestCase):
    def test_desktop_id_is_the_embedded_bundle_identifier(self):
        record = plistlib.loads(embeddedRecord(options.binary, options.section))
        session = self.session()
        sent = startStandIn(session, "fix")
        run = self.runTool(session, DEADLINE)
        self.assertEqual(run.line, FIX_LINE)  # the stand-in took the identity and started
        with open(sent) as file:
            self.assertEqual(json.load(file)["DesktopId"], record["CFBundleIdentifier"])


@unittest.skipUnless(os.geteuid() == 0, "needs root, as the system tests' real GeoClue does")
class GeoClueExampleTest(system_fixture.ToolTestCase):
    # How the system tests run the real daemon, without their test cases.
    geoClueCommand = test_real_geoclue.RealGeoClueTest.geoClueCommand
    startGeoClue = test_real_geoclue.RealGeoClueTest.startGeoClue
    startAgent = test_real_geoclue.RealGeoClueTest.startAgent

    def test_shipped_example_refuses_the_tool(self):
        with open(options.geoclue_example) as file:
            example = file.read()
        session = self.session()
        self.startGeoClue(session, "\n" + example)
        self.startAgent(session, maxAccuracyLevel=8)  # location is on: only the section refuses
        self.assertCode(self.runTool(session, DEADLINE), 1)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="the built pemberix-locate")
    parser.add_argument("--section", required=True, help="the ELF section of the record")
    parser.add_argument("--geoclue-example", required=True, help="the shipped GeoClue example")
    options, rest = parser.parse_known_args()
    system_fixture.options.binary = os.path.abspath(options.binary)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)

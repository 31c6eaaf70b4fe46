"""What GeoClue sees of the tool's identity, on the system tests' private buses: the
DesktopId the tool sends is the identifier of its embedded record, and the GeoClue section
the package ships as an example refuses the tool by that identifier.

The DesktopId is read from the system tests' scripted GeoClue stand-in, which records what
the tool sent: the real daemon lets no one but the client's own connection read it, and asks
its agent only about sandboxed applications. The example is tried on the real daemon.
"""

import plistlib

from build_config import config
from elf_record import embeddedRecord
from geoclue_fixture import FIX_LINE, RealGeoClue, readRecord, startStandIn
from markers import needsRoot
from system_fixture import assertCode, runTool

DEADLINE = 30  # seconds; both runs end long before it


def testDesktopIdIsTheEmbeddedBundleIdentifier(session):
    record = plistlib.loads(embeddedRecord(config.binary, config.section))
    sent = startStandIn(session, "fix")
    run = runTool(session, DEADLINE)
    assert run.line == FIX_LINE  # the stand-in took the identity and started
    assert readRecord(sent)["DesktopId"] == record["CFBundleIdentifier"]


@needsRoot
def testShippedExampleRefusesTheTool(session, daemons):
    with open(config.geoclue_example) as file:
        example = file.read()
    geoclue = RealGeoClue(session, daemons)
    geoclue.start("\n" + example)
    geoclue.startAgent(maxAccuracyLevel=8)  # location is on: only the section refuses
    assertCode(runTool(session, DEADLINE), 1)

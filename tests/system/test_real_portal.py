"""The tool against the real desktop portal (xdg-desktop-portal), its permission store and the
real GeoClue, on a private session bus and a private system bus (portal_fixture.py), each of
Debian 12, of Debian 13 and of Debian's testing suite (the `daemons` fixture).

Most runs are inside a fake Flatpak: bubblewrap with a /.flatpak-info that names a test
application, whose desktop file holds the reason text. The portal takes the tool for that
application: it asks the person through the Access backend (access_backend.py, answering as
the test says) unless the permission store already holds an answer, keeps the answer there,
and starts GeoClue on the application's behalf. GeoClue stays reachable inside, as for a
Flatpak allowed to talk to it, so that a tool that went there instead of to the portal shows
it in its answer.
"""

import pytest

from build_config import config
from geoclue_fixture import DISALLOWED_APP, assertNearTheWebAnswer
from markers import needsRoot
from portal_fixture import APP_ID, DENY, DISMISS, GRANT, NEVER, REASON
from system_fixture import WRAPPER_ALLOWANCE, assertCode, runTool

DEADLINE = 30  # seconds, far beyond any answer the portal gives
PROMPTLY = 10  # seconds; a run that takes longer waited for something that never came

# GeoClue's configuration refuses the tool's own requests, so that only the portal's can
# bring a position: where a test expects a line, a tool that went to GeoClue itself gets
# code 1. (Where a test expects a refusal, GeoClue would answer such a tool with a position.)
ONLY_THROUGH_THE_PORTAL = {"geoclueConfig": DISALLOWED_APP.format(desktop_id=config.desktop_id)}

pytestmark = needsRoot


def testGrantedInTheDialog(session, realDesktop):
    realDesktop.start(dialog=GRANT, **ONLY_THROUGH_THE_PORTAL)
    # The line's accuracy also shows that the tool asked for neighbourhood accuracy: at a
    # finer level GeoClue would pass the web source's 25 m on unchanged (as 2.8's IP source
    # does at every level).
    assertNearTheWebAnswer(runTool(session, DEADLINE, prefix=realDesktop.sandbox()),
                           realDesktop.daemons.generation)
    assert [(dialog["app_id"], dialog["subtitle"]) for dialog in realDesktop.dialogs()] == \
        [(APP_ID, REASON)]


@pytest.mark.parametrize("answer", [DENY, DISMISS])
def testRefusedInTheDialogAndRemembered(session, realDesktop, answer):
    realDesktop.start(dialog=answer)
    for _ in range(2):
        run = runTool(session, DEADLINE, prefix=realDesktop.sandbox())
        assertCode(run, 1)
        assert run.seconds < PROMPTLY
    # The portal kept the answer: the second run was refused without asking again.
    assert len(realDesktop.dialogs()) == 1
    assert realDesktop.storedLevel() == "NONE"


# What the desktop holds or lacks, and the code the tool must print at once without anyone
# being asked; None: a location line. The lower stored level still gives a position (GeoClue
# gives the same one at CITY as at the tool's NEIGHBORHOOD).
DECIDED_WITHOUT_ASKING = [
    ("stored NONE", {}, "NONE", 1),
    ("stored lower level", ONLY_THROUGH_THE_PORTAL, "CITY", None),
    ("no Access backend", {"dialog": None}, None, 1),
    ("location disabled by lockdown", {"disableLocation": True}, None, 1),
    ("GeoClue absent", {"geoclue": False}, "EXACT", 2),
]


@pytest.mark.parametrize("desktopSetup,stored,code",
                         [row[1:] for row in DECIDED_WITHOUT_ASKING],
                         ids=[row[0] for row in DECIDED_WITHOUT_ASKING])
def testDecidedWithoutAsking(session, realDesktop, desktopSetup, stored, code):
    realDesktop.start(**desktopSetup)
    if stored:
        realDesktop.storePermission(stored)
    run = runTool(session, DEADLINE, prefix=realDesktop.sandbox())
    if code is None:
        assertNearTheWebAnswer(run, realDesktop.daemons.generation)
    else:
        assertCode(run, code)
    assert run.seconds < PROMPTLY
    assert realDesktop.dialogs() == []


def testUnansweredDialogEndsAtTheDeadline(session, realDesktop):
    # The portal waits 25 s for the dialog; the tool's own deadline comes first.
    realDesktop.start(dialog=NEVER)
    run = runTool(session, 5, prefix=realDesktop.sandbox())
    assertCode(run, 3)
    assert 5 <= run.seconds < 5 + 3 + WRAPPER_ALLOWANCE
    assert len(realDesktop.dialogs()) == 1


# Sandboxes the portal cannot take for the application, as a sandboxing tool other than Flatpak
# might make them, and the code the tool must print at once on each generation (None: a location
# line). The portal 1.16 takes the first two for the application and asks the person, and the
# third for a caller on the host; from 1.19 it refuses the first two (AccessDenied, which the tool
# reports as a refusal), and 1.20.3 and 1.22.1 crash on the third (so the call gets NoReply).
UNIDENTIFIED_SANDBOXES = [
    ("no instance id", {"instanceId": None}, {"debian12": None, "debian13": 1, "forky": 1}),
    ("no bwrapinfo.json", {"bwrapInfo": False}, {"debian12": None, "debian13": 1, "forky": 1}),
    ("application id without a dot", {"appId": "pemberix"},
     {"debian12": None, "debian13": 2, "forky": 2}),
]


@pytest.mark.parametrize("sandbox,codes", [row[1:] for row in UNIDENTIFIED_SANDBOXES],
                         ids=[row[0] for row in UNIDENTIFIED_SANDBOXES])
def testSandboxThePortalCannotIdentify(session, realDesktop, daemons, sandbox, codes):
    realDesktop.start(dialog=GRANT, **ONLY_THROUGH_THE_PORTAL)
    run = runTool(session, DEADLINE, prefix=realDesktop.sandbox(**sandbox))
    if codes[daemons.generation] is None:
        assertNearTheWebAnswer(run, daemons.generation)
    else:
        assertCode(run, codes[daemons.generation])
    assert run.seconds < PROMPTLY


# Outside a sandbox the tool asks GeoClue itself, whatever the environment says: the portal
# refuses every request (its lockdown switches location off), so only GeoClue can bring a
# position. GTK_USE_PORTAL=1 is GTK's switch, which some desktops set for a whole session.
HOST_RUNS = [
    ("GTK_USE_PORTAL=1 still asks GeoClue", {"GTK_USE_PORTAL": "1"}, {"disableLocation": True}),
    ("without it the tool asks GeoClue itself", {}, {"disableLocation": True}),
]


@pytest.mark.parametrize("env,desktopSetup", [row[1:] for row in HOST_RUNS],
                         ids=[row[0] for row in HOST_RUNS])
def testOnTheHost(session, realDesktop, env, desktopSetup):
    realDesktop.start(dialog=GRANT, **desktopSetup)
    run = runTool(session, DEADLINE, env=env)
    assertNearTheWebAnswer(run, realDesktop.daemons.generation)
    assert run.seconds < PROMPTLY
    assert realDesktop.dialogs() == []

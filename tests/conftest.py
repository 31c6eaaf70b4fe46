"""pytest fixtures shared by the Python tests: each test that runs the tool gets its own
private bus session."""

import pytest

from portal_fixture import Desktop
from system_fixture import Daemons, Session


@pytest.fixture
def session():
    """A private system bus and the helper processes of one test, all ended afterwards."""
    with Session() as made:
        yield made


@pytest.fixture
def daemons():
    """The commands of the real daemons (GeoClue, the portal, its permission store) that a
    test runs: the machine's own."""
    return Daemons()


@pytest.fixture
def desktop(session, daemons):
    """A private desktop session on top of `session`: its own session bus and directories,
    ready for the portal's daemons or for the scripted portal stand-in."""
    with Desktop(session, daemons) as made:
        yield made

"""pytest fixtures shared by the Python tests: each test that runs the tool gets its own
private bus session, and each test that runs the real daemons runs with each generation."""

import os
import subprocess

import pytest

from build_config import config
from portal_fixture import Desktop
from system_fixture import GENERATIONS, HERE, HOST_GENERATION, Daemons, Session


def generationRoot(generation):
    """The path of the built root of `generation`; fails the test when it has not been built."""
    check = subprocess.run([os.path.join(HERE, "debian_root"), "--check", generation,
                            config.root_caches[generation]],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check.returncode != 0:
        pytest.fail(check.stderr.strip(), pytrace=False)
    return check.stdout.strip()


@pytest.fixture
def session():
    """A private system bus and the helper processes of one test, all ended afterwards."""
    with Session() as made:
        yield made


@pytest.fixture(params=GENERATIONS)
def daemons(request):
    """The real daemons (GeoClue, the portal, its permission store) a test runs, of each
    generation in turn: every test that asks for them runs once with Debian 12's, the
    machine's own, and once with those of each root debian_root builds into the build tree,
    Debian 13's and forky's (ctest builds them first; a missing root fails the case rather than
    skipping it)."""
    if request.param == HOST_GENERATION:
        return Daemons()
    return Daemons(request.param, generationRoot(request.param))


@pytest.fixture
def desktop(session):
    """A private desktop session on top of `session`: its own session bus and directories,
    ready for the scripted portal stand-in."""
    with Desktop(session) as made:
        yield made


@pytest.fixture
def realDesktop(session, daemons):
    """A private desktop session like `desktop`, whose start() runs the real portal, its
    permission store and GeoClue of `daemons`' generation."""
    with Desktop(session, daemons) as made:
        yield made

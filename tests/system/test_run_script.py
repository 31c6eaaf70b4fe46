"""scripts/run as a person meets it: started with sudo, it must build and run the tool as the
person who started sudo, since GeoClue asks that person's location agent and root has none.

It runs on a copy of the repository's files owned by `nobody`, who stands in for the person
(sudo sets SUDO_USER, SUDO_UID and SUDO_GID for root, as the test does), against the scripted
GeoClue stand-in, which notes the user of the connection that asks it. The first run builds the
tool in the copy, so this test takes as long as building the tool alone.
"""

import os
import pwd
import shutil
import subprocess
import tempfile

import pytest

from build_config import REPOSITORY
from geoclue_fixture import FIX_LINE, readRecord, startStandIn
from markers import needsRoot

PERSON = pwd.getpwnam("nobody")
AS_SUDO_SETS_IT = {"SUDO_USER": PERSON.pw_name, "SUDO_UID": str(PERSON.pw_uid),
                   "SUDO_GID": str(PERSON.pw_gid)}


@pytest.fixture(scope="module")
def checkout():
    """The repository's files, as the person's own clone: owned by them, with no build in it."""
    parent = tempfile.mkdtemp(prefix="pemberix-run-")
    os.chmod(parent, 0o755)
    copy = os.path.join(parent, "pemberix-locate")
    listed = subprocess.run(["git", "-C", REPOSITORY, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=True).stdout
    for relative in filter(None, listed.decode().split("\0")):
        source = os.path.join(REPOSITORY, relative)
        if not os.path.isfile(source):
            continue  # listed but deleted in the working tree
        target = os.path.join(copy, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target)
    for directory, _, files in os.walk(copy):
        for name in [directory] + [os.path.join(directory, file) for file in files]:
            os.lchown(name, PERSON.pw_uid, PERSON.pw_gid)
    yield copy
    shutil.rmtree(parent, ignore_errors=True)


# Who starts scripts/run, and the user GeoClue must see the tool run as.
STARTED_BY = [
    ("sudo", AS_SUDO_SETS_IT, PERSON.pw_uid),
    ("root itself", {}, 0),
]


@needsRoot
@pytest.mark.parametrize("env,uid", [row[1:] for row in STARTED_BY],
                         ids=[row[0] for row in STARTED_BY])
def testRunsTheToolAsThePersonWhoStartedIt(session, checkout, env, uid):
    # The person reaches the private system bus as they would the machine's.
    os.chmod(session.dir, 0o755)
    record = startStandIn(session, "fix")
    environment = session.environment()
    for name in ("SUDO_USER", "SUDO_UID", "SUDO_GID"):
        environment.pop(name, None)
    environment.update(env)
    run = subprocess.run([os.path.join(checkout, "scripts", "run"), "--timeout", "30"],
                         stdin=subprocess.DEVNULL, capture_output=True, env=environment,
                         timeout=600)
    context = "stdout %r, stderr %r\n%s" % (run.stdout, run.stderr[-3000:], session.logs())
    assert run.returncode == 0, context
    assert run.stdout.decode() == FIX_LINE + "\n", context
    assert readRecord(record).get("uid") == uid, context
    # The build tree is the person's, so their own later runs can rebuild it.
    assert os.stat(os.path.join(checkout, "build-run", "CMakeCache.txt")).st_uid == \
        PERSON.pw_uid, context

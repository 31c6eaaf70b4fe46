"""scripts/ci/publish_release, the release's last step, against a scripted stand-in for gh (the
hosted runners' GitHub CLI, which is not here): a tag without a release gets one with every
file; a tag whose release exists, or whose state gh cannot tell, gets nothing uploaded, and the
step fails saying why."""

import json
import os
import subprocess
import sys

import pytest

from build_config import REPOSITORY

PUBLISH = os.path.join(REPOSITORY, "scripts", "ci", "publish_release")

# What the stand-in answers `gh release view`, by case: its output and its exit status.
VIEW = {
    "missing": ("release not found\n", 1),
    "exists": ("https://example.invalid/releases/tag/v0.1.4\n", 0),
    "no access": ("HTTP 401: Bad credentials\n", 1),
}

STAND_IN = """#!%s
# A scripted stand-in for gh: logs its arguments, answers release view as the case says.
import json, os, sys
with open(os.environ["STAND_IN_LOG"], "a") as log:
    log.write(json.dumps(sys.argv[1:]) + "\\n")
if sys.argv[1:3] == ["release", "view"]:
    text, status = json.loads(os.environ["STAND_IN_VIEW"])
    (sys.stdout if status == 0 else sys.stderr).write(text)
    sys.exit(status)
sys.exit(0)
""" % sys.executable


def publish(tmp_path, case, files=("pemberix-locate_0.1.4_amd64.deb", "pemberix-locate.zip")):
    bin_dir, dist = tmp_path / "bin", tmp_path / "dist"
    bin_dir.mkdir()
    dist.mkdir()
    (bin_dir / "gh").write_text(STAND_IN)
    (bin_dir / "gh").chmod(0o755)
    for name in files:
        (dist / name).write_text(name)
    log = tmp_path / "log"
    env = dict(os.environ, PATH="%s:%s" % (bin_dir, os.environ["PATH"]), STAND_IN_LOG=str(log),
               STAND_IN_VIEW=json.dumps(VIEW[case]))
    done = subprocess.run([PUBLISH, "v0.1.4", str(dist)], capture_output=True, text=True,
                          env=env)
    calls = [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []
    return done, calls, dist


def test_a_tag_without_a_release_gets_one_with_every_file(tmp_path):
    done, calls, dist = publish(tmp_path, "missing")
    assert done.returncode == 0, done.stdout + done.stderr
    created = [call for call in calls if call[:2] == ["release", "create"]]
    assert len(created) == 1, calls
    assert created[0][2] == "v0.1.4"
    assert sorted(created[0][3:5]) == sorted(str(path) for path in dist.iterdir())
    assert "--verify-tag" in created[0] and "--clobber" not in created[0]


@pytest.mark.parametrize("case,says", [
    ("exists", "has a release already (https://example.invalid/releases/tag/v0.1.4)"),
    ("no access", "Cannot tell whether v0.1.4 has a release: HTTP 401: Bad credentials"),
])
def test_nothing_is_uploaded_unless_the_tag_surely_has_no_release(tmp_path, case, says):
    done, calls, _ = publish(tmp_path, case)
    assert done.returncode != 0
    assert says in done.stdout, done.stdout
    assert [call[:2] for call in calls] == [["release", "view"]], calls


def test_no_files_no_release(tmp_path):
    done, calls, _ = publish(tmp_path, "missing", files=())
    assert done.returncode != 0
    assert "holds no files" in done.stdout
    assert not [call for call in calls if call[:2] == ["release", "create"]], calls

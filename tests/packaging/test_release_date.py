"""A release build's date where git may not read the checkout: a repository that another user
owns, configured and packaged as root with a home directory of its own, as a CI job in a
container builds it. Untrusted, git refuses the repository ("dubious ownership"), and the release
build stops there and says why, rather than take today's date; trusted in that home's git
configuration, the packages carry the commit's date."""

import io
import os
import shutil
import subprocess
import tarfile

import pytest

from build_config import REPOSITORY

# 2027-01-01 00:00:00 UTC, the commit's time; the check runs long before it.
COMMIT_TIME = 1798761600
NOBODY = 65534


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, **kwargs)


@pytest.fixture(scope="module")
def foreignCheckout(tmp_path_factory):
    """This tree as it is checked out, committed at COMMIT_TIME in a repository of its own that
    belongs to nobody; an empty home directory; and an environment that names that home and no
    date, and keeps git to that home's configuration alone."""
    if os.geteuid() != 0:
        pytest.skip("a repository of another user, built as root, needs root")
    scratch = tmp_path_factory.mktemp("release-date")
    source, home = scratch / "checkout", scratch / "home"
    home.mkdir()
    files = run(["git", "-C", REPOSITORY, "ls-files", "-z", "--cached", "--others",
                 "--exclude-standard"], check=True).stdout.split("\0")
    for name in filter(None, files):
        if os.path.lexists(os.path.join(REPOSITORY, name)):
            (source / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(os.path.join(REPOSITORY, name), source / name, follow_symlinks=False)
    dated = dict(os.environ, GIT_AUTHOR_DATE="@%d" % COMMIT_TIME,
                 GIT_COMMITTER_DATE="@%d" % COMMIT_TIME)
    for argv in (["init", "-q"], ["add", "-A"],
                 ["-c", "user.name=check", "-c", "user.email=check@localhost",
                  "-c", "commit.gpgsign=false", "commit", "-qm", "release"]):
        run(["git", "-C", str(source)] + argv, check=True, env=dated)
    run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), str(source)], check=True)
    environment = {name: value for name, value in os.environ.items()
                   if name != "SOURCE_DATE_EPOCH" and not name.startswith(("GIT_", "SUDO_"))}
    environment.update(HOME=str(home), GIT_CONFIG_NOSYSTEM="1")
    environment.pop("XDG_CONFIG_HOME", None)
    return source, home, environment


def configure(source, build, environment):
    return run(["cmake", "-S", str(source), "-B", str(build), "-DBUILD_TESTING=OFF",
                "-DPEMBERIX_RELEASE=ON"], env=environment)


def testUntrustedTheReleaseBuildStopsAndSaysWhy(foreignCheckout, tmp_path):
    source, _, environment = foreignCheckout
    done = configure(source, tmp_path / "build", environment)
    assert done.returncode != 0, done.stdout
    assert "This release build has no date for its files" in done.stderr, done.stderr
    # git's reason, and the way out.
    assert "dubious ownership" in done.stderr, done.stderr
    assert "safe.directory" in done.stderr, done.stderr
    assert not (tmp_path / "build" / "generated" / "changelog").exists()


def testTrustedThePackagesCarryTheCommitsDate(foreignCheckout, tmp_path):
    source, home, environment = foreignCheckout
    run(["git", "config", "--global", "--add", "safe.directory", str(source)], check=True,
        env=environment)
    try:
        build = tmp_path / "build"
        done = configure(source, build, environment)
        assert done.returncode == 0, done.stderr
        assert "today's date" not in done.stderr, done.stderr
        run(["cmake", "--build", str(build), "-j2"], check=True, env=environment)
        packed = run(["cpack", "--config", str(build / "CPackConfig.cmake"), "-G", "DEB",
                      "-B", str(build / "package")], env=environment)
        assert packed.returncode == 0, packed.stdout + packed.stderr
        [package] = (build / "package").glob("*.deb")
        for part in ("--ctrl-tarfile", "--fsys-tarfile"):
            archive = subprocess.run(["dpkg-deb", part, str(package)], capture_output=True,
                                     check=True).stdout
            with tarfile.open(fileobj=io.BytesIO(archive)) as members:
                dates = {member.name: member.mtime for member in members}
            assert dates and set(dates.values()) == {COMMIT_TIME}, (part, dates)
        changelog = (build / "generated" / "changelog").read_text()
        assert "Fri, 01 Jan 2027 00:00:00 +0000" in changelog, changelog
    finally:
        (home / ".gitconfig").unlink(missing_ok=True)

"""The Flatpak module an application's manifest includes to build the tool into its sandbox.
flatpak-builder needs a runtime this machine cannot fetch, so the module is checked for what
would break it: where its source points, that tests stay off, and that it leaves behind
nothing that would clash with the application's own files."""

import json
import os
import re

from build_config import REPOSITORY, config

MODULE = os.path.join(REPOSITORY, "packaging", "flatpak", "pemberix-locate.json")


def testModuleBuildsThisProjectWithoutTests():
    with open(MODULE) as file:
        module = json.load(file)
    (source,) = module["sources"]
    # flatpak-builder resolves a dir source against the file that names it.
    root = os.path.normpath(os.path.join(os.path.dirname(MODULE), source["path"]))
    assert source["type"] == "dir" and root == os.path.normpath(REPOSITORY)
    assert module["buildsystem"] in ("cmake", "cmake-ninja")
    assert "-DBUILD_TESTING=OFF" in module["config-opts"]
    # The application's own desktop entry carries the reason the portal shows; the tool's
    # hidden one, named after the same identifier, would clash with it.
    assert "/share/applications/%s.desktop" % config.desktop_id in module["cleanup"]


def testModuleIsTheSameForEveryArchitecture():
    # Flathub builds every application for x86_64 and aarch64 from one manifest: the module
    # must neither leave an architecture out nor name one's compiler options or paths.
    with open(MODULE) as file:
        text = file.read()
    module = json.loads(text)
    assert not {"only-arches", "skip-arches"} & module.keys()
    assert "arch" not in module.get("build-options", {})
    assert not re.search(r"x86|amd64|i[3-6]86|aarch64|arm64|lib64|-m(64|32|arch|cpu|tune)", text)

"""What the Windows packaging tests know about the build under test, as the build wrote it into
windows_packaging_config.json: the executable, the tools that read it and the identity values
of packaging/identity.cmake. The build tree is PEMBERIX_BUILD_DIR (ctest sets it), else
build-windows-tests/."""

import json
import os
from types import SimpleNamespace

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))


def _load():
    buildDir = os.environ.get("PEMBERIX_BUILD_DIR",
                              os.path.join(REPOSITORY, "build-windows-tests"))
    path = os.path.join(buildDir, "windows_packaging_config.json")
    try:
        with open(path) as file:
            return SimpleNamespace(**json.load(file))
    except FileNotFoundError:
        raise SystemExit("%s is missing: build with `cmake --preset windows-tests && cmake --build "
                         "--preset windows-tests`, or point PEMBERIX_BUILD_DIR at such a build "
                         "tree" % path)


config = _load()

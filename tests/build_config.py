"""What the Python tests need to know about the build under test: the tool, the files the
build generated and the values it was configured with, as the build wrote them into
test_config.json. The build tree is PEMBERIX_BUILD_DIR (ctest sets it), else build/."""

import json
import os
from types import SimpleNamespace

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD_DIR = os.path.abspath(os.environ.get("PEMBERIX_BUILD_DIR",
                                           os.path.join(REPOSITORY, "build")))


class _Config:
    """Reads test_config.json on first use, so that importing the fixtures needs no build."""

    _values = None

    def __getattr__(self, name):
        if _Config._values is None:
            path = os.path.join(BUILD_DIR, "test_config.json")
            try:
                with open(path) as file:
                    _Config._values = SimpleNamespace(**json.load(file))
            except FileNotFoundError:
                raise SystemExit("%s is missing: build with tests on (scripts/test), or point "
                                 "PEMBERIX_BUILD_DIR at a build tree that has them" % path)
        return getattr(_Config._values, name)


config = _Config()


def buildFile(name, preset):
    """The JSON file `name` that the build under test wrote about its tests, read; `preset` is
    the one that configures such a build."""
    path = os.path.join(BUILD_DIR, name)
    try:
        with open(path) as file:
            return json.load(file)
    except FileNotFoundError:
        raise SystemExit("%s is missing: configure with the %s preset, or point "
                         "PEMBERIX_BUILD_DIR at a build tree that has it" % (path, preset))


def cachedValue(build, name):
    """The value the CMake cache of the build tree `build` holds for `name`, or None."""
    with open(os.path.join(build, "CMakeCache.txt")) as file:
        for line in file:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None

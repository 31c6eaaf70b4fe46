"""pytest marks of the system tests, kept apart from the fixtures so that scripts/demo can use
the fixtures without pytest."""

import os

import pytest

needsRoot = pytest.mark.skipif(
    os.geteuid() != 0, reason="needs root: the real GeoClue daemon runs in private mount and "
    "network namespaces with its own configuration bound over /etc/geoclue/geoclue.conf")

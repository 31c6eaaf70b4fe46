"""GeoClue for the system tests: the real daemon, cut off from the machine's own setup, with a
loopback web location source and a test agent; and the scripted stand-in."""

import json
import os

import pytest

from system_fixture import HERE, PYTHON, readLine

# What the web location service answers: somewhere in Paris, to 25 m.
WEB_LATITUDE = 48.8584
WEB_LONGITUDE = 2.2945
WEB_ACCURACY = 25.0
WEB_PORT = 8080  # free for sure: the daemon's network namespace is a new one

BASE_CONFIG = """[agent]
whitelist=geoclue-demo-agent

[wifi]
enable=true
url=http://127.0.0.1:{port}/v1/geolocate
submit-data=false

[network-nmea]
enable=false

[3g]
enable=false

[cdma]
enable=false

[modem-gps]
enable=false

[compass]
enable=false
"""

# The stand-in's fix (geoclue_stand_in.py), as the tool must print it.
FIX_LINE = '{"accuracy":1234.5,"latitude":-33.8567844,"longitude":151.213108}'

needsRoot = pytest.mark.skipif(
    os.geteuid() != 0, reason="needs root: the real GeoClue daemon runs in private mount and "
    "network namespaces with its own configuration bound over /etc/geoclue/geoclue.conf")


class RealGeoClue:
    """The real GeoClue daemon of one session, fresh for each test: it caches fixes."""

    def __init__(self, session):
        self.session = session

    def command(self, extraConfig="", answer=None):
        """The command that runs a fresh GeoClue with this configuration and web answer."""
        config = self.session.path("geoclue.conf")
        with open(config, "w") as file:
            file.write(BASE_CONFIG.format(port=WEB_PORT) + extraConfig)
        answer = answer or {"location": {"lat": WEB_LATITUDE, "lng": WEB_LONGITUDE},
                            "accuracy": WEB_ACCURACY}
        return ["/usr/bin/unshare", "--mount", "--net", "--propagation", "private",
                PYTHON, os.path.join(HERE, "geoclue_sandbox.py"),
                "--config", config, "--port", str(WEB_PORT), "--answer", json.dumps(answer)]

    def start(self, extraConfig="", answer=None):
        daemon = self.session.start("geoclue", self.command(extraConfig, answer))
        self.session.waitForService(daemon)

    def startAgent(self, maxAccuracyLevel):
        agent = self.session.startScript("agent", "geoclue_agent.py",
                                         ["--max-accuracy-level", str(maxAccuracyLevel)])
        line = readLine(agent, 20, "the agent")
        assert line == "ready", self.session.logs()


def startStandIn(session, scenario):
    """Starts the scripted stand-in on the session's bus; returns the path of its record."""
    record = session.path("record.json")
    standIn = session.startScript("stand-in", "geoclue_stand_in.py",
                                  ["--scenario", scenario, "--record", record])
    if readLine(standIn, 20, "the stand-in") != "ready":
        raise AssertionError(session.logs())
    return record


def readRecord(path):
    """What the stand-in noted of the tool's calls so far; empty before its first note."""
    try:
        with open(path) as file:
            return json.load(file)
    except FileNotFoundError:
        return {"calls": []}

#!/usr/bin/python3
"""The tool against the real GeoClue daemon on a private bus.

Each test gets a fresh daemon (GeoClue caches fixes between clients) with its own
configuration, a loopback web location service as its only source, and, where the test
needs one, a test agent. GeoClue sees the tool and the agent as the same user, the one
running the tests (root), so the agent speaks for the tool.
"""

import json
import math
import os
import unittest

from system_fixture import HERE, PYTHON, ToolTestCase, main, options, readLine

# What the web location service answers: somewhere in Paris, to 25 m.
WEB_LATITUDE = 48.8584
WEB_LONGITUDE = 2.2945
WEB_ACCURACY = 25.0
WEB_PORT = 8080  # free for sure: the daemon's network namespace is a new one

# GeoClue's privacy at NEIGHBORHOOD level, the tool's 3 km: it adds 3000 m to the accuracy
# and moves the point by a couple of kilometres.
PRIVACY_ACCURACY = 3000.0
PRIVACY_SHIFT_METRES = 5000.0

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

DISALLOWED_APP = """
[{desktop_id}]
allowed=false
system=false
users=
"""


def distanceMetres(lat1, lon1, lat2, lon2):
    """Great-circle distance on a sphere of the Earth's mean radius."""
    phi1, phi2 = math.radians(lat1), math.radians(lat2)
    dphi = phi2 - phi1
    dlambda = math.radians(lon2 - lon1)
    a = math.sin(dphi / 2) ** 2 + math.cos(phi1) * math.cos(phi2) * math.sin(dlambda / 2) ** 2
    return 2 * 6371000 * math.asin(math.sqrt(a))


@unittest.skipUnless(os.geteuid() == 0,
                     "needs root: the real GeoClue daemon runs in private mount and network "
                     "namespaces with its own configuration bound over /etc/geoclue/geoclue.conf")
class RealGeoClueTest(ToolTestCase):

    def geoClueCommand(self, session, extraConfig=""):
        """The command that runs a fresh GeoClue with this test's configuration."""
        config = session.path("geoclue.conf")
        with open(config, "w") as file:
            file.write(BASE_CONFIG.format(port=WEB_PORT) + extraConfig)
        answer = json.dumps({"location": {"lat": WEB_LATITUDE, "lng": WEB_LONGITUDE},
                             "accuracy": WEB_ACCURACY})
        return ["/usr/bin/unshare", "--mount", "--net", "--propagation", "private",
                PYTHON, os.path.join(HERE, "geoclue_sandbox.py"),
                "--config", config, "--port", str(WEB_PORT), "--answer", answer]

    def startGeoClue(self, session, extraConfig=""):
        daemon = session.start("geoclue", self.geoClueCommand(session, extraConfig))
        session.waitForService(daemon)

    def startAgent(self, session, maxAccuracyLevel):
        agent = session.startScript("agent", "geoclue_agent.py",
                                    ["--max-accuracy-level", str(maxAccuracyLevel)])
        self.assertEqual(readLine(agent, 20, "the agent"), "ready", session.logs())

    def testLocationFromTheWebSource(self):
        session = self.session()
        self.startGeoClue(session)
        self.startAgent(session, maxAccuracyLevel=8)
        self.assertNearTheWebAnswer(self.runTool(session, timeout=30))

    def assertNearTheWebAnswer(self, run):
        self.assertEqual(sorted(run.record), ["accuracy", "latitude", "longitude"], run.line)
        self.assertAlmostEqual(run.record["accuracy"], WEB_ACCURACY + PRIVACY_ACCURACY, delta=1)
        shift = distanceMetres(WEB_LATITUDE, WEB_LONGITUDE,
                               run.record["latitude"], run.record["longitude"])
        self.assertLess(shift, PRIVACY_SHIFT_METRES, run.line)

    def testStartedByTheBusOnDemand(self):
        # As on a desktop where GeoClue has exited while idle: the tool's first call starts
        # it, and the desktop's agent registers again once GeoClue is back on the bus.
        session = self.session()
        session.makeActivatable(self.geoClueCommand(session))

        def agentRegistersOnceGeoClueRuns(tool):
            session.waitForService(tool)
            self.startAgent(session, maxAccuracyLevel=8)

        run = self.runTool(session, timeout=30, meanwhile=agentRegistersOnceGeoClueRuns)
        self.assertNearTheWebAnswer(run)

    def testLocationSwitchedOffByTheAgent(self):
        session = self.session()
        self.startGeoClue(session)
        self.startAgent(session, maxAccuracyLevel=0)
        run = self.runTool(session, timeout=30)
        self.assertCode(run, 1)
        self.assertLess(run.seconds, 10)

    def testToolDisallowedByConfiguration(self):
        session = self.session()
        self.startGeoClue(session, DISALLOWED_APP.format(desktop_id=options.desktop_id))
        self.startAgent(session, maxAccuracyLevel=8)
        run = self.runTool(session, timeout=30)
        self.assertCode(run, 1)
        self.assertLess(run.seconds, 10)

    def testNoAgentTimesOut(self):
        # Without an agent GeoClue never answers CreateClient: only the deadline ends the run.
        session = self.session()
        self.startGeoClue(session)
        run = self.runTool(session, timeout=2)
        self.assertCode(run, 3)
        self.assertGreaterEqual(run.seconds, 2)
        self.assertLess(run.seconds, 2 + 3)


if __name__ == "__main__":
    main()

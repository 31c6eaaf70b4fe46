"""GeoClue for the system tests: the real daemon, cut off from the machine's own setup, with a
loopback web location source and a test agent; and the scripted stand-in."""

import json
import math
import os

from system_fixture import HERE, HOST_GENERATION, PYTHON, readLine

# What the web location service answers: somewhere in Paris, to 25 m.
WEB_LATITUDE = 48.8584
WEB_LONGITUDE = 2.2945
WEB_ACCURACY = 25.0
WEB_PORT = 8080  # free for sure: the daemon's network namespace is a new one

# GeoClue's whole configuration in a test: the web source under [wifi] asks the loopback service,
# every other source is off. Without a wifi device, GeoClue 2.6 and 2.7 ask that service for the
# machine's address alone from the wifi source, 2.8 from its IP source, [ip], with the [wifi]
# section's URL (2.6 and 2.7 take [ip] for an application's section and ignore it). GeoClue's
# static source (2.7 on; also an application's section for 2.6) is on only where a test gives
# /etc/geolocation, which it serves: on, with the wifi source off, it would also keep 2.7 from
# asking the web service at all.
BASE_CONFIG = """[agent]
whitelist=geoclue-demo-agent

[ip]
enable=true
method=ichnaea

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

[static-source]
enable={static}
"""

# GeoClue's privacy at NEIGHBORHOOD level, the tool's 3 km: it adds 3000 m to the accuracy
# and moves the point by a couple of kilometres. That is the wifi source's, which answers for the
# machine's address alone in 2.6 and 2.7; 2.8's IP source passes the web service's answer on as
# it is (a real service answers an address alone with a city's accuracy).
PRIVACY_ACCURACY = 3000.0
PRIVACY_SHIFT_METRES = 5000.0
# The generations whose GeoClue answers from its IP source.
IP_SOURCE_GENERATIONS = ("forky",)

# A section of GeoClue's configuration that refuses one application by its desktop id.
DISALLOWED_APP = """
[{desktop_id}]
allowed=false
system=false
users=
"""

# The stand-in's fix (geoclue_stand_in.py), as the tool must print it.
FIX_LINE = '{"accuracy":1234.5,"latitude":-33.8567844,"longitude":151.213108}'



def distanceMetres(lat1, lon1, lat2, lon2):
    """Great-circle distance on a sphere of the Earth's mean radius."""
    phi1, phi2 = math.radians(lat1), math.radians(lat2)
    dphi = phi2 - phi1
    dlambda = math.radians(lon2 - lon1)
    a = math.sin(dphi / 2) ** 2 + math.cos(phi1) * math.cos(phi2) * math.sin(dlambda / 2) ** 2
    return 2 * 6371000 * math.asin(math.sqrt(a))


def assertNearTheWebAnswer(run, generation=HOST_GENERATION):
    """The run's line is the web source's answer as GeoClue of `generation` gives it at the
    tool's level."""
    assert sorted(run.record) == ["accuracy", "latitude", "longitude"], run.line
    if generation in IP_SOURCE_GENERATIONS:
        assert run.record == {"accuracy": WEB_ACCURACY, "latitude": WEB_LATITUDE,
                              "longitude": WEB_LONGITUDE}, run.line
        return
    assert abs(run.record["accuracy"] - (WEB_ACCURACY + PRIVACY_ACCURACY)) <= 1, run.line
    shift = distanceMetres(WEB_LATITUDE, WEB_LONGITUDE,
                           run.record["latitude"], run.record["longitude"])
    assert shift < PRIVACY_SHIFT_METRES, run.line


class RealGeoClue:
    """The real GeoClue daemon of one session, fresh for each test: it caches fixes.
    `daemons` tells its command (system_fixture.Daemons)."""

    def __init__(self, session, daemons):
        self.session = session
        self.daemons = daemons

    def command(self, extraConfig="", answer=None, geolocation=None):
        """The command that runs a fresh GeoClue with this configuration and web answer, and
        with `geolocation` as /etc/geolocation and the static source on, when given."""
        config = self.session.path("geoclue.conf")
        with open(config, "w") as file:
            file.write(BASE_CONFIG.format(port=WEB_PORT, static=str(bool(geolocation)).lower())
                       + extraConfig)
        etc = ["--etc", self.daemons.etc]
        if geolocation:
            etc += ["--geolocation", self.session.path("geolocation")]
            with open(etc[-1], "w") as file:
                file.write(geolocation)
        answer = answer or {"location": {"lat": WEB_LATITUDE, "lng": WEB_LONGITUDE},
                            "accuracy": WEB_ACCURACY}
        return ["/usr/bin/unshare", "--mount", "--net", "--propagation", "private",
                PYTHON, os.path.join(HERE, "geoclue_sandbox.py"),
                "--config", config] + etc + ["--port", str(WEB_PORT),
                "--answer", json.dumps(answer), "--"] + self.daemons.geoclue

    def start(self, extraConfig="", answer=None, geolocation=None):
        daemon = self.session.start("geoclue", self.command(extraConfig, answer, geolocation))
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

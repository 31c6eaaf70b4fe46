#!/usr/bin/python3
"""The tool against the scripted GeoClue stand-in (geoclue_stand_in.py): failures,
misbehaviour and timing of the service that the real daemon cannot be made to show on demand.
"""

import json
import os
import time

from system_fixture import Session, ToolTestCase, main, options, readLine

# The stand-in's fix, as the tool must print it.
FIX_LINE = '{"accuracy":1234.5,"latitude":-33.8567844,"longitude":151.213108}'

# Scenario, and the line the tool must print, long before its deadline.
OUTCOMES = [
    ("fix", FIX_LINE),
    ("fix-before-start-reply", FIX_LINE),
    ("spoofed-sender", FIX_LINE),
    ("spoofed-client", FIX_LINE),
    ("start-failed", '{"code":2}'),
    ("start-denied", '{"code":1}'),
    ("stopped", '{"code":1}'),
    ("leaves", '{"code":2}'),
    ("missing-accuracy", '{"code":2}'),
    ("latitude-string", '{"code":2}'),
    ("latitude-nan", '{"code":2}'),
    ("accuracy-infinite", '{"code":2}'),
]

DEADLINE = 30  # seconds, far beyond any of the outcomes above
PROMPTLY = 10  # seconds; a run that takes longer waited for something that never came


def startStandIn(session, scenario):
    """Starts the stand-in on the session's bus; returns the path of its record."""
    record = session.path("record.json")
    standIn = session.startScript("stand-in", "geoclue_stand_in.py",
                                  ["--scenario", scenario, "--record", record])
    if readLine(standIn, 20, "the stand-in") != "ready":
        raise AssertionError(session.logs())
    return record


class StandInTest(ToolTestCase):

    def testOutcomes(self):
        for scenario, line in OUTCOMES:
            with self.subTest(scenario), Session() as session:
                startStandIn(session, scenario)
                run = self.runTool(session, DEADLINE)
                self.assertEqual(run.line, line)
                self.assertLess(run.seconds, PROMPTLY)

    def testClientIsConfiguredBeforeStart(self):
        session = self.session()
        recordPath = startStandIn(session, "fix")
        run = self.runTool(session, DEADLINE)
        self.assertEqual(run.line, FIX_LINE)
        with open(recordPath) as file:
            record = json.load(file)
        calls = record["calls"]
        self.assertEqual(calls[0], "CreateClient", calls)
        self.assertIn("Start", calls)
        self.assertLess(calls.index("Set DesktopId"), calls.index("Start"), calls)
        self.assertLess(calls.index("Set RequestedAccuracyLevel"), calls.index("Start"), calls)
        self.assertEqual(record["DesktopId"], options.desktop_id)
        self.assertEqual(record["RequestedAccuracyLevel"], 5)  # NEIGHBORHOOD, for 3 km

    def testBusGoingAway(self):
        # Started, nothing pending: only the connection's own end can tell the tool.
        session = self.session()
        recordPath = startStandIn(session, "started-without-fix")

        def busStopsAfterStart(tool):
            deadline = time.monotonic() + PROMPTLY
            while time.monotonic() < deadline and tool.poll() is None:
                if os.path.exists(recordPath):
                    with open(recordPath) as file:
                        if "Start" in json.load(file)["calls"]:
                            break
                time.sleep(0.05)
            time.sleep(0.3)  # for Start's reply to reach the tool
            session.stopBus()

        run = self.runTool(session, DEADLINE, meanwhile=busStopsAfterStart)
        self.assertEqual(run.line, '{"code":2}')
        self.assertLess(run.seconds, PROMPTLY)


class UnansweredCallTest(ToolTestCase):

    def testOnlyTheDeadlineEndsTheWait(self):
        # D-Bus's own 25 s limit on a call must not turn a long wait into an error.
        session = self.session()
        startStandIn(session, "no-answer")
        run = self.runTool(session, timeout=30)
        self.assertEqual(run.line, '{"code":3}')
        self.assertGreaterEqual(run.seconds, 30)
        self.assertLess(run.seconds, 30 + 5)


if __name__ == "__main__":
    main()

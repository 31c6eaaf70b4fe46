#!/usr/bin/python3
"""The tool where there is no GeoClue to ask, and where nobody reads its answer."""

import os

from system_fixture import ToolTestCase, main

DEADLINE = 30  # seconds, far beyond an answer given at once
PROMPTLY = 10


class WithoutGeoClueTest(ToolTestCase):

    def testLocationServicesOff(self):
        session = self.session()
        cases = [
            ("bus without GeoClue", None),
            ("no bus at all", "unix:path=" + session.path("no_such_socket")),
        ]
        for name, address in cases:
            with self.subTest(name):
                run = self.runTool(session, DEADLINE, address=address)
                self.assertCode(run, 1)
                self.assertLess(run.seconds, PROMPTLY)

    def testClosedStandardOutput(self):
        # The reader has gone away: the write fails, but the exit status and standard error
        # must not tell of it.
        session = self.session()
        readEnd, writeEnd = os.pipe()
        os.close(readEnd)
        try:
            self.runTool(session, DEADLINE, stdout=writeEnd)
        finally:
            os.close(writeEnd)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Shows the tool at work against the real GeoClue daemon, on any machine, without touching the
machine's own setup: a private system bus, GeoClue in namespaces of its own with its own
configuration, a loopback web location service answering the position given here, and an agent
standing in for the desktop's. These are the system tests' own fixtures.

Prints the tool's line on standard output; what it set up goes to standard error.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "tests")
sys.path[:0] = [TESTS, os.path.join(TESTS, "system")]

from geoclue_fixture import RealGeoClue  # noqa: E402
from system_fixture import Daemons, Session, runTool  # noqa: E402


def main():
    parser = argparse.ArgumentParser(
        prog="scripts/demo",
        description="Runs pemberix-locate against the real GeoClue daemon in a private sandbox.")
    parser.add_argument("--binary", required=True, help=argparse.SUPPRESS)
    parser.add_argument("--latitude", type=float, default=48.8584,
                        help="latitude the web location service answers (default: %(default)s)")
    parser.add_argument("--longitude", type=float, default=2.2945,
                        help="longitude it answers (default: %(default)s)")
    parser.add_argument("--accuracy", type=float, default=25.0,
                        help="accuracy in metres it answers (default: %(default)s)")
    outcome = parser.add_mutually_exclusive_group()
    outcome.add_argument("--refuse", action="store_true",
                         help="the agent has location switched off: {\"code\":1}")
    outcome.add_argument("--no-agent", action="store_true",
                         help="no agent runs, so GeoClue never answers: {\"code\":3} at the limit")
    parser.add_argument("--timeout", type=float, default=10,
                        help="the tool's --timeout in seconds (default: %(default)s)")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("scripts/demo needs root: GeoClue runs in private mount and network namespaces")

    def say(text):
        print("demo: " + text, file=sys.stderr, flush=True)

    with Session() as session:
        geoclue = RealGeoClue(session, Daemons())
        geoclue.start(answer={"location": {"lat": args.latitude, "lng": args.longitude},
                              "accuracy": args.accuracy})
        say("GeoClue runs on a private system bus; its web source answers %g, %g to %g m"
            % (args.latitude, args.longitude, args.accuracy))
        if args.no_agent:
            say("no agent: GeoClue holds the request, so the tool waits out its limit")
        else:
            level = 0 if args.refuse else 8
            geoclue.startAgent(maxAccuracyLevel=level)
            say("the agent has location %s" % ("switched off" if args.refuse else "on"))
            if not args.refuse:
                say("at the tool's three kilometres GeoClue moves the point by a kilometre or "
                    "two and adds 3000 m to the accuracy, to protect the person")
        say("running pemberix-locate --timeout %g" % args.timeout)
        run = runTool(session, args.timeout, binary=os.path.abspath(args.binary))
        print(run.line, flush=True)
        say("answered in %.2f s" % run.seconds)


if __name__ == "__main__":
    main()

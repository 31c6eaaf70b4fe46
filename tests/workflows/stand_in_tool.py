"""A scripted stand-in for the tool, for the contract check's tests: it prints what the case in
$STAND_IN_CASE (JSON) says, so that the check meets the broken runs the real tool never makes
here. Fields: "out" and "err" (text for standard output and error), "trace" (text for standard
error when $PEMBERIX_LOCATE_DEBUG is 1), "status" (the exit status) and "sleep" (seconds to wait
before printing)."""

import json
import os
import sys
import time

case = json.loads(os.environ["STAND_IN_CASE"])
time.sleep(case.get("sleep", 0))
sys.stdout.buffer.write(case.get("out", "").encode())
error = case.get("err", "")
if os.environ.get("PEMBERIX_LOCATE_DEBUG") == "1":
    error += case.get("trace", "")
sys.stderr.buffer.write(error.encode())
sys.exit(case.get("status", 0))

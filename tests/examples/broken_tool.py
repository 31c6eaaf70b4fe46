#!/usr/bin/python3
"""A scripted stand-in for pemberix-locate that answers as only a broken tool would: the real tool
always writes one whole line of one of its two shapes, so what a caller makes of anything else
can be shown only with this. It writes BROKEN_TOOL_OUTPUT to standard output as it stands, then
ends as BROKEN_TOOL_ENDING says: `killed` (by SIGKILL, as a crash or the system would end it) or
an exit status."""

import os
import signal

os.write(1, os.environ["BROKEN_TOOL_OUTPUT"].encode())
ending = os.environ["BROKEN_TOOL_ENDING"]
if ending == "killed":
    os.kill(os.getpid(), signal.SIGKILL)
os._exit(int(ending))

"""scripts/demo as a newcomer meets it, on the tool built here: a real location line from the
real GeoClue, and a demo that ends well."""

import os
import re
import subprocess

from build_config import config
from markers import needsRoot
from system_fixture import HERE

DEMO = os.path.join(HERE, "..", "..", "scripts", "demo.py")
POSITION = re.compile(r'\{"accuracy":[-0-9.e+]+,"latitude":[-0-9.e+]+,"longitude":[-0-9.e+]+\}\n')


@needsRoot
def testTheDemoPrintsARealPosition():
    demo = subprocess.run(["/usr/bin/python3", DEMO, "--binary", config.binary, "--timeout", "30"],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=120)
    # Its own exit status counts too: a line followed by a failure is no demo.
    assert demo.returncode == 0, demo.stderr
    assert POSITION.fullmatch(demo.stdout), (demo.stdout, demo.stderr)

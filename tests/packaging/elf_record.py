"""Reads the identity record out of an ELF executable, the way anyone can: with objcopy."""

import os
import subprocess
import tempfile


def embeddedRecord(executable, section):
    """The bytes of `section` in `executable`; the executable itself is left untouched."""
    with tempfile.TemporaryDirectory(prefix="pemberix-record-") as scratch:
        dumped = os.path.join(scratch, "record")
        # objcopy rewrites its input unless it is given an output file.
        subprocess.run(["objcopy", "--dump-section", "%s=%s" % (section, dumped), executable,
                        os.path.join(scratch, "copy")], check=True, capture_output=True)
        with open(dumped, "rb") as file:
            return file.read()

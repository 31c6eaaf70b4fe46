"""What the tests read out of an ELF executable, the way anyone can: the identity record, with
objcopy, and the Debian architecture it was built for, from its header."""

import os
import subprocess
import tempfile

# The ELF machines the tool is built for: Debian's name for each, and the GNU triplet whose
# binutils read its executables (this machine's plain objcopy reads only this machine's kind).
MACHINES = {62: ("amd64", "x86_64-linux-gnu"), 183: ("arm64", "aarch64-linux-gnu")}


def _machine(executable):
    with open(executable, "rb") as file:
        header = file.read(20)
    assert header[:6] == b"\x7fELF\x02\x01", "not a 64-bit little-endian ELF file: %r" % header
    return MACHINES[int.from_bytes(header[18:20], "little")]


def debianArchitecture(executable):
    """The Debian architecture whose processor runs `executable`."""
    return _machine(executable)[0]


def embeddedRecord(executable, section):
    """The bytes of `section` in `executable`; the executable itself is left untouched."""
    objcopy = _machine(executable)[1] + "-objcopy"
    with tempfile.TemporaryDirectory(prefix="pemberix-record-") as scratch:
        dumped = os.path.join(scratch, "record")
        # objcopy rewrites its input unless it is given an output file.
        subprocess.run([objcopy, "--dump-section", "%s=%s" % (section, dumped), executable,
                        os.path.join(scratch, "copy")], check=True, capture_output=True)
        with open(dumped, "rb") as file:
            return file.read()

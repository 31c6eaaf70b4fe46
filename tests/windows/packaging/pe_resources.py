"""Reads a Windows executable's resources back the way anyone can: wrestool (icoutils) takes
each resource out as bytes, and the version resource is decoded here from its published layout
(VS_VERSIONINFO: nested blocks of length, value length, type, UTF-16 key, value, children, each
aligned to 32 bits)."""

import re
import struct
import subprocess

RT_VERSION = 16
RT_MANIFEST = 24
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


def resourceList(executable):
    """(type, name, language) of every resource in `executable`, as wrestool lists them."""
    listed = subprocess.run(["wrestool", "--list", executable], check=True, capture_output=True,
                            text=True).stdout
    return [(int(type_), int(name), int(language)) for type_, name, language in
            re.findall(r"--type=(\d+) --name=(\d+) --language=(\d+)", listed)]


def resource(executable, type_, name):
    """The bytes of resource `name` of `type_`, in whatever language it is stored."""
    return subprocess.run(["wrestool", "--extract", "--raw", "--type=%d" % type_,
                           "--name=%d" % name, executable],
                          check=True, capture_output=True).stdout


def _align(offset):
    return (offset + 3) & ~3


def _block(data, offset):
    """(key, value bytes, is text, children, end) of the block at `offset`."""
    length, valueLength, isText = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    keyEnd = offset + 6
    while data[keyEnd:keyEnd + 2] != b"\0\0":
        keyEnd += 2
    key = data[offset + 6:keyEnd].decode("utf-16-le")
    valueStart = _align(keyEnd + 2)
    # A text value's length counts UTF-16 units, a binary one's bytes.
    valueEnd = valueStart + valueLength * (2 if isText else 1)
    value = data[valueStart:min(valueEnd, end)]
    children = []
    child = _align(valueEnd)
    while child < end:
        children.append(_block(data, child))
        child = _align(children[-1][4])
    return key, value, isText, children, end


def _text(value):
    return value.decode("utf-16-le").split("\0", 1)[0]


def versionInfo(data):
    """The version resource `data` decoded: `fixed` (VS_FIXEDFILEINFO's fields), `strings`
    ({string table name: {key: value}}) and `translations` ([(language, code page)])."""
    key, value, _, children, _ = _block(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError("not a version resource: %r" % key)
    fields = struct.unpack_from("<13I", value)
    fixed = {
        "signature": fields[0],
        "file_version": (fields[2] >> 16, fields[2] & 0xFFFF, fields[3] >> 16, fields[3] & 0xFFFF),
        "product_version": (fields[4] >> 16, fields[4] & 0xFFFF, fields[5] >> 16,
                            fields[5] & 0xFFFF),
        "flags": fields[7] & fields[6],
        "os": fields[8],
        "type": fields[9],
    }
    strings, translations = {}, []
    for name, _, _, blocks, _ in children:
        if name == "StringFileInfo":
            for table, _, _, entries, _ in blocks:
                strings[table] = {entry[0]: _text(entry[1]) for entry in entries}
        elif name == "VarFileInfo":
            for var, varValue, _, _, _ in blocks:
                if var == "Translation":
                    pairs = struct.unpack("<%dH" % (len(varValue) // 2), varValue)
                    translations += list(zip(pairs[::2], pairs[1::2]))
    return {"fixed": fixed, "strings": strings, "translations": translations}

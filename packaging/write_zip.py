#!/usr/bin/python3
"""Writes a ZIP archive that depends on nothing but the files' names, contents and whether they
are executable: members in name order, each dated SOURCE_DATE_EPOCH (in UTC), mode 0755 or 0644,
no owner and no other extra field. cpack's own ZIP takes its order from the file system and its
owner from the one packaging.

Usage: write_zip.py ARCHIVE DIRECTORY MEMBER...  (members relative to DIRECTORY)"""

import os
import stat
import sys
import time
import zipfile


def main(archive, directory, *members):
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    # The oldest date a ZIP archive can hold.
    dateTime = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(archive, "w") as output:
        for member in sorted(members):
            with open(os.path.join(directory, member), "rb") as file:
                executable = os.fstat(file.fileno()).st_mode & stat.S_IXUSR
                data = file.read()
            info = zipfile.ZipInfo(member, dateTime)
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            output.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    main(*sys.argv[1:])

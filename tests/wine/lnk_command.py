#!/usr/bin/env python3
"""Prints a Windows shortcut's (.lnk) working folder, then its arguments,
one a line, as the shell link format stores them."""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS = 1, 2, 4, 8, 16, 32
UNICODE = 0x80


def main(path):
    data = open(path, "rb").read()
    if struct.unpack_from("<I", data, 0)[0] != 0x4C:
        sys.exit(f"{path}: not a shortcut")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & HAS_LINK_INFO:
        at += struct.unpack_from("<I", data, at)[0]
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if flags & UNICODE else 1
            text = data[at + 2 : at + 2 + count * width]
            strings[flag] = text.decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
            at += 2 + count * width
    print(strings.get(HAS_WORKING_DIR, ""))
    print(strings.get(HAS_ARGUMENTS, ""))


main(sys.argv[1])

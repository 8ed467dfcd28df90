#!/usr/bin/env python3
"""Writes a copy of a configured launcher whose archive resource (RT_RCDATA
16000) is damaged in place, as no builder would write it, for the tests of
the launcher's checks.

damage_archive_resource.py IN OUT --rename OLD NEW   (NEW as long as OLD)
damage_archive_resource.py IN OUT --size NAME VALUE  (the data size field)
"""
import argparse
import struct
import sys

import pefile

RT_RCDATA = 10
ARCHIVE_RESOURCE = 16000


def resource_span(pe):
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != RT_RCDATA:
            continue
        for name in kind.directory.entries:
            if name.id == ARCHIVE_RESOURCE:
                data = name.directory.entries[0].data.struct
                return pe.get_offset_from_rva(data.OffsetToData), data.Size
    sys.exit("no archive resource")


def entry_offsets(image, start, size):
    """(name offset, name, size-field offset) of every entry."""
    count = struct.unpack_from("<i", image, start)[0]
    at = start + 4
    for _ in range(count):
        zero = image.index(b"\0", at, start + size)
        name = bytes(image[at:zero])
        size_field = zero + 1 + 8
        yield at, name, size_field
        at = size_field + 4 + struct.unpack_from("<I", image, size_field)[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("output")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--rename", nargs=2, metavar=("OLD", "NEW"))
    group.add_argument("--size", nargs=2, metavar=("NAME", "VALUE"))
    args = parser.parse_args()

    pe = pefile.PE(args.input, fast_load=False)
    image = bytearray(pe.__data__)
    start, size = resource_span(pe)
    target = (args.rename or args.size)[0].encode("cp1252")
    for name_offset, name, size_field in entry_offsets(image, start, size):
        if name != target:
            continue
        if args.rename:
            new = args.rename[1].encode("cp1252")
            if len(new) != len(name):
                sys.exit("the new name must be as long as the old one")
            image[name_offset:name_offset + len(new)] = new
        else:
            struct.pack_into("<I", image, size_field, int(args.size[1], 0))
        break
    else:
        sys.exit("no archive named " + target.decode("cp1252"))
    with open(args.output, "wb") as out:
        out.write(image)


if __name__ == "__main__":
    main()

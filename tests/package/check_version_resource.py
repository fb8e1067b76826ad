#!/usr/bin/env python3
"""Reads the version resource back from built DLLs and compares it with the version set
in the public header: the fixed file and product versions, the file type, and the
strings a file's properties show (FileVersion, ProductVersion, ProductName,
FileDescription, OriginalFilename).

Usage: check_version_resource.py VORNIK-H DLL...

The PE file is read directly: headers, section table, the resource tree down to
RT_VERSION, then the VS_VERSIONINFO blocks.
"""
import re
import struct
import sys

RT_VERSION = 16
VFT_DLL = 2
FIXED_SIGNATURE = 0xFEEF04BD


def header_version(path):
    text = open(path, encoding="utf-8").read()
    number = {
        part: int(re.search(r"#define VORNIK_VERSION_%s (\d+)" % part, text).group(1))
        for part in ("MAJOR", "MINOR", "PATCH")
    }
    string = re.search(r'#define VORNIK_VERSION_STRING "([^"]*)"', text).group(1)
    return (number["MAJOR"], number["MINOR"], number["PATCH"]), string


def resource_section(image):
    """The bytes of the resource directory and the RVA they start at."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    rva, size = struct.unpack_from("<II", image, directories + 2 * 8)  # entry 2: resources
    if size == 0:
        raise ValueError("no resources")
    table = optional + optional_size
    for i in range(sections):
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        if vaddr <= rva < vaddr + max(vsize, rawsize):
            start = rawptr + (rva - vaddr)
            return image[start:start + size], rva
    raise ValueError("resource directory outside every section")


def version_resource(image):
    """The bytes of the first RT_VERSION resource."""
    rsrc, base = resource_section(image)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", rsrc, offset + 12)
        for i in range(named + ids):
            yield struct.unpack_from("<II", rsrc, offset + 16 + 8 * i)

    def first_leaf(offset):
        for _, target in entries(offset):
            if target & 0x80000000:
                return first_leaf(target & 0x7FFFFFFF)
            data_rva, size = struct.unpack_from("<II", rsrc, target)
            return rsrc[data_rva - base:data_rva - base + size]
        raise ValueError("empty resource directory")

    for ident, target in entries(0):
        if ident == RT_VERSION and target & 0x80000000:
            return first_leaf(target & 0x7FFFFFFF)
    raise ValueError("no version resource")


def align4(offset):
    return (offset + 3) & ~3


def parse_block(data, offset):
    """One VS_VERSIONINFO-style block: (key, value bytes, is_text, children)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    value_end = value_start + value_length * (2 if is_text else 1)
    value = data[value_start:value_end]
    children = []
    child = align4(value_end)
    while child < end:
        block = parse_block(data, child)
        children.append(block)
        child = align4(child + struct.unpack_from("<H", data, child)[0])
    return key, value, is_text, children


def read_version(path):
    image = open(path, "rb").read()
    key, fixed, _, children = parse_block(version_resource(image), 0)
    if key != "VS_VERSION_INFO":
        raise ValueError("version resource key is %r" % key)
    fields = struct.unpack_from("<13I", fixed)
    if fields[0] != FIXED_SIGNATURE:
        raise ValueError("bad VS_FIXEDFILEINFO signature")

    def quad(high, low):
        return (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)

    strings = {}
    for child_key, _, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, _, values in tables:
                for name, value, _, _ in values:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return {
        "file": quad(fields[2], fields[3]),
        "product": quad(fields[4], fields[5]),
        "type": fields[9],
        "strings": strings,
    }


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    numbers, string = header_version(argv[1])
    quad = numbers + (0,)
    expected_strings = {
        "FileVersion": "%d.%d.%d.0" % numbers,
        "ProductVersion": string,
        "ProductName": "Vornik",
        "OriginalFilename": "Vornik.dll",
    }
    failed = 0
    for dll in argv[2:]:
        problems = []
        try:
            found = read_version(dll)
        except (ValueError, KeyError, struct.error, UnicodeDecodeError) as error:
            problems.append("unreadable version resource: %s" % error)
        else:
            if found["file"] != quad:
                problems.append("fixed file version %s, header says %s" % (found["file"], quad))
            if found["product"] != quad:
                problems.append("fixed product version %s, header says %s" % (found["product"], quad))
            if found["type"] != VFT_DLL:
                problems.append("file type %d is not VFT_DLL" % found["type"])
            for name, want in expected_strings.items():
                got = found["strings"].get(name)
                if got != want:
                    problems.append("%s is %r, expected %r" % (name, got, want))
            if not found["strings"].get("FileDescription"):
                problems.append("no FileDescription")
        for problem in problems:
            print("FAILED: %s: %s" % (dll, problem), file=sys.stderr)
        if not problems:
            print("%s: version %s" % (dll, string))
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

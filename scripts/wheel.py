#!/usr/bin/env python3
"""Writes a wheel of the Python package `vornik` with one shipped library inside.

  wheel.py LIBRARY TAG OUT-DIR
      LIBRARY  the library file to bundle (dist/linux-x86_64/libvornik.so, or a
               dist/win*/Vornik.dll), stored in the package as libvornik.so or
               Vornik.dll, the name the package looks for beside itself
      TAG      the wheel's tag: py3-none-manylinux_2_17_x86_64, py3-none-win32 or
               py3-none-win_amd64
  prints the path of OUT-DIR/vornik-<version>-<TAG>.whl, which it wrote.

The version is the library's (VORNIK_VERSION_STRING of include/vornik.h); the package is
python/vornik/*.py. Only the standard library is used: the wheel is a zip with the
package, the library and a dist-info folder (METADATA, WHEEL, the license, and RECORD
with each file's SHA-256 and size). The same inputs give the same bytes: entries in a
fixed order, each dated from SOURCE_DATE_EPOCH or else the last commit, as
scripts/package.sh dates the release archives.
"""
import base64
import hashlib
import os
import re
import subprocess
import sys
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TAGS = {
    "py3-none-manylinux_2_17_x86_64": "libvornik.so",
    "py3-none-win32": "Vornik.dll",
    "py3-none-win_amd64": "Vornik.dll",
}
SUMMARY = "One ordered tree of values (JSON's kinds included), through the Vornik library"


def version():
    header = open(os.path.join(ROOT, "include", "vornik.h")).read()
    return re.search(r'^#define VORNIK_VERSION_STRING "([^"]*)"$', header, re.M).group(1)


def epoch():
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        return int(subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], check=True,
                                  capture_output=True, text=True).stdout)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return int(time.time())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def metadata(number):
    description = (
        "A small pure-Python layer over the Vornik library, bundled in the wheel and\n"
        "called through ctypes: `vornik.root()`, `Node.load_json(text)`,\n"
        "`Node.find_path(path)`, `Node.value`, `Node.save_json(indent)`, iteration over\n"
        "a node's children, sorts, copies and moves, and the library's own tree format.\n"
        "A refused call raises `vornik.Error` with the library's sentence.\n")
    return ("Metadata-Version: 2.1\nName: vornik\nVersion: %s\nSummary: %s\nLicense: MIT\n"
            "Requires-Python: >=3.8\nDescription-Content-Type: text/markdown\n\n%s"
            % (number, SUMMARY, description)).encode()


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (name, digest, len(data))


def write(library, tag, out):
    if tag not in TAGS:
        raise SystemExit("wheel.py: unknown tag %s (one of %s)" % (tag, ", ".join(sorted(TAGS))))
    number = version()
    info = "vornik-%s.dist-info" % number
    package = os.path.join(ROOT, "python", "vornik")
    entries = [("vornik/%s" % name, read(os.path.join(package, name)), 0o644)
               for name in sorted(os.listdir(package)) if name.endswith(".py")]
    entries.append(("vornik/%s" % TAGS[tag], read(library), 0o755))
    entries.append(("%s/LICENSE" % info, read(os.path.join(ROOT, "LICENSE")), 0o644))
    entries.append(("%s/METADATA" % info, metadata(number), 0o644))
    wheel = "Wheel-Version: 1.0\nGenerator: vornik scripts/wheel.py\nRoot-Is-Purelib: false\nTag: %s\n" % tag
    entries.append(("%s/WHEEL" % info, wheel.encode(), 0o644))
    record = "".join(record_line(name, data) for name, data, _ in entries) + "%s/RECORD,,\n" % info
    entries.append(("%s/RECORD" % info, record.encode(), 0o644))

    # Zip times are local-free fields from 1980 on, in two-second steps.
    stamp = time.gmtime(max(epoch(), 315532800))[:6]
    path = os.path.join(out, "vornik-%s-%s.whl" % (number, tag))
    os.makedirs(out, exist_ok=True)
    with zipfile.ZipFile(path + ".part", "w") as archive:
        for name, data, mode in entries:
            entry = zipfile.ZipInfo(name, stamp)
            entry.external_attr = (0o100000 | mode) << 16
            entry.create_system = 3  # Unix, so that the mode is read
            archive.writestr(entry, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    os.replace(path + ".part", path)
    return path


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    print(write(*argv[1:]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

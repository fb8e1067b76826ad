#!/usr/bin/env python3
"""Checks the Python package's wheels in dist/ as pip and their users meet them.

  check_wheels.py contents DIST-DIR SOURCE-DIR
      each of the three wheels (Linux x86-64, 32-bit and 64-bit Windows): its name and
      tag, exactly the expected entries, RECORD's SHA-256 and size of every other entry,
      WHEEL and METADATA (name, the header's version, Requires-Python), the package's
      files as in python/vornik, the library the one in dist/ for its build (a DLL of
      its machine), and the same bytes again from scripts/wheel.py; and that the
      package declares every function of dist/include/vornik.cdef with its types
  check_wheels.py install DIST-DIR SOURCE-DIR
      installs the Linux wheel with pip, offline (--no-index), into a fresh virtual
      environment and runs python/tests there with unittest, against the library the
      wheel bundles

Exits 1 and names every problem otherwise.
"""
import base64
import calendar
import ctypes
import hashlib
import importlib.util
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

# (tag, library in dist/, its name in the package, PE machine or None for ELF)
WHEELS = [
    ("py3-none-manylinux_2_17_x86_64", "linux-x86_64/libvornik.so", "libvornik.so", None),
    ("py3-none-win32", "win32/Vornik.dll", "Vornik.dll", 0x14C),
    ("py3-none-win_amd64", "win64/Vornik.dll", "Vornik.dll", 0x8664),
]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def version_of(src):
    header = open(os.path.join(src, "include", "vornik.h")).read()
    return re.search(r'#define VORNIK_VERSION_STRING "([^"]*)"', header).group(1)


def pe_machine(data):
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    at = struct.unpack_from("<I", data, 0x3C)[0]
    if data[at:at + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", data, at + 4)[0]


def fields(text):
    """The header fields of a METADATA or WHEEL text, as {name: [values]}."""
    found = {}
    for line in text.split("\n\n", 1)[0].splitlines():
        name, _, value = line.partition(": ")
        found.setdefault(name, []).append(value)
    return found


def check_wheel(dist, src, version, tag, library, inside, machine, problems):
    name = "vornik-%s-%s.whl" % (version, tag)
    path = os.path.join(dist, name)
    info = "vornik-%s.dist-info" % version
    package = os.path.join(src, "python", "vornik")
    sources = {"vornik/%s" % f: os.path.join(package, f) for f in os.listdir(package) if f.endswith(".py")}
    expected = set(sources) | {"vornik/" + inside} | {"%s/%s" % (info, f) for f in
                                                      ("LICENSE", "METADATA", "WHEEL", "RECORD")}
    try:
        archive = zipfile.ZipFile(path)
    except (OSError, zipfile.BadZipFile) as error:
        problems.append("%s: cannot open: %s" % (name, error))
        return
    with archive:
        names = archive.namelist()
        if len(names) != len(set(names)) or set(names) != expected:
            problems.append("%s: entries %s, expected %s" % (name, sorted(names), sorted(expected)))
            return
        data = {n: archive.read(n) for n in names}
        stamp = archive.getinfo(names[0]).date_time

    record = data[info + "/RECORD"].decode()
    listed = {}
    for line in record.splitlines():
        entry, digest, size = line.rsplit(",", 2)
        listed[entry] = (digest, size)
    if listed.pop(info + "/RECORD", None) != ("", ""):
        problems.append("%s: RECORD does not list itself without a hash" % name)
    if set(listed) != expected - {info + "/RECORD"}:
        problems.append("%s: RECORD lists %s" % (name, sorted(listed)))
    for entry, (digest, size) in listed.items():
        if entry not in data:
            continue
        actual = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data[entry]).digest()).rstrip(b"=").decode()
        if (digest, size) != (actual, str(len(data[entry]))):
            problems.append("%s: RECORD's hash or size of %s is wrong" % (name, entry))

    wheel = fields(data[info + "/WHEEL"].decode())
    for field, value in [("Wheel-Version", "1.0"), ("Root-Is-Purelib", "false"), ("Tag", tag)]:
        if wheel.get(field) != [value]:
            problems.append("%s: WHEEL's %s is %s, not %s" % (name, field, wheel.get(field), value))
    meta = fields(data[info + "/METADATA"].decode())
    for field, value in [("Name", "vornik"), ("Version", version), ("Requires-Python", ">=3.8")]:
        if meta.get(field) != [value]:
            problems.append("%s: METADATA's %s is %s, not %s" % (name, field, meta.get(field), value))

    for entry, source in sources.items():
        if data[entry] != read(source):
            problems.append("%s: %s differs from %s" % (name, entry, source))
    if data[info + "/LICENSE"] != read(os.path.join(src, "LICENSE")):
        problems.append("%s: LICENSE differs from the source's" % name)
    bundled = data["vornik/" + inside]
    if bundled != read(os.path.join(dist, library)):
        problems.append("%s: vornik/%s is not dist/%s" % (name, inside, library))
    if machine is None and bundled[:4] != b"\x7fELF" or machine is not None and pe_machine(bundled) != machine:
        problems.append("%s: vornik/%s is not a library for %s" % (name, inside, tag))

    # The same bytes again, dated as this one was.
    with tempfile.TemporaryDirectory() as out:
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(calendar.timegm(stamp + (0, 0, 0))))
        again = subprocess.run([sys.executable, os.path.join(src, "scripts", "wheel.py"),
                                os.path.join(dist, library), tag, out], env=env, capture_output=True, text=True)
        if again.returncode != 0:
            problems.append("%s: wheel.py failed: %s" % (name, again.stderr.strip()))
        elif read(again.stdout.strip()) != read(path):
            problems.append("%s: wheel.py writes other bytes from the same inputs" % name)


def check_declarations(dist, src, problems):
    """The package's table of exports against vornik.cdef, line by line. The package may
    declare exports the library does not have yet (it raises Error naming them); they
    are listed, not refused."""
    spec = importlib.util.spec_from_file_location("vornik_lib", os.path.join(src, "python", "vornik", "_lib.py"))
    lib = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(lib)
    declared = {name: (result, arguments) for name, result, arguments in lib.SIGNATURES}
    types = {"double": ctypes.c_double, "const char*": ctypes.c_char_p}
    cdef = os.path.join(dist, "include", "vornik.cdef")
    found = set()
    for line in open(cdef).read().splitlines():
        parsed = re.fullmatch(r"(double|const char\*) (Vornik\w+)\((.*)\);", line)
        if not parsed:
            problems.append("%s: a line the check cannot read: %r" % (cdef, line))
            continue
        result, name, arguments = parsed.groups()
        arguments = [] if arguments == "void" else \
            [types[a.rsplit(" ", 1)[0]] for a in arguments.split(", ")]
        found.add(name)
        if declared.get(name) != (types[result], arguments):
            problems.append("python/vornik/_lib.py declares %s as %s, vornik.cdef as %r"
                            % (name, declared.get(name), line))
    ahead = sorted(set(declared) - found)
    if ahead:
        print("declared by the package, not exported by this library yet: %s" % ", ".join(ahead))


def contents(dist, src):
    version = version_of(src)
    problems = []
    check_declarations(dist, src, problems)
    for tag, library, inside, machine in WHEELS:
        check_wheel(dist, src, version, tag, library, inside, machine, problems)
    return problems


def install(dist, src):
    version = version_of(src)
    wheel = os.path.join(dist, "vornik-%s-%s.whl" % (version, WHEELS[0][0]))
    env = {k: v for k, v in os.environ.items() if k not in ("VORNIK_LIBRARY", "PYTHONPATH", "PIP_INDEX_URL")}
    with tempfile.TemporaryDirectory() as top:
        venv = os.path.join(top, "venv")
        python = os.path.join(venv, "bin", "python")
        steps = [
            [sys.executable, "-m", "venv", venv],
            [python, "-m", "pip", "install", "--no-index", "--disable-pip-version-check", "--quiet", wheel],
        ]
        for step in steps:
            done = subprocess.run(step, env=env, capture_output=True, text=True)
            if done.returncode != 0:
                return ["%s failed:\n%s%s" % (" ".join(step), done.stdout, done.stderr)]
        # The tests import the installed package: run from their own folder, which has
        # no vornik/ of its own, and check where it came from.
        tests = os.path.join(src, "python", "tests")
        where = subprocess.run([python, "-c", "import vornik; print(vornik._library.path)"], cwd=tests,
                               env=env, capture_output=True, text=True)
        site = os.path.join(venv, "lib")
        if where.returncode != 0 or not where.stdout.strip().startswith(site):
            return ["the installed package does not load its own library: %s%s" % (where.stdout, where.stderr)]
        run = subprocess.run([python, "-B", "-m", "unittest", "discover", "-s", tests, "-t", tests],
                             cwd=tests, env=env, capture_output=True, text=True)
        sys.stdout.write(run.stdout + run.stderr)
        if run.returncode != 0:
            return ["python/tests failed against the installed wheel"]
    return []


def main(argv):
    if len(argv) != 4 or argv[1] not in ("contents", "install"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, dist, src = argv[1], os.path.abspath(argv[2]), os.path.abspath(argv[3])
    problems = (contents if mode == "contents" else install)(dist, src)
    for problem in problems:
        print("FAILED: %s" % problem, file=sys.stderr)
    if not problems:
        print("%s: the wheels are as they should be" % mode if mode == "contents"
              else "install: python/tests pass against the installed Linux wheel")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

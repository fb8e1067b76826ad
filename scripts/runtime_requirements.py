#!/usr/bin/env python3
"""What each shipped library needs at run time, read from the binaries themselves.

  runtime_requirements.py table linux|win32|win64 FILE
      prints the Markdown table of run-time requirements for one build (the release
      archive's README carries it)
  runtime_requirements.py check DOCUMENT linux=FILE win32=FILE win64=FILE ...
      checks that DOCUMENT's table states for each named build exactly what its file
      needs; exits 1 and names every difference otherwise
  runtime_requirements.py limits linux=FILE win32=FILE win64=FILE ...
      checks that each file needs no more than every build may (LIMITS): the DLLs
      import only KERNEL32.dll and msvcrt.dll, the shared object needs only libc.so.6
      and no GLIBC_ version above 2.14; exits 1 and names every excess otherwise

Linux (ELF): the SONAME, and for each library it needs, the highest symbol version of
each family it asks for (GLIBC_2.14, GLIBCXX_3.4, CXXABI_1.3.9, GCC_3.0, ...), from the
version-needs section. The dynamic loader refuses to load the file where a needed
version is missing, so the highest GLIBC_ version is the oldest glibc it runs on.
Windows (PE): the operating-system and subsystem versions of the optional header (the
loader refuses an image whose subsystem version is above its own Windows version) and
the DLLs named in the import table.

The table has one row per build; its first cell names the build (ROW_LABELS).
"""
import re
import subprocess
import sys

ROW_LABELS = {
    "linux": "Linux x86-64",
    "win32": "32-bit Windows",
    "win64": "64-bit Windows",
}
# What a build may need at run time: the DLLs what every Windows since XP has, the shared
# object glibc 2.14 (2011) or later and no other library.
WINDOWS_IMPORTS = ["KERNEL32.dll", "msvcrt.dll"]
LINUX_LIBRARIES = {"libc.so.6": {"GLIBC": "2.14"}}

TABLE_HEAD = "| Build | Library file | Needs at run time |\n|---|---|---|\n"

# Windows versions by the version number a PE header gives.
WINDOWS_NAMES = {
    "4.0": "Windows NT 4.0",
    "5.0": "Windows 2000",
    "5.1": "Windows XP",
    "5.2": "Windows XP x64 and Server 2003",
    "6.0": "Windows Vista",
    "6.1": "Windows 7",
    "6.2": "Windows 8",
    "6.3": "Windows 8.1",
    "10.0": "Windows 10",
}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def version_key(version):
    return tuple(int(part) for part in version.split("."))


def measure_elf(path):
    """{"soname": str, "needs": {library: {family: highest version}}}."""
    needs = {}
    library = None
    in_section = False
    for line in run("readelf", "-V", "-W", path).splitlines():
        if "Version needs section" in line:
            in_section = True
        elif line.startswith("Version ") and in_section:
            in_section = False
        if not in_section:
            continue
        found = re.search(r"File: (\S+)", line)
        if found:
            library = found.group(1)
            needs.setdefault(library, {})
            continue
        found = re.search(r"Name: ([A-Z]+)_([0-9.]+)", line)
        if found and library:
            family, version = found.groups()
            best = needs[library].get(family)
            if best is None or version_key(version) > version_key(best):
                needs[library][family] = version
    soname = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", run("readelf", "-d", "-W", path))
    return {"soname": soname.group(1) if soname else None, "needs": needs}


def measure_pe(path):
    """{"os": "4.0", "subsystem": "5.2", "imports": [DLL names as written]}."""
    text = run("x86_64-w64-mingw32-objdump", "-p", path)

    def field(name):
        return re.search(r"^%s\s+(\d+)" % name, text, re.M).group(1)

    return {
        "os": "%s.%s" % (field("MajorOSystemVersion"), field("MinorOSystemVersion")),
        "subsystem": "%s.%s" % (field("MajorSubsystemVersion"), field("MinorSubsystemVersion")),
        "imports": sorted(set(re.findall(r"DLL Name: (\S+)", text))),
    }


def linux_row(facts):
    needs = facts["needs"]
    parts = []
    glibc = needs.get("libc.so.6", {}).get("GLIBC")
    if glibc:
        parts.append("glibc %s or later (`libc.so.6` with `GLIBC_%s`)" % (glibc, glibc))
    for library in sorted(needs):
        if library == "libc.so.6":
            continue
        versions = " and ".join("`%s_%s`" % item for item in sorted(needs[library].items()))
        parts.append("`%s` with %s" % (library, versions) if versions else "`%s`" % library)
    return "| %s | `%s` | %s |" % (ROW_LABELS["linux"], facts["soname"], "; ".join(parts))


def windows_row(platform, facts):
    subsystem = facts["subsystem"]
    name = WINDOWS_NAMES.get(subsystem, "Windows %s" % subsystem)
    imports = " and ".join("`%s`" % dll for dll in facts["imports"])
    return ("| %s | `Vornik.dll` | %s or later: subsystem version %s, operating-system "
            "version %s in its header; imports only %s |"
            % (ROW_LABELS[platform], name, subsystem, facts["os"], imports))


def row(platform, path):
    if platform == "linux":
        return linux_row(measure_elf(path))
    return windows_row(platform, measure_pe(path))


def check_row(platform, path, document_text):
    """The differences between the document's row for `platform` and the file."""
    label = ROW_LABELS[platform]
    rows = [line for line in document_text.splitlines() if line.startswith("| %s |" % label)]
    if len(rows) != 1:
        return ["%d table rows for %s, expected 1" % (len(rows), label)]
    stated = rows[0]
    problems = []
    if platform == "linux":
        facts = measure_elf(path)
        if "`%s`" % facts["soname"] not in stated:
            problems.append("%s: the SONAME %s is not named" % (label, facts["soname"]))
        measured = {}
        for versions in facts["needs"].values():
            measured.update(versions)
        for library in facts["needs"]:
            if "`%s`" % library not in stated:
                problems.append("%s: needed library %s is not named" % (label, library))
        named = {}
        for family, version in re.findall(r"`([A-Z]+)_([0-9.]+)`", stated):
            named.setdefault(family, set()).add(version)
        for family, version in measured.items():
            if named.get(family) != {version}:
                problems.append("%s: states %s versions %s, the file needs %s_%s"
                                % (label, family, sorted(named.get(family, [])), family, version))
        for family in set(named) - set(measured):
            problems.append("%s: states %s, which the file does not need" % (label, family))
        glibc = measured.get("GLIBC")
        if glibc and not re.search(r"glibc %s or later" % re.escape(glibc), stated):
            problems.append("%s: does not say 'glibc %s or later'" % (label, glibc))
    else:
        facts = measure_pe(path)
        for what, key in (("subsystem version", "subsystem"), ("operating-system version", "os")):
            if not re.search(r"%s %s\b" % (what, re.escape(facts[key])), stated):
                problems.append("%s: does not say '%s %s'" % (label, what, facts[key]))
        named = sorted(set(re.findall(r"`([^`]+\.dll)`", stated, re.I)) - {"Vornik.dll"})
        if named != facts["imports"]:
            problems.append("%s: names imports %s, the file imports %s" % (label, named, facts["imports"]))
        windows = WINDOWS_NAMES.get(facts["subsystem"])
        if windows and "%s or later" % windows not in stated:
            problems.append("%s: does not say '%s or later'" % (label, windows))
    return problems


def excess(platform, path):
    """What the file needs beyond the limits, as a list of sentences."""
    label = ROW_LABELS[platform]
    problems = []
    if platform == "linux":
        for library, families in sorted(measure_elf(path)["needs"].items()):
            allowed = LINUX_LIBRARIES.get(library)
            if allowed is None:
                problems.append("%s: needs %s" % (label, library))
                continue
            for family, version in sorted(families.items()):
                if family not in allowed:
                    problems.append("%s: needs %s_%s of %s" % (label, family, version, library))
                elif version_key(version) > version_key(allowed[family]):
                    problems.append("%s: needs %s_%s, above %s_%s"
                                    % (label, family, version, family, allowed[family]))
    else:
        imports = measure_pe(path)["imports"]
        extra = [dll for dll in imports if dll not in WINDOWS_IMPORTS]
        if extra:
            problems.append("%s: imports %s besides %s" % (label, extra, WINDOWS_IMPORTS))
    return problems


def files_named(pairs):
    """[(platform, path)] from PLATFORM=FILE arguments; None when one is malformed."""
    named = []
    for pair in pairs:
        platform, _, path = pair.partition("=")
        if platform not in ROW_LABELS or not path:
            return None
        named.append((platform, path))
    return named


def main(argv):
    if len(argv) == 4 and argv[1] == "table" and argv[2] in ROW_LABELS:
        print(TABLE_HEAD + row(argv[2], argv[3]))
        return 0
    if len(argv) >= 4 and argv[1] == "check":
        document = argv[2]
        text = open(document, encoding="utf-8").read()
        named = files_named(argv[3:])
        if named is None:
            print(__doc__, file=sys.stderr)
            return 2
        problems = []
        for platform, path in named:
            problems += check_row(platform, path, text)
        for problem in problems:
            print("FAILED: %s: %s" % (document, problem), file=sys.stderr)
        if not problems:
            print("%s states what %s need at run time" % (document, ", ".join(argv[3:])))
        return 1 if problems else 0
    if len(argv) >= 3 and argv[1] == "limits":
        named = files_named(argv[2:])
        if named is None:
            print(__doc__, file=sys.stderr)
            return 2
        problems = []
        for platform, path in named:
            problems += excess(platform, path)
        for problem in problems:
            print("FAILED: %s" % problem, file=sys.stderr)
        if not problems:
            print("%s need no more than %s and glibc %s"
                  % (", ".join(argv[2:]), " and ".join(WINDOWS_IMPORTS),
                     LINUX_LIBRARIES["libc.so.6"]["GLIBC"]))
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Unpacks the release archives and checks their contents: one top folder named after
the version and platform, exactly the files that ship, each identical to what was built
or written, and, for Linux, an installed tree that still works after it was moved
(pkg-config and the CMake package find it from where it was unpacked).

Usage: check_archives.py DIST-DIR SOURCE-DIR
"""
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

DOCUMENTS = {
    # archive path: source path
    "README.md": "README.md",
    "CHANGELOG.md": "CHANGELOG.md",
    "LICENSE": "LICENSE",
    "docs/api.md": "docs/api.md",
}


def expected_archives(dist, src):
    """(archive name, {path in archive: file it must equal, or None for generated})."""
    for arch in ("win32", "win64"):
        files = {
            "Vornik.dll": os.path.join(dist, arch, "Vornik.dll"),
            "Vornik.lib": os.path.join(dist, arch, "Vornik.lib"),
            "Vornik.def": os.path.join(src, "src", "boundary", "vornik.def"),
            "include/vornik.h": os.path.join(src, "include", "vornik.h"),
        }
        files.update({k: os.path.join(src, v) for k, v in DOCUMENTS.items()})
        yield arch, "zip", files
    files = {
        "include/vornik.h": os.path.join(src, "include", "vornik.h"),
        "lib/libvornik.so": os.path.join(dist, "linux-x86_64", "libvornik.so"),
        "lib/pkgconfig/vornik.pc": None,
        "lib/cmake/Vornik/VornikConfig.cmake": None,
        "lib/cmake/Vornik/VornikConfigVersion.cmake": None,
        "lib/cmake/Vornik/VornikTargets.cmake": None,
        "lib/cmake/Vornik/VornikTargets-release.cmake": None,
    }
    files.update({k: os.path.join(src, v) for k, v in DOCUMENTS.items()})
    yield "linux-x86_64", "tar.gz", files


def unpack(path, kind, into):
    """Unpacks and returns the archive's regular files, as paths relative to `into`."""
    if kind == "zip":
        with zipfile.ZipFile(path) as archive:
            names = [n for n in archive.namelist() if not n.endswith("/")]
            archive.extractall(into)
    else:
        with tarfile.open(path) as archive:
            names = [m.name for m in archive.getmembers() if m.isfile()]
            # Python versions that know extraction filters refuse unsafe members.
            options = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
            archive.extractall(into, **options)
    return names


def check_linux_tree(top, version, problems):
    """The unpacked tree is a relocated install: its package files must find it there."""
    env = dict(os.environ, PKG_CONFIG_LIBDIR=os.path.join(top, "lib", "pkgconfig"),
               PKG_CONFIG_PATH="")
    def pkg_config(*args):
        return subprocess.run(["pkg-config", *args, "vornik"], env=env, check=True,
                              capture_output=True, text=True).stdout.strip()
    try:
        if pkg_config("--modversion") != version:
            problems.append("vornik.pc does not say version %s" % version)
        for variable, place in (("includedir", "include"), ("libdir", "lib")):
            if not os.path.samefile(pkg_config("--variable=" + variable), os.path.join(top, place)):
                problems.append("vornik.pc's %s is not the unpacked %s/" % (variable, place))
    except (subprocess.CalledProcessError, OSError) as error:
        problems.append("pkg-config on the unpacked tree: %s" % error)
    config = open(os.path.join(top, "lib/cmake/Vornik/VornikConfigVersion.cmake")).read()
    if 'set(PACKAGE_VERSION "%s")' % version not in config:
        problems.append("VornikConfigVersion.cmake does not say version %s" % version)
    if top in open(os.path.join(top, "lib/cmake/Vornik/VornikTargets.cmake")).read():
        problems.append("VornikTargets.cmake names an absolute path")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    dist, src = argv[1], argv[2]
    header = open(os.path.join(src, "include", "vornik.h")).read()
    version = re.search(r'#define VORNIK_VERSION_STRING "([^"]*)"', header).group(1)
    failed = 0
    for platform, kind, files in expected_archives(dist, src):
        folder = "Vornik-%s-%s" % (version, platform)
        path = os.path.join(dist, "%s.%s" % (folder, kind))
        problems = []
        with tempfile.TemporaryDirectory() as into:
            try:
                names = unpack(path, kind, into)
            except (OSError, zipfile.BadZipFile, tarfile.TarError) as error:
                problems.append("cannot unpack: %s" % error)
                names = []
            expected = {folder + "/" + name for name in files}
            for name in sorted(set(names) - expected):
                problems.append("unexpected file %s" % name)
            for name in sorted(expected - set(names)):
                problems.append("missing %s" % name)
            for name, source in files.items():
                unpacked = os.path.join(into, folder, name)
                if source and os.path.exists(unpacked):
                    if open(unpacked, "rb").read() != open(source, "rb").read():
                        problems.append("%s differs from %s" % (name, source))
            license_path = os.path.join(into, folder, "LICENSE")
            if os.path.exists(license_path):
                text = open(license_path).read()
                if not (text.startswith("MIT License") and "The Vornik developers" in text):
                    problems.append("LICENSE is not the MIT license of The Vornik developers")
            changelog = os.path.join(into, folder, "CHANGELOG.md")
            if os.path.exists(changelog) and "## %s " % version not in open(changelog).read():
                problems.append("CHANGELOG.md has no entry for %s" % version)
            if platform.startswith("linux") and not problems:
                check_linux_tree(os.path.join(into, folder), version, problems)
        for problem in problems:
            print("FAILED: %s: %s" % (path, problem), file=sys.stderr)
        if not problems:
            print("%s: %d files as expected" % (path, len(files)))
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

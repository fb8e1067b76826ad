#!/usr/bin/env python3
"""Checks the documents' tables of exports against the library's table of exports.

The rows of src/boundary/export_table.h, one per export, are the reference. The README's
table of functions and api.md's declaration table must list exactly those exports, each
at its ordinal, in ordinal order; api.md's declarations must be the row's C signature;
api.md's section headings ("### 6. VornikGetChild") must carry the same ordinals.

Usage: check_export_tables.py SOURCE-DIR
"""
import os
import re
import sys

ROW = re.compile(r"^ *X\((\d+), *([A-Za-z]+), *([^,]+), *[A-Z_]+, *(\([^)]*\)),")
DOC_ROW = re.compile(r"^\| *(\d+) *\| *`(Vornik[A-Za-z]+)` *\|(.*)$")
HEADING = re.compile(r"^###+ .*\bVornik")
HEADING_ENTRY = re.compile(r"(\d+)\. (Vornik[A-Za-z]+)")


def table_rows(src):
    rows = []
    with open(os.path.join(src, "src", "boundary", "export_table.h")) as f:
        for line in f:
            m = ROW.match(line)
            if m:
                ordinal, name, result, parameters = m.groups()
                rows.append((int(ordinal), "Vornik" + name, result.strip(), parameters))
    return rows


def doc_rows(path):
    with open(path) as f:
        return [(int(m.group(1)), m.group(2), m.group(3)) for m in map(DOC_ROW.match, f) if m]


def main():
    src = sys.argv[1]
    failed = []
    checks = 0
    rows = table_rows(src)
    expected = [(ordinal, name) for ordinal, name, _, _ in rows]
    if [o for o, _ in expected] != list(range(1, len(expected) + 1)):
        failed.append("the table's ordinals do not run 1, 2, 3, ...: %s" % [o for o, _ in expected])
    checks += 1
    for doc in ("README.md", os.path.join("docs", "api.md")):
        checks += 1
        found = [(o, n) for o, n, _ in doc_rows(os.path.join(src, doc))]
        if found != expected:
            missing = sorted(set(expected) - set(found))
            extra = sorted(set(found) - set(expected))
            failed.append("%s: its table of functions differs from the table of exports "
                          "(missing %s, not in the table %s, or out of order)" % (doc, missing, extra))
    api = os.path.join(src, "docs", "api.md")
    signatures = {name: "`%s %s%s;`" % (result, name, parameters) for _, name, result, parameters in rows}
    for ordinal, name, rest in doc_rows(api):
        checks += 1
        declared = rest.rstrip().rstrip("|").split("|")[-1].strip()
        if name in signatures and declared != signatures[name]:
            failed.append("docs/api.md: %s is declared %s; the table says %s" % (name, declared, signatures[name]))
    headings = []
    with open(api) as f:
        for line in f:
            if HEADING.match(line):
                headings += [(int(o), n) for o, n in HEADING_ENTRY.findall(line)]
    checks += 1
    if headings != expected:
        failed.append("docs/api.md: the sections of the functions differ from the table of exports: %s"
                      % sorted(set(headings) ^ set(expected)))
    for f in failed:
        print("FAILED: " + f, file=sys.stderr)
    print("export tables in the documents: %d passed, %d failed" % (checks - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

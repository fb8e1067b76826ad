#!/usr/bin/env python3
"""Writes the fuzz target's seeds of JSON texts: tests/fuzz/corpus/json_*.

Each seed is a run of VornikLoadJSON calls, in the target's input layout (fuzz_exports.cpp):
the operation byte (the export's ordinal, read from src/boundary/export_table.h), a handle
byte (below 48: the root), the text's length (below 255) and its bytes, the flags byte; some
seeds go on with calls that walk, find, sort, copy and save what was read. The fuzzer
mutates these texts byte by byte, so they hold every form the reader takes and every
kind of refusal. json_saved reads documents and writes them back by VornikSaveJSON at
several indents, a value with no JSON form among them. Run it again after an export's
ordinal changes.

Usage: make_json_corpus.py SOURCE-DIR
"""
import os
import re
import sys


def ordinals(src):
    found = {}
    with open(os.path.join(src, "src", "boundary", "export_table.h")) as f:
        for line in f:
            m = re.match(r"^ *X\((\d+), *([A-Za-z]+),", line)
            if m:
                found[m.group(2)] = int(m.group(1))
    return found


def load_json(ordinal, text, flags=0, handle=0):
    data = text.encode("utf-8", "surrogatepass") if isinstance(text, str) else text
    assert len(data) < 255 and b"\0" not in data, data
    return bytes([ordinal, handle, len(data)]) + data + bytes([flags])


SEEDS = {
    "json_values": [
        ("null", 0), ("true", 0), ("false", 0), ("0", 0), ("-0", 0), ("1.5e-7", 0),
        ("12345678901234567890", 0), ("\"\"", 0), ("\"text\"", 0), ("[]", 0), ("{}", 0),
        ("[1, [2], [3]]", 0), ("[null,true,false,0,\"\",[],{}]", 0),
        ("{\"volume\": 0.8, \"fullscreen\": true, \"keys\": {\"jump\": \"space\", \"fire\": null}}", 0),
        ("{\"a\":1,\"a\":2,\"b\":[{\"c\":[]}]}", 0),
        (" \t\n\r[ 1 , \"x\" ]\r\n", 0),
        ("\xef\xbb\xbf{\"bom\": 1}".encode("latin-1"), 0),
        ("[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]", 0),
        ("{\"a\":{\"b\":{\"c\":{\"d\":[{\"e\":null}]}}}}", 0),
    ],
    "json_strings": [
        ("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", 0),
        ("\"\\u0041\\u00e9\\u20ac\\ud83d\\ude00\\uDBFF\\uDFFF\"", 0),
        ("\"caf\u00e9 \u20ac \U0001F600\"", 0),
        ("{\"k\\u00e9y\": \"v\u00e9\\nl\"}", 0),
        ("\"" + "a" * 70 + "\\n" + "\u00e9" * 30 + "\"", 0),
        (b"\"\xc0\xaf\"", 0), (b"\"\xed\xa0\x80\"", 0), (b"\"\xf4\x90\x80\x80\"", 0),
        (b"\"\xe2\x82\"", 0), (b"\"\x80\"", 0), (b"\"\xff\"", 0),
        ("\"\\u0000\"", 0), ("\"\\ud800\"", 0), ("\"\\udc00\"", 0), ("\"\\ud800\\u0041\"", 0),
        ("\"a\tb\"", 0), ("\"\\x\"", 0), ("\"\\u12\"", 0), ("\"open", 0),
    ],
    "json_numbers": [
        ("[0, -0, 1, -1, 0.5, 1e3, 1E+3, 1e-3, 2.5E-1]", 0),
        ("[4.9406564584124654e-324, 1.7976931348623157e308, 9007199254740993]", 0),
        ("[0.1000000000000000055511151231257827021181583404541015625]", 0),
        ("[1e400]", 0), ("-1e400", 0), ("01", 0), ("1.", 0), ("1e", 0), ("-", 0),
        ("+1", 0), (".5", 0), ("0x10", 0), ("1.5.5", 0),
        ("[NaN, Infinity, -Infinity]", 2), ("NaN", 0), ("-Infinity", 0), ("[Infinit]", 2),
    ],
    "json_flags": [
        ("// a comment\n{\"a\": 1, /* b */ \"b\": [1, 2,],}", 1),
        ("/* spans\nlines */ [ /**/ 5 // end\r ]", 1),
        ("{\"x\": NaN, // all\n\"y\": -Infinity,}", 3),
        ("[1,]", 0), ("{\"a\":1,}", 0), ("// c\n1", 0), ("/* never ends", 1), ("[1,,]", 1),
        ("[1]", 4),
    ],
    "json_refused": [
        ("", 0), ("[", 0), ("{", 0), ("[1 2]", 0), ("{\"a\" 1}", 0), ("{\"a\":}", 0),
        ("{1:2}", 0), ("[1}", 0), ("{} {}", 0), ("tru", 0), ("nul", 0), ("True", 0),
        ("\f1", 0), ("\v1", 0), ("\u00a01", 0),
        ("\xef\xbb\xbf\xef\xbb\xbf1".encode("latin-1"), 0),
        ("[1,[2,{\"a\":[3,{\"b\":x}]}]]", 0),
    ],
}


def main():
    src = sys.argv[1]
    ords = ordinals(src)
    ordinal = ords["LoadJSON"]
    out = os.path.join(src, "tests", "fuzz", "corpus")
    for name, texts in SEEDS.items():
        data = b"".join(load_json(ordinal, t, f) for t, f in texts)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    # A document read and then walked, found in, sorted, copied and saved: the calls after
    # the load take the first live node (handle byte 48 and up picks among them).
    walk = load_json(ordinal, "{\"b\": [3, 1, 2], \"a\": {\"c\": true}, \"a\": null}")
    walk += bytes([ords["GetChild"], 48, 0])
    walk += bytes([ords["FindChild"], 48, 0, 0])
    walk += bytes([ords["SortChildren"], 48, 0, 0])
    walk += bytes([ords["CopyNode"], 60, 0])
    walk += bytes([ords["Save"], 0])
    walk += load_json(ordinal, "[{\"k\": [\"v\", 1.5]}, []]", 0, 60)
    walk += bytes([ords["Destroy"], 50])
    with open(os.path.join(out, "json_walked"), "wb") as f:
        f.write(walk)
    # Documents read and written back as JSON: the whole tree and a node of it, at no
    # layout and with one, and a NaN read with flags 2, which JSON cannot write.
    save = ords["SaveJSON"]
    saved = load_json(ordinal, "{\"volume\": 0.8, \"keys\": {\"jump\": \"sp\\u00e9ce\", \"a/b\": [true, null]}}")
    saved += bytes([save, 48, 0]) + bytes([save, 48, 2]) + bytes([save, 0, 8])
    saved += load_json(ordinal, "[[], {}, -0, 1e21, 1.5e-7, \"\\u0001\\u2028\", [[[\"deep\"]]]]")
    saved += bytes([save, 49, 4]) + bytes([save, 0, 1])
    saved += load_json(ordinal, "[1, NaN]", 2)
    saved += bytes([save, 0, 0]) + bytes([save, 50, 3])
    with open(os.path.join(out, "json_saved"), "wb") as f:
        f.write(saved)


if __name__ == "__main__":
    main()

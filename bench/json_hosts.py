#!/usr/bin/env python3
"""The ordinary JSON documents loaded and saved from Python: through the shipped library
with ctypes (VornikLoadJSON of the text, VornikSaveJSON of the loaded node with no
whitespace), beside the standard library's json and, where it is installed, orjson.

Usage: json_hosts.py LIBRARY DOCUMENTS_DIR
(DOCUMENTS_DIR as vornik_json_documents writes it). Prints a line per figure,
`python <library> <load|save> <document> <ns per JSON value>`, the best of the runs.

What a host does is timed: a load takes the document as a Python str (encoded to UTF-8
for the library, which reads bytes; json and orjson take the str), a save gives a str
(the library's text copied and decoded; json.dumps with no whitespace and ensure_ascii
off), except orjson's, which gives bytes, as orjson.dumps does. A loaded tree is freed
(VornikFree) untimed."""
import ctypes
import json
import os
import sys
import time

RUNS_SECONDS, LEAST_RUNS = 0.5, 5


def best_ns(work, after=None):
    """The lowest time of `work()` over at least LEAST_RUNS runs and RUNS_SECONDS;
    `after(result)` runs untimed after each."""
    best = None
    runs = 0
    start = time.perf_counter()
    while runs < LEAST_RUNS or time.perf_counter() - start < RUNS_SECONDS:
        t0 = time.perf_counter_ns()
        result = work()
        elapsed = time.perf_counter_ns() - t0
        if after:
            after(result)
        best = elapsed if best is None else min(best, elapsed)
        runs += 1
    return best


def main():
    library, folder = sys.argv[1:3]
    lib = ctypes.CDLL(library)
    lib.VornikLoadJSON.argtypes = [ctypes.c_double, ctypes.c_char_p, ctypes.c_double]
    lib.VornikLoadJSON.restype = ctypes.c_double
    lib.VornikFree.argtypes = [ctypes.c_double]
    lib.VornikFree.restype = ctypes.c_double
    save = getattr(lib, "VornikSaveJSON", None)
    if save is None:
        print("json_hosts.py: the library has no VornikSaveJSON: its saves are left out", file=sys.stderr)
    else:
        save.argtypes = [ctypes.c_double, ctypes.c_double]
        save.restype = ctypes.c_char_p
    try:
        import orjson
    except ImportError:
        orjson = None
        print("json_hosts.py: orjson is not installed: its figures are left out", file=sys.stderr)

    for line in open(os.path.join(folder, "documents.txt")):
        name, values = line.split()
        values = int(values)
        with open(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
            text = f.read()

        def out(host_lib, work, ns):
            print(f"python {host_lib} {work} {name} {ns / values:.2f}", flush=True)

        def load():
            node = lib.VornikLoadJSON(0.0, text.encode("utf-8"), 0.0)
            if node == 0:
                raise SystemExit(f"json_hosts.py: VornikLoadJSON refused {name}")
            return node

        out("vornik", "load", best_ns(load, lambda node: lib.VornikFree(0.0)))
        if save is not None:
            node = load()
            saved = save(node, 0.0)
            if saved is None:
                raise SystemExit(f"json_hosts.py: VornikSaveJSON refused {name}")
            if json.loads(saved.decode("utf-8")) != json.loads(text):
                raise SystemExit(f"json_hosts.py: VornikSaveJSON of {name} reads back as other values")
            out("vornik", "save", best_ns(lambda: save(node, 0.0).decode("utf-8")))
            lib.VornikFree(0.0)

        out("json", "load", best_ns(lambda: json.loads(text)))
        value = json.loads(text)
        out("json", "save", best_ns(lambda: json.dumps(value, separators=(",", ":"), ensure_ascii=False)))
        if orjson is not None:
            out("orjson", "load", best_ns(lambda: orjson.loads(text)))
            value = orjson.loads(text)
            out("orjson", "save", best_ns(lambda: orjson.dumps(value)))


if __name__ == "__main__":
    main()

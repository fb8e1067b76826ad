#!/usr/bin/env python3
"""Turns the suite's JSON results into times per call, the target ratios, the ratio
table against each peer, the memory tables and the plot's data files.

Every time is the best (lowest CPU time) of the run's repetitions of a benchmark: on a
shared machine the slowest repetitions measure the neighbours, not the code.

Usage: report.py RESULTS_DIR SIZES_DIR OUT_DIR [REFERENCE_DIR]
(every *.json in RESULTS_DIR is read; REFERENCE_DIR, when given, holds 2.0.0's runs of
the walks by index, made in the same run of the suite)
SIZES_DIR holds sizes-{win32,win64,linux}.txt (the record sizes), where Wine ran
memory-{win32,win64}.txt (bench/win_memory.c's output), memory-returned.txt
(bench/memory_returned.cpp's lines) and json-hosts.txt (the script hosts' figures of
the ordinary JSON documents: bench/json_hosts.py and bench/json_hosts.js).
Writes OUT_DIR/summary.md and OUT_DIR/plot/<pattern>-<library>.dat; exits with status 1
when a target is missed."""
import collections
import json
import os
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
LIBS = ["vornik", "gnode", "pugixml", "cjson"]
PEERS = LIBS[1:]
# Save and load: the libraries that read and write the documents' text. rapidjson reads
# with kParseFullPrecisionFlag (the reference), rapidjson_default with its default flags.
DOC_LIBS = ["vornik", "rapidjson", "rapidjson_default", "cjson", "pugixml"]
DOCUMENTS = ["reals", "whole", "texts", "records"]

# ---- Targets ----
# Writing one real: the slowest of the write_real cases over `0.1`.
WRITE_REAL_BASE, WRITE_REAL_LIMIT = "0.1", 1.5
# Save: Vornik / RapidJSON's Writer, per document; load: Vornik / RapidJSON's
# full-precision parse, per document.
SAVE_LIMITS = {"reals": 0.4, "whole": 0.6, "texts": 0.6, "records": 0.6}
LOAD_LIMIT = 0.6
# Ordinary JSON (bench/json_document_bench.cpp), per document: VornikLoadJSON / RapidJSON's
# full-precision parse, VornikSaveJSON / RapidJSON's Writer.
JSON_DOCUMENTS = ["numbers", "objects", "texts"]
JSON_LOAD_LIMIT, JSON_SAVE_LIMIT = 1.0, 0.7
# The libraries of the JSON patterns: yyjson reads into its read-only document and copies
# it into a mutable one; yyjson_read is the read alone; simdjson reads only (its DOM).
JSON_LIBS = ["vornik", "rapidjson", "yyjson", "yyjson_read", "simdjson", "cjson"]
# The script hosts' figures (bench/json_hosts.py, bench/json_hosts.js), in SIZES_DIR.
JSON_HOSTS_FILE = "json-hosts.txt"
MOVES_CJSON_LIMIT = 1.5    # moves: Vornik / cJSON
DESTROY_LIMIT = 1.3        # destroying one by one: Vornik / fastest peer, at every n
BALANCED_LIMIT = 1.0       # balanced, first tree of a fresh heap: Vornik / fastest peer
BWD_N = 20000              # build_walk_destroy
BWD_PUGI_LIMIT = 1.25      # Vornik / pugixml
# Walks by index no slower than today: time per call over 2.0.0's (ns per call; per
# visited node for the depth-first walks), the worst over each pattern's n. 2.0.0's
# times are its runs in the same run of the suite (scripts/bench.sh builds it from its
# commit) when there are any; else these, from 2.0.0's own run in docs/performance.md on
# another machine (an Intel Xeon).
WALK_TODAY = {
    "walk_index": {10000: 6.3, 80000: 6.5},
    "walk_index_down": {10000: 6.2, 80000: 6.4},
    "walk_two_in_step": {10000: 6.8},
    "walk_depth_first": {10000: 12.7, 20000: 13.1, 40000: 12.6, 80000: 12.6, 160000: 15.0,
                         320000: 15.3, 640000: 15.3},
    "walk_big_subtrees": {None: 20.2},
    "walk_lists_in_step": {(1, 40000): 7.09, (32, 40000): 8.32, (33, 40000): 7.86,
                           (256, 40000): 11.4, (1024, 40000): 10.5, (1, 1000000): 16.4,
                           (32, 1000000): 10.3, (33, 1000000): 10.2, (256, 1000000): 33.9,
                           (1024, 1000000): 49.3},
    "walk_lists_in_step_interleaved": {(1, 40000): 7.29, (32, 40000): 13.8, (33, 40000): 16.1,
                                       (256, 40000): 20.2, (1024, 40000): 21.4,
                                       (1, 1000000): 18.7, (32, 1000000): 43.7,
                                       (33, 1000000): 58.7, (256, 1000000): 63.4,
                                       (1024, 1000000): 69.2},
}
# Bytes per real-valued node, allocator and slab overhead included (Linux: the heap's
# growth).
MEMORY_LIMITS = {"win32": 40, "win64": 64, "linux": 70}
# Long lists (bench/list_bench.cpp): each pattern's time per step at LIST_BIG children
# over its time at LIST_SMALL, and over a plain walk step (list_walk) at LIST_BIG.
LIST_PATTERNS = ["list_destroy_ahead", "list_destroy_front_read_middle",
                 "list_index_destroy_front", "list_index_move_behind", "list_insert_front",
                 "list_two_positions", "list_random"]
LIST_SMALL, LIST_BIG = 10000, 1000000
LIST_GROWTH_LIMIT, LIST_WALK_LIMIT = 8.0, 50.0
# The chain of moves, per move: at CHAIN_BIG leaves over CHAIN_SMALL (the same growth
# allowance as 8 for 100 times the children: 8 ** (log 4 / log 100) = 1.87, rounded up),
# and at CHAIN_BIG over a plain walk step at LIST_SMALL.
CHAIN_SMALL, CHAIN_BIG = 10000, 40000
CHAIN_GROWTH_LIMIT = 2.0
# Memory given back: resident bytes after the work over before it.
RETURNED_LIMIT_MIB = 2.0
RETURNED_CASES = [("walked", "1,000,000 lists read once in the middle, then VornikFree(0)"),
                  ("load", "a 10,000,000-node document loaded, then VornikFree(0)"),
                  ("refused", "a 10,000,000-node document refused (syntax error at its end)")]

# ---- Earlier targets, now reported without one ----
WALK_N, WALK_FACTOR = 10000, 8
INDEX_LEAD = 1000.0        # walk_index at WALK_N: GNode, cJSON / Vornik
BWD_GNODE_LEAD = 500.0     # GNode / Vornik
TEXTS_CJSON_LIMIT = 1.3    # Vornik / cJSON
DEPTH_FIRST_SWEEP = [10000, 20000, 40000, 80000, 160000, 320000, 640000]
IN_STEP_LISTS = [1, 32, 33, 256, 1024]
IN_STEP_TOTALS = [40000, 1000000]
TEXT_MEMORY_WIN32 = 64

# The slab a Windows build takes with VirtualAlloc, and the Windows heap's block layout
# (header bytes, granule bytes) for the text blocks of each Windows build.
WIN_SLAB = 1 << 16
WIN_HEAP = {"win32": (8, 8), "win64": (16, 16)}
LINUX_SLAB = 1 << 20


def runs(results_dir):
    for name in sorted(os.listdir(results_dir)):
        if name.endswith(".json"):
            yield from json.load(open(os.path.join(results_dir, name)))["benchmarks"]


def arguments(parts):
    """A benchmark's arguments from its name's parts after pattern/library, the run's
    settings (min_time:..., repeats:...) left out: None, a number, a tuple of numbers,
    or a text (write_real's real as Vornik writes it)."""
    args = [p for p in parts if ":" not in p and p not in ("real_time", "manual_time")]
    if not args:
        return None
    if all(p.isdigit() for p in args):
        return int(args[0]) if len(args) == 1 else tuple(int(p) for p in args)
    return "/".join(args)


def load(results_dir):
    """{(pattern, lib, n): {"cpu_ns", "ns_per_call", counters...}}, the best run of each."""
    best = {}
    for b in runs(results_dir):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        parts = b["run_name"].split("/")
        key = (parts[0], parts[1], arguments(parts[2:]))
        cpu_ns = b["cpu_time"] * UNIT_NS[b["time_unit"]]
        if key in best and best[key]["cpu_ns"] <= cpu_ns:
            continue
        entry = dict(b)
        entry["cpu_ns"] = cpu_ns
        calls = b.get("calls", 1)
        entry["ns_per_call"] = cpu_ns / calls if calls else None
        best[key] = entry
    return best


def read_returned(sizes_dir):
    """{case: (before, peak, after)} in bytes, from bench/memory_returned.cpp's lines."""
    path = os.path.join(sizes_dir, "memory-returned.txt")
    cases = {}
    if os.path.exists(path):
        for line in open(path):
            f = line.split()
            if len(f) == 7 and f[1::2] == ["before", "peak", "after"]:
                cases[f[0]] = (float(f[2]), float(f[4]), float(f[6]))
    return cases


def per_call(best, pattern, lib, n=None):
    e = best.get((pattern, lib, n))
    return e["ns_per_call"] if e else None


def fmt(x, digits=1):
    if x is None:
        return "-"
    if x >= 100:
        return f"{x:,.0f}"
    return f"{x:.{digits}f}"


def read_sizes(sizes_dir, name):
    """The record sizes bench/record_sizes.cpp gives, by name: element, real, text header,
    short text bytes (NUL included), pointer, slab bytes, slots per slab, generation
    bytes per slot, cursor bytes; None when the file is missing."""
    path = os.path.join(sizes_dir, f"sizes-{name}.txt")
    if not os.path.exists(path):
        return None
    fields = [int(f) for f in open(path).read().split()]
    return dict(zip(["element", "real", "text_header", "short_text", "pointer", "slab",
                     "slots", "generation", "cursor"], fields))


def read_wine(sizes_dir, name):
    """Bytes measured under Wine by bench/win_memory.c: {"reals": per node, "texts": per
    node, "walked": per walked list}."""
    path = os.path.join(sizes_dir, f"memory-{name}.txt")
    measured = {}
    if os.path.exists(path):
        for line in open(path):
            fields = line.split()
            if len(fields) >= 7 and fields[5] in ("bytes_per_node", "bytes_per_list"):
                measured[fields[0]] = float(fields[6])
    return measured


def computed_memory(sizes_dir):
    """{platform: (element, slots per slab, real-valued node, text block, short-text node,
    cursor)}: a node is its slot plus its share of the slab's header and its unused
    tail; a short text adds one heap block (the capacity word,
    then the bytes) with the heap's header, rounded up to whole granules. Linux's text
    block is glibc's chunk: request + 8, rounded up to 16, at least 32."""
    rows = {}
    for platform in ("win32", "win64", "linux"):
        sizes = read_sizes(sizes_dir, platform)
        if not sizes:
            continue
        element, slab, slots = sizes["element"], sizes["slab"], sizes["slots"]
        text_header, short_text = sizes["text_header"], sizes["short_text"]
        real_node = slab / slots
        request = text_header + short_text
        if platform in WIN_HEAP:
            header, granule = WIN_HEAP[platform]
            block = -(-(request + header) // granule) * granule
        else:
            block = max(32, -(-(request + 8) // 16) * 16)
        rows[platform] = (element, slots, real_node, block, real_node + block, sizes["cursor"])
    return rows


def read_hosts(sizes_dir):
    """{(host, library, work, document): ns per value} from the script hosts' lines:
    `host library work document ns_per_value`, the best of each."""
    path = os.path.join(sizes_dir, JSON_HOSTS_FILE)
    figures = {}
    if os.path.exists(path):
        for line in open(path):
            f = line.split()
            if len(f) == 5:
                key, ns = tuple(f[:4]), float(f[4])
                figures[key] = min(figures.get(key, ns), ns)
    return figures


def json_section(best, sizes_dir, lines):
    """The ordinary JSON documents: time per value of every library, Vornik's ratios to
    each, memory per value, and the script hosts."""
    def call(pattern, lib):
        return per_call(best, pattern, lib)

    def counter(pattern, lib, name):
        return best.get((pattern, lib, None), {}).get(name)

    kernel = next((best[k].get("label") for k in best
                   if k[0].startswith("json_load_") and k[1] == "simdjson"), None)
    lines += ["", "## Ordinary JSON documents (ns per JSON value, keys not counted)", "",
              "Every library reads the same text in one process; a save writes the tree its "
              "load made, with no whitespace. yyjson: read and copied into a mutable "
              "document (write: yyjson_mut_write); yyjson_read: its read-only document "
              "alone; simdjson: its DOM parse (a read-only tree, reading only); rapidjson: "
              "kParseFullPrecisionFlag and Writer." +
              (f" simdjson's kernel on this processor: {kernel}." if kernel else ""), "",
              "| Work | " + " | ".join(JSON_LIBS) + " | " +
              " | ".join(f"vornik / {p}" for p in JSON_LIBS[1:]) + " |",
              "|---|" + "---|" * (2 * len(JSON_LIBS) - 1)]
    for doc in JSON_DOCUMENTS:
        for work in ("load", "save"):
            pattern = f"json_{work}_{doc}"
            times = [call(pattern, lib) for lib in JSON_LIBS]
            if all(t is None for t in times):
                continue
            base = times[0]
            ratios = [(base / t if base is not None and t else None) for t in times[1:]]
            lines.append(f"| {pattern} | " + " | ".join(fmt(t, 2) for t in times) + " | " +
                         " | ".join(fmt(r, 2) for r in ratios) + " |")
    lines += ["", "| Document | bytes | values | keys | digits a real | \\u escapes |",
              "|---|---|---|---|---|---|"]
    for doc in JSON_DOCUMENTS:
        e = next((best[k] for k in best if k[0] == f"json_load_{doc}"), None)
        if e:
            digits = e.get("digits_per_real")
            lines.append(f"| {doc} | {e['text_bytes']:,.0f} | {e['values']:,.0f} | "
                         f"{e['keys']:,.0f} | {fmt(digits, 2) if digits else '-'} | "
                         f"{e['escapes']:,.0f} |")
    lines += ["", "What each save wrote (bytes; = where it is the very text read; "
              "* where it does not read back as the same values):", "",
              "| Document | " + " | ".join(JSON_LIBS) + " |", "|---|" + "---|" * len(JSON_LIBS)]
    for doc in JSON_DOCUMENTS:
        cells = []
        for lib in JSON_LIBS:
            e = best.get((f"json_save_{doc}", lib, None))
            if not e:
                cells.append("-")
                continue
            cell = "=" if e.get("same_text") else f"{e.get('saved_bytes', 0):,.0f}"
            cells.append(cell + ("" if e.get("same_values", 1) else " *"))
        lines.append(f"| {doc} | " + " | ".join(cells) + " |")

    lines += ["", "### Memory per JSON value after loading (bytes)", "",
              "One tree loaded in a fresh process (memory_json_*), over the document's values "
              "(keys not counted): the resident pages it added (the heap's free pages given "
              "back before and after the load), then the C heap's chunks in use it added "
              "(Vornik's slabs are not in the C heap); the ratios are of the resident "
              "pages.", "",
              "| Document | " + " | ".join(JSON_LIBS) + " | " +
              " | ".join(f"vornik / {p}" for p in ("rapidjson", "yyjson")) + " |",
              "|---|" + "---|" * (len(JSON_LIBS) + 2)]
    for doc in JSON_DOCUMENTS:
        pattern = f"memory_json_{doc}"
        cells = []
        for lib in JSON_LIBS:
            inuse = counter(pattern, lib, "inuse_bytes_per_value")
            resident = counter(pattern, lib, "resident_bytes_per_value")
            cells.append("-" if resident is None else f"{resident:.1f} / {inuse:.1f}")
        mine = counter(pattern, "vornik", "resident_bytes_per_value")
        ratios = [fmt(mine / other, 2) if mine is not None and other else "-"
                  for other in (counter(pattern, p, "resident_bytes_per_value")
                                for p in ("rapidjson", "yyjson"))]
        if any(c != "-" for c in cells):
            lines.append(f"| {doc} | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")

    hosts = read_hosts(sizes_dir)
    if hosts:
        lines += ["", "### Script hosts (ns per JSON value)", "",
                  "Each document loaded and saved (no whitespace) through the shipped "
                  "library from a script (Python's ctypes, Node's koffi: the text passed in "
                  "and the saved text turned back into the host's string), beside the host's "
                  "own JSON; the best of the runs.", "",
                  "| Host | library | " + " | ".join(f"{w} {d}" for d in JSON_DOCUMENTS
                                                     for w in ("load", "save")) + " |",
                  "|---|---|" + "---|" * (2 * len(JSON_DOCUMENTS))]
        for host, lib in sorted({(k[0], k[1]) for k in hosts}, key=lambda k: (k[0], k[1] != "vornik", k[1])):
            lines.append(f"| {host} | {lib} | " + " | ".join(
                fmt(hosts.get((host, lib, w, d)), 1) for d in JSON_DOCUMENTS
                for w in ("load", "save")) + " |")


def main():
    results, sizes_dir, out_dir = sys.argv[1:4]
    best = load(results)
    reference = load(sys.argv[4]) if len(sys.argv) > 4 and os.path.isdir(sys.argv[4]) else {}
    plot_dir = os.path.join(out_dir, "plot")
    os.makedirs(plot_dir, exist_ok=True)

    # Plot data: time per call against n for the walking and destroying patterns.
    series = collections.defaultdict(list)
    for (pattern, lib, n), e in best.items():
        if isinstance(n, int) and e["ns_per_call"] is not None:
            series[(pattern, lib)].append((n, e["ns_per_call"]))
    for (pattern, lib), points in series.items():
        with open(os.path.join(plot_dir, f"{pattern}-{lib}.dat"), "w") as f:
            for n, ns in sorted(points):
                f.write(f"{n} {ns:.3f}\n")

    lines = []
    failed = False

    def shown(value):
        return f"{value:,.0f}" if value >= 100 else f"{value:.2f}"

    def check(label, value, limit, better_below=True, strict=False):
        """One target row: measured value, target, met or MISSED."""
        nonlocal failed
        if better_below:
            bound = f"below {limit:g}" if strict else f"at most {limit:g}"
        else:
            bound = f"at least {limit:g}"
        if value is None:
            lines.append(f"| {label} | not measured | {bound} | MISSED |")
            failed = True
            return
        if better_below:
            ok = value < limit if strict else value <= limit
        else:
            ok = value >= limit
        failed |= not ok
        lines.append(f"| {label} | {shown(value)} | {bound} | {'met' if ok else 'MISSED'} |")

    def ratio(a, b):
        return a / b if a is not None and b else None

    def call(pattern, lib, n=None):
        return per_call(best, pattern, lib, n)

    def fastest_peer(pattern, n=None):
        """(name, time per call) of the fastest peer that ran this pattern at this n."""
        times = [(call(pattern, p, n), p) for p in PEERS]
        times = [(t, p) for t, p in times if t is not None]
        return min(times)[::-1] if times else (None, None)

    def against_fastest(label, pattern, limit, n=None):
        peer, t = fastest_peer(pattern, n)
        check(f"{label}: Vornik / fastest peer ({peer or '-'})",
              ratio(call(pattern, "vornik", n), t), limit)

    def sizes(pattern, lib="vornik"):
        return sorted((n for (p, l, n) in best if p == pattern and l == lib),
                      key=lambda n: (str(type(n)), n))

    lines += ["## Targets", "", "| Ratio | Measured | Target | |", "|---|---|---|---|"]

    # Numbers: writing one real, the slowest case over 0.1.
    reals = {n: e["ns_per_call"] for (p, l, n), e in best.items()
             if p == "write_real" and l == "vornik"}
    base = reals.get(WRITE_REAL_BASE)
    worst = max(reals, key=reals.get) if reals else None
    check(f"write_real: slowest real ({worst or '-'}) / `{WRITE_REAL_BASE}`",
          ratio(reals.get(worst), base) if worst is not None else None, WRITE_REAL_LIMIT)

    # Save and load against RapidJSON.
    for doc in DOCUMENTS:
        check(f"save_{doc}: Vornik / RapidJSON Writer",
              ratio(call(f"save_{doc}", "vornik"), call(f"save_{doc}", "rapidjson")),
              SAVE_LIMITS[doc])
    for doc in DOCUMENTS:
        check(f"load_{doc}: Vornik / RapidJSON full-precision parse",
              ratio(call(f"load_{doc}", "vornik"), call(f"load_{doc}", "rapidjson")), LOAD_LIMIT)

    for doc in JSON_DOCUMENTS:
        check(f"json_load_{doc}: VornikLoadJSON / RapidJSON full-precision parse",
              ratio(call(f"json_load_{doc}", "vornik"), call(f"json_load_{doc}", "rapidjson")),
              JSON_LOAD_LIMIT)
    for doc in JSON_DOCUMENTS:
        check(f"json_save_{doc}: VornikSaveJSON / RapidJSON Writer",
              ratio(call(f"json_save_{doc}", "vornik"), call(f"json_save_{doc}", "rapidjson")),
              JSON_SAVE_LIMIT)

    check("moves: Vornik / cJSON", ratio(call("moves", "vornik"), call("moves", "cjson")),
          MOVES_CJSON_LIMIT)
    for pattern in ("destroy_last", "destroy_first"):
        for n in sizes(pattern):
            against_fastest(f"{pattern} at n={n:,}", pattern, DESTROY_LIMIT, n)
    against_fastest("balanced, first tree of a fresh heap", "balanced", BALANCED_LIMIT)
    check(f"build_walk_destroy at n={BWD_N:,}: Vornik / pugixml",
          ratio(call("build_walk_destroy", "vornik", BWD_N),
                call("build_walk_destroy", "pugixml", BWD_N)), BWD_PUGI_LIMIT)

    # Walks by index: no slower than today, at every n.
    same_run = any(p in WALK_TODAY for p, _, _ in reference)
    for pattern, today in WALK_TODAY.items():
        if same_run:
            today = {n: per_call(reference, pattern, "vornik", n) for n in today}
        ratios = [(ratio(call(pattern, "vornik", n), t), n) for n, t in today.items()]
        measured = [(r, n) for r, n in ratios if r is not None]
        if len(measured) < len(ratios):
            check(f"{pattern}: time per call / today's", None, 1.0)
            continue
        r, n = max(measured, key=lambda x: x[0])
        where = ("" if n is None else f", worst at n={'/'.join(f'{x:,}' for x in n)}"
                 if isinstance(n, tuple) else f", worst at n={n:,}")
        source = "2.0.0 in this run" if same_run else "2.0.0's own run, another machine"
        check(f"{pattern}: time per call / today's ({source}){where}", r, 1.0)

    # Memory per real-valued node: computed from the record sizes for every build,
    # measured on Linux (the heap's growth over one tree) and, where Wine ran, on win32
    # and win64.
    computed = computed_memory(sizes_dir)
    wine = {p: read_wine(sizes_dir, p) for p in ("win32", "win64")}
    for platform in ("win32", "win64"):
        if platform in computed:
            check(f"memory per real-valued node, {platform}, computed (bytes)",
                  computed[platform][2], MEMORY_LIMITS[platform])
        if "reals" in wine[platform]:
            check(f"memory per real-valued node, {platform}, measured under Wine (bytes)",
                  wine[platform]["reals"], MEMORY_LIMITS[platform])
    linux = best.get(("memory_reals", "vornik", None), {})
    check("memory per real-valued node, Linux, measured: the heap's growth (bytes)",
          linux.get("heap_bytes_per_node"), MEMORY_LIMITS["linux"])

    # Long lists.
    walk_big = call("list_walk", "vornik", LIST_BIG)
    for pattern in LIST_PATTERNS + ["list_walk"]:
        big, small = call(pattern, "vornik", LIST_BIG), call(pattern, "vornik", LIST_SMALL)
        check(f"{pattern}: time per step at n={LIST_BIG:,} / at n={LIST_SMALL:,}",
              ratio(big, small), LIST_GROWTH_LIMIT)
        if pattern != "list_walk":
            check(f"{pattern} at n={LIST_BIG:,}: time per step / list_walk's",
                  ratio(big, walk_big), LIST_WALK_LIMIT)
    chain_big = call("list_chain_moves", "vornik", CHAIN_BIG)
    check(f"list_chain_moves: time per move at N={CHAIN_BIG:,} / at N={CHAIN_SMALL:,}",
          ratio(chain_big, call("list_chain_moves", "vornik", CHAIN_SMALL)), CHAIN_GROWTH_LIMIT)
    check(f"list_chain_moves at N={CHAIN_BIG:,}: time per move / list_walk's at n={LIST_SMALL:,}",
          ratio(chain_big, call("list_walk", "vornik", LIST_SMALL)), LIST_WALK_LIMIT)

    # Memory given back.
    returned = read_returned(sizes_dir)
    for case, what in RETURNED_CASES:
        before, peak, after = returned.get(case, (None, None, None))
        check(f"memory given back: {what}: resident MiB after - before",
              None if before is None else (after - before) / 2**20, RETURNED_LIMIT_MIB)

    # Earlier targets, reported without one.
    lines += ["", "## Other ratios (earlier targets, now without one)", "",
              "| Ratio | Measured | Earlier target |", "|---|---|---|"]

    def other(label, value, bound):
        lines.append(f"| {label} | {'-' if value is None else shown(value)} | {bound} |")

    big = WALK_N * WALK_FACTOR
    for pattern in ("walk_index", "walk_index_down", "walk_two_in_step"):
        other(f"Vornik {pattern}: time at n={big:,} / at n={WALK_N:,}",
              ratio(call(pattern, "vornik", big), call(pattern, "vornik", WALK_N)),
              "at most 10" if pattern != "walk_two_in_step" else "")
    for peer in ("gnode", "cjson"):
        other(f"walk_index at n={WALK_N:,}: {peer} / Vornik",
              ratio(call("walk_index", peer, WALK_N), call("walk_index", "vornik", WALK_N)),
              f"at least {INDEX_LEAD:g}")
    other(f"build_walk_destroy at n={BWD_N:,}: GNode / Vornik",
          ratio(call("build_walk_destroy", "gnode", BWD_N), call("build_walk_destroy", "vornik", BWD_N)),
          f"at least {BWD_GNODE_LEAD:g}")
    peer, t = fastest_peer("balanced_recycled")
    other(f"balanced_recycled: Vornik / fastest peer ({peer or '-'})",
          ratio(call("balanced_recycled", "vornik"), t), "at most 1")
    other("texts: Vornik / cJSON", ratio(call("texts", "vornik"), call("texts", "cjson")),
          f"at most {TEXTS_CJSON_LIMIT:g}")
    for indent in (0, 2):
        other(f"json_save: VornikSaveJSON at indent {indent} / VornikSave of the same tree, per node",
              ratio(call("json_save", "vornik", indent), call("json_save", "vornik", "tree")), "")
    for peer in ("gnode", "pugixml"):
        other(f"texts: Vornik / {peer}", ratio(call("texts", "vornik"), call("texts", peer)),
              "below 1")
    peer, t = fastest_peer("moves")
    other(f"moves: Vornik / fastest peer ({peer or '-'})", ratio(call("moves", "vornik"), t),
          "at most 2.5")
    lo, hi = DEPTH_FIRST_SWEEP[0], DEPTH_FIRST_SWEEP[-1]
    other(f"Vornik walk_depth_first: time per node at n={hi:,} / at n={lo:,}",
          ratio(call("walk_depth_first", "vornik", hi), call("walk_depth_first", "vornik", lo)),
          "at most 2")
    small = IN_STEP_TOTALS[0]
    times = [call("walk_lists_in_step", "vornik", (l, small)) for l in IN_STEP_LISTS]
    known = [t for t in times if t is not None]
    other(f"Vornik walk_lists_in_step, {small:,} children: slowest / fastest L "
          f"(L = {', '.join(f'{l:,}' for l in IN_STEP_LISTS)})",
          max(known) / min(known) if known and len(known) == len(times) else None, "at most 2")
    other(f"Vornik walk_lists_in_step, {small:,} children: L=33 / L=32",
          ratio(call("walk_lists_in_step", "vornik", (33, small)),
                call("walk_lists_in_step", "vornik", (32, small))), "at most 1.25")
    if "win32" in computed:
        other("memory per short-text node, win32, computed (bytes)", computed["win32"][4],
              f"at most {TEXT_MEMORY_WIN32}")
    if "texts" in wine["win32"]:
        other("memory per short-text node, win32, measured under Wine (bytes)",
              wine["win32"]["texts"], f"at most {TEXT_MEMORY_WIN32}")
    for platform in ("win32", "win64"):
        if "walked" in wine[platform]:
            other(f"bytes per walked list, {platform}, measured under Wine",
                  wine[platform]["walked"], "")
    walked = best.get(("memory_walked", "vornik", None), {})
    if "heap_bytes_per_list" in walked:
        other("bytes per walked list, Linux, measured: the heap's growth",
              walked["heap_bytes_per_list"], "")

    def table(title, rows, unit, libs=LIBS):
        """Time per call of each library, and each other library's over Vornik's."""
        nonlocal lines
        peers = libs[1:]
        lines += ["", f"## {title}", "", "| Work | n | " + " | ".join(libs) + " | " +
                  " | ".join(f"{p} / vornik" for p in peers) + " |",
                  "|---|---|" + "---|" * (2 * len(libs) - 1)]
        for pattern, n in rows:
            times = [call(pattern, lib, n) for lib in libs]
            if all(t is None for t in times):
                continue
            base = times[0]
            ratios = [(t / base if t is not None and base else None) for t in times[1:]]
            at = ("/".join(f"{x:,}" for x in n) if isinstance(n, tuple)
                  else f"{n:,}" if isinstance(n, int) else n or "")
            lines.append(f"| {pattern} | {at} | " + " | ".join(fmt(t, 2) for t in times) +
                         " | " + " | ".join(fmt(r, 2) for r in ratios) + " |")
        lines.append(f"\n({unit})")

    rows = [("walk_index", WALK_N), ("walk_index", big),
            ("walk_index_down", WALK_N), ("walk_index_down", big),
            ("walk_two_in_step", WALK_N), ("walk_siblings", WALK_N)]
    for pattern in ("destroy_last", "destroy_first"):
        rows += [(pattern, n) for n in sizes(pattern)]
    rows += [("build_walk_destroy", BWD_N), ("balanced", None), ("balanced_recycled", None),
             ("texts", None), ("moves", None)]
    table("Time per call (ns) and ratio peer / Vornik", rows,
          "ratios above 1 mean Vornik is faster; below 1, the peer is")
    table("Depth-first walks by index (ns per visited node)",
          [("walk_depth_first", n) for n in DEPTH_FIRST_SWEEP] + [("walk_big_subtrees", None)],
          "n: children of the top node, each with 3 children; walk_big_subtrees: 10,000 "
          "children, each a subtree of 100 nodes; pugixml by sibling links")
    lines += ["", "First walk of each tree (ns per visited node; on Vornik it gives each list "
              "read in its middle a cursor):", "", "| Work | n | " + " | ".join(LIBS) + " |",
              "|---|---|" + "---|" * len(LIBS)]
    for pattern, n in [("walk_depth_first", n) for n in DEPTH_FIRST_SWEEP] + [("walk_big_subtrees", None)]:
        firsts = [best.get((pattern, lib, n), {}).get("first_walk_ns_per_node") for lib in LIBS]
        if any(f is not None for f in firsts):
            lines.append(f"| {pattern} | {n or ''} | " + " | ".join(fmt(f, 2) for f in firsts) + " |")
    table("Lists read in step (ns per call)",
          [(p, (l, t)) for p in ("walk_lists_in_step", "walk_lists_in_step_interleaved")
           for t in IN_STEP_TOTALS for l in IN_STEP_LISTS],
          "n: L lists / children in all; interleaved: the lists built in step too; "
          "pugixml by sibling links its host keeps per list")

    # Documents: save and load of the four documents, copy of the records.
    table("Documents: save and load (ns per node)",
          [(f"{work}_{doc}", None) for doc in DOCUMENTS for work in ("save", "load")],
          "reals, whole, texts: a balanced tree of 111,110 nodes; records: 100,000 nodes. "
          "Vornik, RapidJSON and cJSON read the same JSON text, pugixml XML of the same "
          "tree; rapidjson: kParseFullPrecisionFlag, rapidjson_default: its default flags "
          "(loading only)", DOC_LIBS)
    lines += ["", "Releasing a loaded document (ns per node, untimed in load):", "",
              "| Document | " + " | ".join(DOC_LIBS) + " |", "|---|" + "---|" * len(DOC_LIBS)]
    for doc in DOCUMENTS:
        frees = [best.get((f"load_{doc}", lib, None), {}).get("free_ns_per_node") for lib in DOC_LIBS]
        if any(f is not None for f in frees):
            lines.append(f"| {doc} | " + " | ".join(fmt(f, 2) for f in frees) + " |")
    lines += ["", "Text read / written (bytes; = where the save wrote the very text it read):",
              "", "| Document | " + " | ".join(DOC_LIBS) + " |", "|---|" + "---|" * len(DOC_LIBS)]
    for doc in DOCUMENTS:
        cells = []
        for lib in DOC_LIBS:
            read = best.get((f"load_{doc}", lib, None), {}).get("text_bytes")
            save = best.get((f"save_{doc}", lib, None), {})
            if read is None:
                cells.append("-")
            elif not save:
                cells.append(f"{read:,.0f}")
            elif save.get("same_text"):
                cells.append(f"{read:,.0f} / =")
            else:
                cells.append(f"{read:,.0f} / {save.get('saved_bytes', 0):,.0f}")
        lines.append(f"| {doc} | " + " | ".join(cells) + " |")
    digits = best.get(("load_reals", "vornik", None), {}).get("digits_per_real")
    if digits:
        lines.append(f"\nThe reals document's reals have {digits:.2f} significant digits on "
                     "average in their shortest form.")
    json_section(best, sizes_dir, lines)

    table("Copy of the records document (ns per node)", [("copy", None)],
          "GNode, pugixml and cJSON each copy their own tree of the same values")

    lines += ["", "## Writing one real (ns per real)", "",
              "VornikSave of a node whose 100 children all hold the real.", "",
              "| Real | ns per real | / `0.1` |", "|---|---|---|"]
    for real, ns in sorted(reals.items(), key=lambda x: x[1]):
        lines.append(f"| {real} | {fmt(ns, 2)} | {fmt(ratio(ns, base), 2)} |")

    lines += ["", "## Long lists (ns per step)", "",
              "Vornik only; steps start far from both ends of the list (bench/list_bench.cpp). "
              "A measurement stops short of 2,000 steps once they took 0.2 s.", "",
              "| Pattern | n | ns per step | / list_walk at n | / at n = 10,000 | steps a measurement |",
              "|---|---|---|---|---|---|"]
    for pattern in LIST_PATTERNS + ["list_walk", "list_chain_moves"]:
        for n in sizes(pattern):
            t = call(pattern, "vornik", n)
            e = best[(pattern, "vornik", n)]
            walk = call("list_walk", "vornik", n if pattern != "list_chain_moves" else LIST_SMALL)
            lines.append(f"| {pattern} | {n:,} | {fmt(t, 2)} | {fmt(ratio(t, walk), 2)} | "
                         f"{fmt(ratio(t, call(pattern, 'vornik', sizes(pattern)[0])), 2)} | "
                         f"{e.get('calls', 0):,.0f} |")
    lines.append("\n(list_chain_moves: n is the chain's N, per move, against list_walk at "
                 f"n = {LIST_SMALL:,})")

    lines += ["", "## Memory given back (resident MiB)", "",
              "bench/memory_returned.cpp, one process per case, glibc's allocator as a host "
              "gets it.", "", "| Case | before | peak | after | after - before |",
              "|---|---|---|---|---|"]
    for case, what in RETURNED_CASES:
        if case in returned:
            before, peak, after = (x / 2**20 for x in returned[case])
            lines.append(f"| {what} | {before:.1f} | {peak:.1f} | {after:.1f} | "
                         f"{after - before:.1f} |")

    lines += ["", "## Memory per node (bytes, allocator and slab overhead included)", "",
              "### Computed from the record sizes", "",
              "| Build | element (slot) | slots per slab | real-valued node | short-text block "
              "| short-text node | cursor of a walked list |", "|---|---|---|---|---|---|---|"]
    for platform, (element, slots, real_node, block, text_node, cursor) in computed.items():
        lines.append(f"| {platform} | {element} | {slots:,} | {real_node:.2f} | {block} | "
                     f"{text_node:.2f} | {cursor} |")
    lines += ["", "### Measured", "",
              "| Build | how | real-valued node | short-text node |", "|---|---|---|---|"]
    for platform in ("win32", "win64"):
        w = wine[platform]
        if w:
            lines.append(f"| {platform} | committed private memory under Wine | "
                         f"{fmt(w.get('reals'), 2)} | {fmt(w.get('texts'), 2)} |")
    for lib in LIBS:
        r = best.get(("memory_reals", lib, None), {})
        t = best.get(("memory_texts", lib, None), {})
        for key, how in (("heap_bytes_per_node", "heap's growth"),
                         ("inuse_bytes_per_node", "heap chunks in use"),
                         ("resident_bytes_per_node", "resident pages")):
            if key in r or key in t:
                lines.append(f"| Linux {lib} | {how} | {fmt(r.get(key), 2)} | "
                             f"{fmt(t.get(key), 2)} |")
    lines += ["", "### What a walked list adds (its cursor, in an array that grows by doubling)",
              "", "| Build | how | bytes per walked list |", "|---|---|---|"]
    for platform in ("win32", "win64"):
        if "walked" in wine[platform]:
            lines.append(f"| {platform} | committed private memory under Wine | "
                         f"{wine[platform]['walked']:.2f} |")
    for key, how in (("heap_bytes_per_list", "heap's growth"),
                     ("inuse_bytes_per_list", "heap chunks in use")):
        if key in walked:
            lines.append(f"| Linux vornik | {how} | {walked[key]:.2f} |")

    summary = "\n".join(lines) + "\n"
    with open(os.path.join(out_dir, "summary.md"), "w") as f:
        f.write(summary)
    sys.stdout.write(summary)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

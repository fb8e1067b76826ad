#!/usr/bin/env python3
"""Turns the suite's JSON results into times per call, the target ratios, the ratio
table against each peer, the memory tables and the plot's data files.

Every time is the best (lowest CPU time) of the run's repetitions of a benchmark: on a
shared machine the slowest repetitions measure the neighbours, not the code.

Usage: report.py RESULTS_DIR SIZES_DIR OUT_DIR  (every *.json in RESULTS_DIR is read)
SIZES_DIR holds sizes-{win32,win64,linux}.txt (the record sizes) and, where Wine ran,
memory-{win32,win64}.txt (bench/win_memory.c's output).
Writes OUT_DIR/summary.md and OUT_DIR/plot/<pattern>-<library>.dat; exits with status 1
when a target is missed."""
import collections
import json
import os
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
LIBS = ["vornik", "gnode", "pugixml", "cjson"]
PEERS = LIBS[1:]

# Walking by index is constant per call: the time at n = WALK_N * WALK_FACTOR over the
# time at WALK_N stays below WALK_LIMIT, and the peers that walk from the first child
# take at least INDEX_LEAD times as long at WALK_N.
WALK_N, WALK_FACTOR, WALK_LIMIT = 10000, 8, 10.0
INDEX_LEAD = 1000.0
DESTROY_LIMIT = 1.8        # destroying one by one: Vornik / fastest peer, at every n
BWD_N = 20000              # build_walk_destroy
BWD_PUGI_LIMIT = 1.25      # Vornik / pugixml
BWD_GNODE_LEAD = 500.0     # GNode / Vornik
BALANCED_LIMIT = 1.0       # Vornik / fastest peer, fresh and recycled
TEXTS_CJSON_LIMIT = 1.3    # Vornik / cJSON; and faster than GNode and pugixml
MOVES_LIMIT = 2.5          # Vornik / fastest peer
# Depth-first walk by index: time per visited node at the largest n over the smallest
# stays below DEPTH_FIRST_LIMIT (a walk that lost its place grows with n).
DEPTH_FIRST_SWEEP = [10000, 20000, 40000, 80000, 160000, 320000, 640000]
DEPTH_FIRST_LIMIT = 2.0
# Lists read in step: at IN_STEP_SMALL children in all, time per call of the slowest
# number of lists over the fastest stays below IN_STEP_LIMIT, and 33 lists cost about
# what 32 do (IN_STEP_CLIFF).
IN_STEP_LISTS = [1, 32, 33, 256, 1024]
IN_STEP_TOTALS = [40000, 1000000]
IN_STEP_LIMIT = 2.0
IN_STEP_CLIFF = 1.25
# Bytes per node, allocator and slab overhead included.
MEMORY_LIMITS = {"real": {"win32": 40, "win64": 64, "linux": 70}, "text": {"win32": 64}}

# The slab a Windows build takes with VirtualAlloc, and the Windows heap's block layout
# (header bytes, granule bytes) for the text blocks of each Windows build.
WIN_SLAB = 1 << 16
WIN_HEAP = {"win32": (8, 8), "win64": (16, 16)}
LINUX_SLAB = 1 << 20


def runs(results_dir):
    for name in sorted(os.listdir(results_dir)):
        if name.endswith(".json"):
            yield from json.load(open(os.path.join(results_dir, name)))["benchmarks"]


def load(results_dir):
    """{(pattern, lib, n): {"cpu_ns", "ns_per_call", counters...}}, the best run of each."""
    best = {}
    for b in runs(results_dir):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        parts = b["run_name"].split("/")
        pattern, lib = parts[0], parts[1]
        args = [int(p) for p in parts[2:] if p.isdigit()]
        n = None if not args else args[0] if len(args) == 1 else tuple(args)
        cpu_ns = b["cpu_time"] * UNIT_NS[b["time_unit"]]
        key = (pattern, lib, n)
        if key in best and best[key]["cpu_ns"] <= cpu_ns:
            continue
        entry = dict(b)
        entry["cpu_ns"] = cpu_ns
        entry["ns_per_call"] = cpu_ns / b.get("calls", 1)
        best[key] = entry
    return best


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


def main():
    results, sizes_dir, out_dir = sys.argv[1:4]
    best = load(results)
    plot_dir = os.path.join(out_dir, "plot")
    os.makedirs(plot_dir, exist_ok=True)

    # Plot data: time per call against n for the walking and destroying patterns.
    series = collections.defaultdict(list)
    for (pattern, lib, n), e in best.items():
        if isinstance(n, int):
            series[(pattern, lib)].append((n, e["ns_per_call"]))
    for (pattern, lib), points in series.items():
        with open(os.path.join(plot_dir, f"{pattern}-{lib}.dat"), "w") as f:
            for n, ns in sorted(points):
                f.write(f"{n} {ns:.3f}\n")

    lines = []
    failed = False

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
        shown = f"{value:,.0f}" if value >= 100 else f"{value:.2f}"
        lines.append(f"| {label} | {shown} | {bound} | {'met' if ok else 'MISSED'} |")

    def cpu(pattern, lib, n=None):
        e = best.get((pattern, lib, n))
        return e["cpu_ns"] if e else None

    def ratio(a, b):
        return a / b if a is not None and b else None

    def fastest_peer(pattern, n=None):
        """(name, time per call) of the fastest peer that ran this pattern at this n."""
        times = [(per_call(best, pattern, p, n), p) for p in PEERS]
        times = [(t, p) for t, p in times if t is not None]
        return min(times)[::-1] if times else (None, None)

    def against_fastest(label, pattern, limit, n=None):
        peer, t = fastest_peer(pattern, n)
        check(f"{label}: Vornik / fastest peer ({peer or '-'})",
              ratio(per_call(best, pattern, "vornik", n), t), limit)

    lines += ["## Targets", "", "| Ratio | Measured | Target | |", "|---|---|---|---|"]
    big = WALK_N * WALK_FACTOR
    for pattern in ("walk_index", "walk_index_down"):
        check(f"Vornik {pattern}: time at n={big:,} / time at n={WALK_N:,}",
              ratio(cpu(pattern, "vornik", big), cpu(pattern, "vornik", WALK_N)), WALK_LIMIT)
    for peer in ("gnode", "cjson"):
        check(f"walk_index at n={WALK_N:,}: {peer} / Vornik",
              ratio(cpu("walk_index", peer, WALK_N), cpu("walk_index", "vornik", WALK_N)),
              INDEX_LEAD, better_below=False)
    for pattern in ("destroy_last", "destroy_first"):
        for n in sorted(n for (p, lib, n) in best if p == pattern and lib == "vornik"):
            against_fastest(f"{pattern} at n={n:,}", pattern, DESTROY_LIMIT, n)
    check(f"build_walk_destroy at n={BWD_N:,}: Vornik / pugixml",
          ratio(cpu("build_walk_destroy", "vornik", BWD_N), cpu("build_walk_destroy", "pugixml", BWD_N)),
          BWD_PUGI_LIMIT)
    check(f"build_walk_destroy at n={BWD_N:,}: GNode / Vornik",
          ratio(cpu("build_walk_destroy", "gnode", BWD_N), cpu("build_walk_destroy", "vornik", BWD_N)),
          BWD_GNODE_LEAD, better_below=False)
    against_fastest("balanced, first tree of a fresh heap", "balanced", BALANCED_LIMIT)
    against_fastest("balanced_recycled, on memory a previous tree released",
                    "balanced_recycled", BALANCED_LIMIT)
    check("texts: Vornik / cJSON", ratio(cpu("texts", "vornik"), cpu("texts", "cjson")),
          TEXTS_CJSON_LIMIT)
    for peer in ("gnode", "pugixml"):
        check(f"texts: Vornik / {peer}", ratio(cpu("texts", "vornik"), cpu("texts", peer)), 1.0,
              strict=True)
    against_fastest("moves", "moves", MOVES_LIMIT)
    lo, hi = DEPTH_FIRST_SWEEP[0], DEPTH_FIRST_SWEEP[-1]
    check(f"Vornik walk_depth_first: time per node at n={hi:,} / at n={lo:,}",
          ratio(per_call(best, "walk_depth_first", "vornik", hi),
                per_call(best, "walk_depth_first", "vornik", lo)), DEPTH_FIRST_LIMIT)
    small = IN_STEP_TOTALS[0]
    times = [per_call(best, "walk_lists_in_step", "vornik", (l, small)) for l in IN_STEP_LISTS]
    known = [t for t in times if t is not None]
    check(f"Vornik walk_lists_in_step, {small:,} children: slowest / fastest L "
          f"(L = {', '.join(f'{l:,}' for l in IN_STEP_LISTS)})",
          max(known) / min(known) if len(known) == len(times) else None, IN_STEP_LIMIT)
    check(f"Vornik walk_lists_in_step, {small:,} children: L=33 / L=32",
          ratio(per_call(best, "walk_lists_in_step", "vornik", (33, small)),
                per_call(best, "walk_lists_in_step", "vornik", (32, small))), IN_STEP_CLIFF)

    # Memory: computed from the record sizes for every build, measured on Linux (the
    # heap's growth over one tree) and, where Wine ran, on win32 and win64.
    computed = computed_memory(sizes_dir)
    wine = {p: read_wine(sizes_dir, p) for p in ("win32", "win64")}
    for platform in ("win32", "win64"):
        if platform in computed:
            check(f"memory per real-valued node, {platform}, computed (bytes)",
                  computed[platform][2], MEMORY_LIMITS["real"][platform])
        if "reals" in wine[platform]:
            check(f"memory per real-valued node, {platform}, measured under Wine (bytes)",
                  wine[platform]["reals"], MEMORY_LIMITS["real"][platform])
    linux = best.get(("memory_reals", "vornik", None), {})
    check("memory per real-valued node, Linux, measured: the heap's growth (bytes)",
          linux.get("heap_bytes_per_node"), MEMORY_LIMITS["real"]["linux"])
    if "win32" in computed:
        check("memory per short-text node, win32, computed (bytes)", computed["win32"][4],
              MEMORY_LIMITS["text"]["win32"])
    if "texts" in wine["win32"]:
        check("memory per short-text node, win32, measured under Wine (bytes)",
              wine["win32"]["texts"], MEMORY_LIMITS["text"]["win32"])
    # What a walked list adds (its cursor): reported without a target.
    for platform in ("win32", "win64"):
        if "walked" in wine[platform]:
            lines.append(f"| bytes per walked list, {platform}, measured under Wine (no target) | "
                         f"{wine[platform]['walked']:.2f} | | |")
    walked = best.get(("memory_walked", "vornik", None), {})
    if "heap_bytes_per_list" in walked:
        lines.append("| bytes per walked list, Linux, measured: the heap's growth (no target) | "
                     f"{walked['heap_bytes_per_list']:.2f} | | |")
    # Two lists walked together do the same constant work per call; at 8n their nodes
    # no longer fit in the cache, so the ratio is reported without a target.
    r = ratio(cpu("walk_two_in_step", "vornik", big), cpu("walk_two_in_step", "vornik", WALK_N))
    if r is not None:
        lines.append(f"| Vornik walk_two_in_step: time at n={big:,} / time at "
                     f"n={WALK_N:,} (no target) | {r:.2f} | | |")

    # Time per call and each peer's time over Vornik's (above 1: Vornik is faster).
    lines += ["", "## Time per call (ns) and ratio peer / Vornik", "",
              "Ratios above 1 mean Vornik is faster; below 1, the peer is.", "",
              "| Work | n | " + " | ".join(LIBS) + " | " +
              " | ".join(f"{p} / vornik" for p in PEERS) + " |",
              "|---|---|" + "---|" * (2 * len(LIBS) - 1)]
    rows = [("walk_index", WALK_N), ("walk_index", big),
            ("walk_index_down", WALK_N), ("walk_index_down", big),
            ("walk_two_in_step", WALK_N), ("walk_siblings", WALK_N)]
    for pattern in ("destroy_last", "destroy_first"):
        rows += [(pattern, n) for n in sorted(n for (p, lib, n) in best
                                              if p == pattern and lib == "vornik")]
    rows += [("build_walk_destroy", BWD_N), ("balanced", None), ("balanced_recycled", None),
             ("texts", None), ("moves", None)]
    for pattern, n in rows:
        times = [per_call(best, pattern, lib, n) for lib in LIBS]
        base = times[0]
        ratios = [(t / base if t is not None and base else None) for t in times[1:]]
        lines.append(f"| {pattern} | {n or ''} | " + " | ".join(fmt(t) for t in times) + " | " +
                     " | ".join(fmt(r, 2) for r in ratios) + " |")

    def table(title, rows, unit):
        nonlocal lines
        lines += ["", f"## {title}", "", "| Work | n | " + " | ".join(LIBS) + " | " +
                  " | ".join(f"{p} / vornik" for p in PEERS) + " |",
                  "|---|---|" + "---|" * (2 * len(LIBS) - 1)]
        for pattern, n in rows:
            times = [per_call(best, pattern, lib, n) for lib in LIBS]
            if all(t is None for t in times):
                continue
            base = times[0]
            ratios = [(t / base if t is not None and base else None) for t in times[1:]]
            shown = "/".join(f"{x:,}" for x in n) if isinstance(n, tuple) else f"{n:,}" if n else ""
            lines.append(f"| {pattern} | {shown} | " + " | ".join(fmt(t, 2) for t in times) +
                         " | " + " | ".join(fmt(r, 2) for r in ratios) + " |")
        lines.append(f"\n({unit})")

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
    table("Documents of 100,000 nodes (ns per node)",
          [("save", None), ("load", None), ("copy", None)],
          "Vornik and cJSON write the same JSON, pugixml XML; GNode has no text format")
    text_bytes = {lib: best.get(("save", lib, None), {}).get("text_bytes") for lib in LIBS}
    lines.append("\nSaved text (bytes): " + ", ".join(
        f"{lib} {v:,.0f}" for lib, v in text_bytes.items() if v))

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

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
        n = int(parts[2]) if len(parts) > 2 and parts[2].isdigit() else None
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
    """The record sizes bench/record_sizes.cpp gives: element, real, text header, short
    text bytes (NUL included); None when the file is missing."""
    path = os.path.join(sizes_dir, f"sizes-{name}.txt")
    if not os.path.exists(path):
        return None
    return [int(f) for f in open(path).read().split()[:4]]


def read_wine(sizes_dir, name):
    """Bytes per node measured under Wine by bench/win_memory.c: {"reals": x, "texts": y}."""
    path = os.path.join(sizes_dir, f"memory-{name}.txt")
    measured = {}
    if os.path.exists(path):
        for line in open(path):
            fields = line.split()
            if len(fields) >= 7 and fields[5] == "bytes_per_node":
                measured[fields[0]] = float(fields[6])
    return measured


def computed_memory(sizes_dir):
    """{platform: (element, slots per slab, real-valued node, text block, short-text node)}:
    a node is its slot plus its share of the slab's unused tail; a short text adds one
    heap block (the capacity word, then the bytes) with the heap's header, rounded up to
    whole granules. Linux's text block is glibc's chunk: request + 8, rounded up to 16, at
    least 32."""
    rows = {}
    for platform, slab in (("win32", WIN_SLAB), ("win64", WIN_SLAB), ("linux", LINUX_SLAB)):
        sizes = read_sizes(sizes_dir, platform)
        if not sizes:
            continue
        element, _real, text_header, short_text = sizes
        slots = slab // element
        real_node = slab / slots
        request = text_header + short_text
        if platform in WIN_HEAP:
            header, granule = WIN_HEAP[platform]
            block = -(-(request + header) // granule) * granule
        else:
            block = max(32, -(-(request + 8) // 16) * 16)
        rows[platform] = (element, slots, real_node, block, real_node + block)
    return rows


def main():
    results, sizes_dir, out_dir = sys.argv[1:4]
    best = load(results)
    plot_dir = os.path.join(out_dir, "plot")
    os.makedirs(plot_dir, exist_ok=True)

    # Plot data: time per call against n for the walking and destroying patterns.
    series = collections.defaultdict(list)
    for (pattern, lib, n), e in best.items():
        if n is not None:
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

    lines += ["", "## Memory per node (bytes, allocator and slab overhead included)", "",
              "### Computed from the record sizes", "",
              "| Build | element (slot) | slots per slab | real-valued node | short-text block "
              "| short-text node |", "|---|---|---|---|---|---|"]
    for platform, (element, slots, real_node, block, text_node) in computed.items():
        lines.append(f"| {platform} | {element} | {slots:,} | {real_node:.2f} | {block} | "
                     f"{text_node:.2f} |")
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

    summary = "\n".join(lines) + "\n"
    with open(os.path.join(out_dir, "summary.md"), "w") as f:
        f.write(summary)
    sys.stdout.write(summary)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

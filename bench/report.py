#!/usr/bin/env python3
"""Turns the suite's JSON results into times per call, the target ratios, the ratio
table against each peer, the memory table and the plot's data files.

Every figure is the best (lowest CPU time) of the run's repetitions of a benchmark:
on a shared machine the slowest repetitions measure the neighbours, not the code.

Usage: report.py RESULTS_DIR SIZES_DIR OUT_DIR  (every *.json in RESULTS_DIR is read)
Writes OUT_DIR/summary.md and OUT_DIR/plot/<pattern>-<library>.dat; exits with status 1
when a target is missed."""
import collections
import json
import os
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
LIBS = ["vornik", "gnode", "pugixml", "cjson", "floor"]

# The three targets: walking by index stays linear, a wide list is far cheaper than
# GNode's, and the balanced tree costs little more than its own allocations.
WALK_N, WALK_FACTOR, WALK_LIMIT = 10000, 8, 10.0
GNODE_N, GNODE_LIMIT = 20000, 50.0
FLOOR_LIMIT = 1.5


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


def memory_rows(sizes_dir, best):
    """Bytes per node for real-valued and short-text nodes on each platform."""
    rows = []
    models = {
        # name: (file, header bytes, granularity, minimum block, how the overhead is known)
        "win32": ("sizes-win32.txt", 8, 8, 16, "Windows heap model: 8-byte header, 8-byte granules"),
        "win64": ("sizes-win64.txt", 16, 16, 32, "Windows heap model: 16-byte header, 16-byte granules"),
        "linux-x86_64": ("sizes-linux.txt", 8, 16, 32, "glibc chunks, as malloc_usable_size reports them"),
    }
    for platform, (name, header, gran, minimum, how) in models.items():
        path = os.path.join(sizes_dir, name)
        if not os.path.exists(path):
            continue
        fields = open(path).read().split()
        element, cell, record, short_text = (int(f) for f in fields[:4])

        def block(req):
            return max(minimum, (req + header + gran - 1) // gran * gran)

        real_node = block(element) + block(cell)
        text_node = block(element) + block(record) + block(short_text)
        rows.append((platform, element, cell, record, real_node, text_node, how))
    measured = best.get(("balanced", "vornik", None), {}).get("heap_bytes_per_node")
    return rows, measured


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

    def check(label, value, limit, better_below=True):
        nonlocal failed
        if value is None:
            lines.append(f"| {label} | not measured | {limit} | MISSED |")
            failed = True
            return
        ok = value <= limit if better_below else value >= limit
        failed |= not ok
        bound = f"at most {limit:g}" if better_below else f"at least {limit:g}"
        lines.append(f"| {label} | {value:.2f} | {bound} | {'met' if ok else 'MISSED'} |")

    lines += ["## Targets", "", "| Ratio | Measured | Target | |", "|---|---|---|---|"]
    for pattern in ("walk_index", "walk_index_down"):
        a = best.get((pattern, "vornik", WALK_N))
        b = best.get((pattern, "vornik", WALK_N * WALK_FACTOR))
        check(f"Vornik {pattern}: time at n={WALK_N * WALK_FACTOR} / time at n={WALK_N}",
              b["cpu_ns"] / a["cpu_ns"] if a and b else None, WALK_LIMIT)
    # Two lists walked together do the same constant work per call; at 8n their nodes
    # no longer fit in the cache, so the ratio is reported without a target.
    a = best.get(("walk_two_in_step", "vornik", WALK_N))
    b = best.get(("walk_two_in_step", "vornik", WALK_N * WALK_FACTOR))
    if a and b:
        lines.append(f"| Vornik walk_two_in_step: time at n={WALK_N * WALK_FACTOR} / time at "
                     f"n={WALK_N} (no target) | {b['cpu_ns'] / a['cpu_ns']:.2f} | | |")
    v = best.get(("build_walk_destroy", "vornik", GNODE_N))
    g = best.get(("build_walk_destroy", "gnode", GNODE_N))
    check(f"build + walk + destroy at n={GNODE_N}: GNode time / Vornik time",
          g["cpu_ns"] / v["cpu_ns"] if v and g else None, GNODE_LIMIT, better_below=False)
    v = best.get(("balanced", "vornik", None))
    f = best.get(("balanced", "floor", None))
    check("balanced tree of 1,111,110 reals, first tree of a fresh heap: "
          "Vornik time / allocation floor time",
          v["cpu_ns"] / f["cpu_ns"] if v and f else None, FLOOR_LIMIT)
    v = best.get(("balanced_recycled", "vornik", None))
    f = best.get(("balanced_recycled", "floor", None))
    if v and f:
        lines.append(f"| the same on memory the previous tree released (no target) | "
                     f"{v['cpu_ns'] / f['cpu_ns']:.2f} | | |")

    # Time per call and each peer's time over Vornik's (above 1: Vornik is faster).
    lines += ["", "## Time per call (ns) and ratio peer / Vornik", "",
              "Ratios above 1 mean Vornik is faster; below 1, the peer is.", "",
              "| Work | n | " + " | ".join(LIBS) + " | " +
              " | ".join(f"{p} / vornik" for p in LIBS[1:]) + " |",
              "|---|---|" + "---|" * (2 * len(LIBS) - 1)]
    rows = [("walk_index", WALK_N), ("walk_index", WALK_N * WALK_FACTOR),
            ("walk_index_down", WALK_N), ("walk_two_in_step", WALK_N), ("walk_siblings", WALK_N),
            ("destroy_last", WALK_N), ("destroy_last", GNODE_N * 2),
            ("destroy_first", WALK_N), ("destroy_first", WALK_N * WALK_FACTOR),
            ("build_walk_destroy", GNODE_N), ("balanced", None),
            ("balanced_recycled", None), ("texts", None),
            ("moves", None)]
    for pattern, n in rows:
        times = [per_call(best, pattern, lib, n) for lib in LIBS]
        base = times[0]
        ratios = [(t / base if t is not None and base else None) for t in times[1:]]
        lines.append(f"| {pattern} | {n or ''} | " + " | ".join(fmt(t) for t in times) + " | " +
                     " | ".join(fmt(r, 2) for r in ratios) + " |")

    lines += ["", "## Allocations per node or per text set", "",
              "| Work | library | allocations | releases | bytes requested |", "|---|---|---|---|---|"]
    for pattern in ("balanced", "texts"):
        for lib in ("vornik", "floor"):
            e = best.get((pattern, lib, None))
            if e and "allocs_per_unit" in e:
                lines.append(f"| {pattern} | {lib} | {e['allocs_per_unit']:.2f} | "
                             f"{e['releases_per_unit']:.2f} | {e['bytes_per_unit']:.1f} |")

    mem, measured = memory_rows(sizes_dir, best)
    lines += ["", "## Memory per node (bytes, allocator overhead included)", "",
              "| Build | element | real cell | Text record | real-valued node | short-text node | allocator |",
              "|---|---|---|---|---|---|---|"]
    for platform, element, cell, record, real_node, text_node, how in mem:
        lines.append(f"| {platform} | {element} | {cell} | {record} | {real_node} | {text_node} | {how} |")
    if measured:
        lines.append(f"\nMeasured on Linux (glibc heap growth over the balanced tree): "
                     f"{measured:.1f} bytes per real-valued node.")
    lines.append("")
    peers = [(lib, best.get(("balanced", lib, None), {}).get("heap_bytes_per_node"))
             for lib in ("gnode", "pugixml", "cjson")]
    lines.append("Peers, measured the same way: " + ", ".join(
        f"{lib} {v:.1f}" for lib, v in peers if v) + " bytes per node (GNode's slice"
        " allocator keeps its own free memory, so its growth may not show here).")

    summary = "\n".join(lines) + "\n"
    with open(os.path.join(out_dir, "summary.md"), "w") as f:
        f.write(summary)
    sys.stdout.write(summary)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Compares two builds' runs of the suite's Vornik patterns, pattern by pattern.

Usage:
  compare.py slow RUNS_DIR LIMIT
      prints each pattern whose new/old ratio is above LIMIT, one a line: its group
      (pattern/library, the process scripts/bench-compare.sh runs again), its name and
      its ratio.
  compare.py report RUNS_DIR LIMIT OUT_MD OLD_LABEL NEW_LABEL CPU NOTES
      writes the comparison to OUT_MD and to stdout; exits with status 1 when a pattern
      stays above LIMIT.

RUNS_DIR holds old/ and new/, each with one Google Benchmark JSON file per process,
named <pattern>-<library>-<round>.json. A timed pattern's figure is its best time per
call (the lowest CPU time, as bench/report.py takes, over every repetition of every
process), divided by its `calls` counter where it has one. The memory patterns
(memory_*) measure a fresh heap's growth once per process: they are compared by their
byte counters (the lowest of each build's processes), not by their time.
RUNS_DIR/rerun.txt, when present, lists per line a pass number and the patterns that
pass ran again, each as name(ratio before the pass); the report names them."""
import collections
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402  (the suite's own reading of names and units)

BUILDS = ("old", "new")
# The memory patterns' counters, the heap's growth first (the one the targets read).
MEMORY_COUNTERS = ("heap_bytes_per_node", "inuse_bytes_per_node", "resident_bytes_per_node",
                   "heap_bytes_per_list", "inuse_bytes_per_list")


def key_name(key):
    pattern, lib, args = key
    if args is None:
        return f"{pattern}/{lib}"
    if isinstance(args, tuple):
        args = "/".join(str(a) for a in args)
    return f"{pattern}/{lib}/{args}"


def read(build_dir):
    """{key: [best of each process]} for the timed patterns (ns per call) and
    {(key, counter): [value of each process]} for the memory counters."""
    times = collections.defaultdict(list)
    memory = collections.defaultdict(list)
    if not os.path.isdir(build_dir):
        return times, memory
    for name in sorted(os.listdir(build_dir)):
        if not name.endswith(".json"):
            continue
        process = {}
        counters = {}
        for b in json.load(open(os.path.join(build_dir, name)))["benchmarks"]:
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            parts = b["run_name"].split("/")
            if len(parts) < 2 or parts[1] != "vornik":
                continue
            key = (parts[0], parts[1], report.arguments(parts[2:]))
            if parts[0].startswith("memory_"):
                for c in MEMORY_COUNTERS:
                    if c in b:
                        counters[(key, c)] = min(counters.get((key, c), b[c]), b[c])
                continue
            ns = b["cpu_time"] * report.UNIT_NS[b["time_unit"]]
            calls = b.get("calls")
            ns = ns / calls if calls else ns
            process[key] = min(process.get(key, ns), ns)
        for key, ns in process.items():
            times[key].append(ns)
        for key, value in counters.items():
            memory[key].append(value)
    return times, memory


def compare(runs_dir):
    """[(name, group, old, new, ratio, median ratio, old spread, new spread, processes)]
    for the timed patterns and the same for the memory counters: best of each build, new
    over old; the median ratio is that of the medians of the processes' bests. A spread
    is how far the slowest process's best lies above the best, in per cent."""
    data = {b: read(os.path.join(runs_dir, b)) for b in BUILDS}
    rows = {"time": [], "memory": []}
    only = []
    for kind, index in (("time", 0), ("memory", 1)):
        old, new = data["old"][index], data["new"][index]
        for key in sorted(set(old) | set(new), key=str):
            if key not in old or key not in new:
                only.append((key_name(key[0] if kind == "memory" else key),
                             "old" if key in old else "new"))
                continue
            base = key[0] if kind == "memory" else key
            name = key_name(base) + (f" {key[1]}" if kind == "memory" else "")
            o, n = min(old[key]), min(new[key])
            ratio = n / o if o else float("inf") if n else 1.0

            def spread(values):
                return (max(values) / min(values) - 1) * 100 if min(values) else 0.0

            middle = statistics.median(new[key]) / statistics.median(old[key]) if o else ratio
            rows[kind].append((name, f"{base[0]}/{base[1]}", o, n, ratio, middle,
                               spread(old[key]), spread(new[key]),
                               (len(old[key]), len(new[key]))))
    for kind in rows:
        rows[kind].sort(key=lambda r: (-r[4], r[0]))
    return rows, only


def fmt(x):
    if x >= 100:
        return f"{x:,.0f}"
    return f"{x:.3g}" if x < 1 else f"{x:.2f}"


def slow(runs_dir, limit):
    rows, _ = compare(runs_dir)
    for kind in rows:
        for name, group, _, _, ratio, *_ in rows[kind]:
            if ratio > limit:
                print(group, name.replace(" ", ":"), f"{ratio:.3f}")
    return 0


def rerun_passes(runs_dir):
    """[(pass, [name(ratio)])] from rerun.txt: what each pass ran again."""
    path = os.path.join(runs_dir, "rerun.txt")
    passes = []
    if os.path.exists(path):
        for line in open(path):
            fields = line.split()
            if fields:
                passes.append((int(fields[0]), fields[1:]))
    return passes


def write_report(runs_dir, limit, out_md, old_label, new_label, cpu, notes):
    rows, only = compare(runs_dir)
    time_rows, memory_rows = rows["time"], rows["memory"]
    above = [r for r in time_rows + memory_rows if r[4] > limit]
    lines = [f"# Vornik's patterns, {new_label} against {old_label}", ""]
    lines.append(f"Processor: {cpu}.")
    lines.append("")
    lines += [n for n in notes.split("\\n") if n]
    lines.append("")
    if time_rows:
        ratios = [r[4] for r in time_rows]
        lines.append(f"Timed patterns: {len(time_rows)}; ratio new/old: median "
                     f"{statistics.median(ratios):.3f}, lowest {min(ratios):.3f}, highest "
                     f"{max(ratios):.3f}.")
    for number, names in rerun_passes(runs_dir):
        lines.append("")
        lines.append(f"Run again (pass {number}), as above {limit:g} before it: "
                     + ", ".join(names) + ".")
    lines.append("")
    if above:
        lines.append(f"**Above {limit:g} after the re-runs ({len(above)}):** "
                     + ", ".join(f"{r[0]} ({r[4]:.3f})" for r in above) + ".")
    else:
        lines.append(f"No pattern above {limit:g} after the re-runs.")
    lines.append("")
    lines.append("## Time per call (ns, best CPU time of each build), sorted by ratio")
    lines.append("")
    lines.append("new/old is the ratio of the bests, the one that counts; median: the ratio of "
                 "the medians of the processes' bests. Spread: the slowest process's best over "
                 "the best, per cent (a large one marks a pattern whose processes run at two "
                 "speeds). Processes: old, new.")
    lines.append("")
    lines.append("| pattern | old | new | new/old | median | spread old | spread new "
                 "| processes |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|---:|")
    for name, _, o, n, ratio, middle, so, sn, (po, pn) in time_rows:
        shown = f"**{ratio:.3f}**" if ratio > limit else f"{ratio:.3f}"
        lines.append(f"| {name} | {fmt(o)} | {fmt(n)} | {shown} | {middle:.3f} | {so:.1f} "
                     f"| {sn:.1f} | {po}, {pn} |")
    if memory_rows:
        lines.append("")
        lines.append("## Memory (bytes, counters of the memory patterns, lowest of each build)")
        lines.append("")
        lines.append("| pattern and counter | old | new | new/old |")
        lines.append("|---|---:|---:|---:|")
        for name, _, o, n, ratio, *_ in memory_rows:
            shown = f"**{ratio:.3f}**" if ratio > limit else f"{ratio:.3f}"
            lines.append(f"| {name} | {o:.2f} | {n:.2f} | {shown} |")
    if only:
        lines.append("")
        lines.append("Measured in one build only (not compared): "
                     + ", ".join(f"{name} ({build})" for name, build in only) + ".")
    text = "\n".join(lines) + "\n"
    with open(out_md, "w") as f:
        f.write(text)
    sys.stdout.write(text)
    return 1 if above else 0


def main():
    command = sys.argv[1]
    if command == "slow":
        return slow(sys.argv[2], float(sys.argv[3]))
    if command == "report":
        return write_report(sys.argv[2], float(sys.argv[3]), *sys.argv[4:9])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Compares two builds' runs of the suite's Vornik patterns, pattern by pattern.

Usage:
  compare.py slow RUNS_DIR LIMIT
      prints each pattern of the last measurement in RUNS_DIR/passes.txt whose new/old
      ratio there is above LIMIT, one a line: its group (pattern/library, the process
      scripts/bench-compare.sh runs again), its name and its ratio.
  compare.py report RUNS_DIR LIMIT OUT_MD OLD_LABEL NEW_LABEL CPU NOTES
      writes the comparison to OUT_MD and to stdout; exits with status 1 when a pattern
      stays above LIMIT.

RUNS_DIR holds old/ and new/, each with one Google Benchmark JSON file per process,
named <pattern>-<library>-<round>.json, and passes.txt: a line per measurement, its
number, its first and last round and the patterns it measures (none named: all of
them). Measurement 0 is the first look at every pattern; each later one is a pass that
ran again the patterns the one before found above LIMIT, and a pattern's figures are
those of the last measurement that names it, from that measurement's rounds only: a
re-run stands on its own processes, not on the lucky or unlucky ones that sent the
pattern there.

A timed pattern's figure is its best time per call (the lowest CPU time, as
bench/report.py takes, over every repetition of the measurement's processes), divided by
its `calls` counter where it has one. The memory patterns (memory_*) measure a fresh
heap's growth once per process: they are compared by their byte counters (the lowest of
each build's processes), not by their time."""
import collections
import json
import os
import re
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


def read(build_dir, first, last):
    """{key: [best of each process]} for the timed patterns (ns per call) and
    {(key, counter): [value of each process]} for the memory counters, over the
    processes of rounds first to last."""
    times = collections.defaultdict(list)
    memory = collections.defaultdict(list)
    if not os.path.isdir(build_dir):
        return times, memory
    for name in sorted(os.listdir(build_dir)):
        match = re.search(r"-(\d+)\.json$", name)
        if not match or not first <= int(match.group(1)) <= last:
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


def compare(runs_dir, first, last):
    """[(name, group, old, new, ratio, median ratio, old spread, new spread, processes)]
    for the timed patterns and the same for the memory counters: best of each build, new
    over old; the median ratio is that of the medians of the processes' bests. A spread
    is how far the slowest process's best lies above the best, in per cent."""
    data = {b: read(os.path.join(runs_dir, b), first, last) for b in BUILDS}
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


def measurements(runs_dir):
    """[(number, first round, last round, names or None for all)] from passes.txt."""
    found = []
    for line in open(os.path.join(runs_dir, "passes.txt")):
        fields = line.split()
        if fields:
            names = [n.replace(":", " ") for n in fields[3:]] or None
            found.append((int(fields[0]), int(fields[1]), int(fields[2]), names))
    return found


def measured(runs_dir, measurement):
    """The rows of one measurement, by kind, keeping only the patterns it names."""
    _, first, last, names = measurement
    rows, only = compare(runs_dir, first, last)
    if names is not None:
        rows = {kind: [r for r in rows[kind] if r[0] in names] for kind in rows}
    return rows, only


def slow(runs_dir, limit):
    rows, _ = measured(runs_dir, measurements(runs_dir)[-1])
    for kind in rows:
        for name, group, _, _, ratio, *_ in rows[kind]:
            if ratio > limit:
                print(group, name.replace(" ", ":"), f"{ratio:.3f}")
    return 0


def counted(runs_dir):
    """Each pattern's row from the last measurement that names it, by kind; the patterns
    one build lacks; and, for every pass, its number, rounds and the ratios its patterns
    had in the measurement before it."""
    final = {"time": {}, "memory": {}}
    only = []
    passes = []
    before = {}
    for measurement in measurements(runs_dir):
        rows, missing = measured(runs_dir, measurement)
        number, first, last, names = measurement
        if names is None:
            only = missing
        else:
            passes.append((number, first, last, [(n, before.get(n)) for n in names]))
        for kind in rows:
            for r in rows[kind]:
                final[kind][r[0]] = r
                before[r[0]] = r[4]
    for kind in final:
        final[kind] = sorted(final[kind].values(), key=lambda r: (-r[4], r[0]))
    return final, only, passes


def write_report(runs_dir, limit, out_md, old_label, new_label, cpu, notes):
    rows, only, passes = counted(runs_dir)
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
    for number, first, last, names in passes:
        lines.append("")
        lines.append(f"Run again (pass {number}, rounds {first} to {last}), as above {limit:g} "
                     "before it: " + ", ".join(f"{n} ({r:.3f})" for n, r in names) + ".")
    lines.append("")
    if above:
        lines.append(f"**Above {limit:g} after the re-runs ({len(above)}):** "
                     + ", ".join(f"{r[0]} ({r[4]:.3f})" for r in above) + ".")
    else:
        lines.append(f"No pattern above {limit:g} after the re-runs.")
    lines.append("")
    lines.append("## Time per call (ns, best CPU time of each build), sorted by ratio")
    lines.append("")
    lines.append("A pattern run again is shown with its last pass's processes only.")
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

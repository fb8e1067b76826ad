#!/usr/bin/env bash
# Compares two builds of Vornik pattern by pattern: is any of the suite's patterns slower?
#
#   scripts/bench-compare.sh [--rounds K] [--passes P] [--again R] [--limit L] [--groups REGEX]
#                            [--cpu N] OLD_REV [NEW_REV]
#
# Builds the benchmark program (vornik_bench, Release, as scripts/bench.sh builds it) of
# OLD_REV from `git archive` in build/compare/old/<commit>/, and of NEW_REV the same way
# in build/compare/new/<commit>/, or of the working tree in build/compare/new/worktree/
# when NEW_REV is not given. A revision's build is kept and used again by later runs.
#
# Then runs every group of Vornik's own patterns (pattern/vornik: the peers' patterns
# are not run) K rounds (default 3), each round one process of the old program and one
# of the new for every group in turn, so that each pair runs side by side and a slow
# spell of the machine falls on both. A process runs as scripts/bench.sh runs it: the
# balanced tree one pass with its heap's pages touched beforehand, the memory patterns
# once, every other group three repetitions. The figure for a pattern is its best CPU
# time per call (as bench/report.py takes it) over each build's processes; the memory
# patterns are compared by their byte counters.
#
# A pattern whose new/old ratio is above L (default 1.03) is run again before it counts:
# its group another R rounds (default 2K), alternating as before, and the pattern's
# figures are then those of the new rounds alone; up to P such passes (default 2), each
# over the patterns the one before found above L. The re-run is a measurement of its
# own: the patterns that reach a million children at random or in many lists at once
# wait on memory that the machine's other work shares, their processes' bests spread by
# 10 to 50 per cent, and a best taken over all the rounds would still carry the one
# lucky process that made the pattern look slower. --cpu N runs the timed processes on
# processor N only (taskset).
#
# Writes build/compare/runs/ (one JSON file per process, and log.txt) and
# build/compare/report.md (also printed): every pattern with old, new and ratio, sorted
# by ratio, the median ratio, the patterns run again and those still above L, and the
# processor. Exits with status 1 when a pattern stays above L. With K=3, nine to twelve
# minutes of runs on one core at a time, re-runs included, plus the builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
  sed -n '4,5p' "$0" | sed 's/^# \{0,3\}//' >&2
  exit 2
}
rounds=3 passes=2 again= limit=1.03 groups_regex=. pin=()
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --rounds) rounds=$2 ;;
    --passes) passes=$2 ;;
    --again) again=$2 ;;
    --limit) limit=$2 ;;
    --groups) groups_regex=$2 ;;
    --cpu) pin=(taskset -c "$2") ;;
    *) usage ;;
  esac
  shift 2
done
[[ $# -ge 1 && $# -le 2 ]] || usage
old_rev=$1 new_rev=${2:-}
again=${again:-$((2 * rounds))}

out=build/compare
mkdir -p "$out"

# Builds the benchmark program of a commit in $out/<side>/<commit>/ once, from its
# tree as `git archive` gives it; prints the program's path.
build_commit() {
  local side=$1 rev=$2 commit dir
  commit=$(git rev-parse --verify --quiet "$rev^{commit}") ||
    { echo "bench-compare: '$rev' names no commit" >&2; exit 2; }
  dir=$out/$side/$commit
  if [[ ! -e $dir/built ]]; then
    rm -rf "$dir" && mkdir -p "$dir/src"
    git archive "$commit" | tar -x -C "$dir/src"
    cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON >/dev/null
    cmake --build "$dir/build" -j "$(nproc)" --target vornik_bench >/dev/null
    touch "$dir/built"
  fi
  echo "$dir/build/bench/vornik_bench"
}

# A revision's name in the report: its short commit and subject.
label_of() {
  git log -1 --format='%h (%s)' "$1^{commit}"
}

old_bench=$(build_commit old "$old_rev")
old_label=$(label_of "$old_rev")
if [[ -n $new_rev ]]; then
  new_bench=$(build_commit new "$new_rev")
  new_label=$(label_of "$new_rev")
else
  cmake -S . -B "$out/new/worktree" -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON >/dev/null
  cmake --build "$out/new/worktree" -j "$(nproc)" --target vornik_bench >/dev/null
  new_bench=$out/new/worktree/bench/vornik_bench
  new_label="the working tree on $(git log -1 --format=%h HEAD)"
  if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    new_label+=" with uncommitted changes"
  fi
fi

# Vornik's pattern groups (pattern/vornik) in a program's listing.
groups_of() {
  "$1" --benchmark_list_tests | awk -F/ '$2 == "vornik" { print $1 "/" $2 }' | sort -u
}
old_groups=$(groups_of "$old_bench")
new_groups=$(groups_of "$new_bench")
groups=$(printf '%s\n%s\n' "$old_groups" "$new_groups" | sort -u | grep -E -- "$groups_regex" || true)
[[ -n $groups ]] || { echo "bench-compare: no group matches '$groups_regex'" >&2; exit 2; }

runs=$out/runs
rm -rf "$runs" && mkdir -p "$runs/old" "$runs/new"
log=$runs/log.txt

# One process of a build's program over one group, as scripts/bench.sh runs it; a
# group the build does not have is left out (the report names what only one build has).
run_group() {
  local side=$1 bench=$2 group=$3 round=$4 list file
  list=${side}_groups
  grep -qxF -- "$group" <<<"${!list}" || return 0
  file=$runs/$side/${group/\//-}-$round.json
  local -a args=(--benchmark_filter="^$group/" --benchmark_out="$file" --benchmark_out_format=json)
  local -a env=()
  if [[ $group == balanced/* ]]; then
    env=(VORNIK_BENCH_PREFAULT_MB=200)
  elif [[ $group != memory_* ]]; then
    args+=(--benchmark_repetitions=3)
  fi
  echo "== $side $group round $round" >>"$log"
  env "${env[@]}" "${pin[@]}" "$bench" "${args[@]}" >>"$log" 2>&1 ||
    { echo "bench-compare: $side $group failed, see $log" >&2; exit 1; }
}

# Rounds first..last over the given groups: each round every group's old process, then
# its new one.
run_rounds() {
  local first=$1 last=$2 round group
  shift 2
  for ((round = first; round <= last; round++)); do
    for group in "$@"; do
      run_group old "$old_bench" "$group" "$round"
      run_group new "$new_bench" "$group" "$round"
    done
    echo "round $round of $last done ($# groups)"
  done
}

cpu=$(lscpu | awk -F: '
  /^Model name/ { gsub(/^ +/, "", $2); name = $2 }
  /^CPU family/ { gsub(/^ +/, "", $2); family = $2 }
  /^Model:/     { gsub(/^ +/, "", $2); model = $2 }
  END { printf "%s, family %s, model %s", name, family, model }')
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$SECONDS
echo "comparing $new_label against $old_label on $cpu"

mapfile -t all <<<"$groups"
echo "0 1 $rounds" >"$runs/passes.txt"
run_rounds 1 "$rounds" "${all[@]}"
done_rounds=$rounds
for ((pass = 1; pass <= passes; pass++)); do
  slow=$(python3 bench/compare.py slow "$runs" "$limit")
  [[ -n $slow ]] || break
  mapfile -t slow_groups < <(cut -d' ' -f1 <<<"$slow" | sort -u)
  echo "pass $pass: running again ${slow_groups[*]}"
  echo "$pass $((done_rounds + 1)) $((done_rounds + again)) $(cut -d' ' -f2 <<<"$slow" | tr '\n' ' ')" \
    >>"$runs/passes.txt"
  run_rounds $((done_rounds + 1)) $((done_rounds + again)) "${slow_groups[@]}"
  done_rounds=$((done_rounds + again))
done

minutes=$(((SECONDS - start + 30) / 60))
notes="Old: $old_label, \`$old_bench\`. New: $new_label, \`$new_bench\`.\\n"
notes+="Rounds of alternating processes (old, new) per group of Vornik's patterns: $rounds, "
notes+="then up to $passes passes of $again for the patterns above $limit"
notes+="${pin:+, on processor ${pin[2]}}; $minutes minutes of runs. "
notes+="Load average (1, 5, 15 minutes) before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
python3 bench/compare.py report "$runs" "$limit" "$out/report.md" "$old_label" "$new_label" \
  "$cpu" "$notes"

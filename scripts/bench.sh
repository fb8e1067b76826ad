#!/usr/bin/env bash
# Runs the benchmark suite and reports on it:
#   build/bench/runs/*.json      Google Benchmark's results, one file per process
#   build/bench/runs/log.txt     the benchmark program's own console output
#   build/bench/runs-2.0.0/      2.0.0's walks by index, run beside today's (its build:
#                                build/bench-2.0.0, made once from its commit)
#   build/bench/summary.md       targets, time per call, ratios against each peer, memory
#   build/bench/memory-win*.txt  memory per node of the Windows builds, measured under Wine
#   build/bench/memory-returned.txt  resident memory before and after large trees go
#   build/bench/json-hosts.txt   the ordinary JSON documents through Python's ctypes and
#                                Node's koffi, beside their own JSON (build/bench/json/)
#   build/bench/performance.png  time per call against n, walking and destroying
# With --docs the plot is also copied to docs/performance.png. Further arguments go to
# the benchmark program's listing (e.g. --benchmark_filter=walk chooses what runs).
# The benchmark program is built in build/linux-bench (Release, with the peers GLib,
# pugixml, cJSON, RapidJSON, simdjson and yyjson), apart from the release build. Exits
# with status 1 when a target is missed. Takes sixteen to twenty minutes, and three more
# for the ordinary JSON documents and their script hosts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

docs=0
if [[ "${1:-}" == "--docs" ]]; then docs=1; shift; fi
out=build/bench
mkdir -p "$out"

build=build/linux-bench
# The peers built from source (yyjson) are looked for in ../shared/peers, or in
# $VORNIK_PEERS_DIR where it is set (a worktree kept elsewhere).
peers=()
if [[ -n ${VORNIK_PEERS_DIR:-} ]]; then peers=(-DVORNIK_PEERS_DIR="$VORNIK_PEERS_DIR"); fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON "${peers[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target vornik_bench vornik_record_sizes \
  vornik_memory_returned vornik_json_documents vornik >/dev/null

# 2.0.0, whose walks by index 2.1 must not be slower than, built from its commit with
# its own benchmark program, so that both are timed on this machine in this run. Kept
# between runs; skipped where the repository's history is not at hand.
reference_commit=3717bf4
reference=build/bench-2.0.0
reference_bench=
if git -C "$root" cat-file -e "$reference_commit^{commit}" 2>/dev/null; then
  if [[ ! -x $reference/build/bench/vornik_bench ]]; then
    rm -rf "$reference" && mkdir -p "$reference/src"
    git -C "$root" archive "$reference_commit" | tar -x -C "$reference/src"
    cmake -S "$reference/src" -B "$reference/build" -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON >/dev/null
    cmake --build "$reference/build" -j "$(nproc)" --target vornik_bench >/dev/null
  fi
  reference_bench=$reference/build/bench/vornik_bench
fi

# Record sizes: Linux from the program itself, Windows read out of cross-compiled objects.
# Each file: element, real, text header, short text, pointer, slab, slots per slab,
# generation bytes per slot, cursor bytes.
"$build/bench/vornik_record_sizes" |
  awk 'NR == 1 { for (i = 2; i <= NF; i += 2) printf "%s%s", $i, (i < NF ? " " : "\n") }' \
  >"$out/sizes-linux.txt"
for target in win32:i686 win64:x86_64; do
  name=${target%%:*} arch=${target##*:}
  "$arch-w64-mingw32-g++" -std=c++17 -O2 -Isrc -c bench/record_sizes.cpp -o "$out/sizes-$name.o"
  "$arch-w64-mingw32-objcopy" -O binary --only-section=.vsizes "$out/sizes-$name.o" "$out/sizes-$name.bin"
  od -An -tu4 -N36 "$out/sizes-$name.bin" | tr -s ' ' | sed 's/^ //' >"$out/sizes-$name.txt"
done

# Memory per node of the Windows builds, measured: each Vornik.dll builds the balanced
# tree in bench/win_memory.c under Wine, once of reals and once of short texts, and once
# more of reals whose every list is then walked by index (the cursors' memory). Without
# Wine the report keeps the computed figures only.
for target in win32:i686 win64:x86_64; do
  name=${target%%:*} arch=${target##*:}
  rm -f "$out/memory-$name.txt"
  cmake -S . -B "build/$name" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" >/dev/null
  cmake --build "build/$name" -j "$(nproc)" --target vornik >/dev/null
  "$arch-w64-mingw32-gcc" -std=c99 -O2 -Iinclude -Itests -Itests/host -static bench/win_memory.c \
    -o "$out/win_memory-$name.exe"
  for kind in reals texts walked; do
    scripts/wine.sh "$out/win_memory-$name.exe" "build/$name/Vornik.dll" "$kind" \
      >>"$out/memory-$name.txt" || echo "warning: $name memory of $kind not measured under Wine"
  done
done

# Memory given back: each case in a process of its own, with glibc's allocator as a host
# gets it (bench/memory_returned.cpp).
rm -f "$out/memory-returned.txt"
for case in walked load refused; do
  "$build/bench/vornik_memory_returned" "$case" >>"$out/memory-returned.txt" ||
    echo "warning: memory given back after '$case' not measured"
done

# The ordinary JSON documents loaded and saved by the script hosts through the library
# just built, beside their own JSON (bench/json_hosts.py, bench/json_hosts.js): three
# processes each, the report takes the best figure.
rm -rf "$out/json" && mkdir -p "$out/json"
"$build/bench/vornik_json_documents" "$out/json"
rm -f "$out/json-hosts.txt"
for process in 1 2 3; do
  python3 bench/json_hosts.py "$build/libvornik.so" "$out/json" >>"$out/json-hosts.txt" ||
    echo "warning: the Python host's JSON figures not measured"
  node bench/json_hosts.js "$build/libvornik.so" "$out/json" >>"$out/json-hosts.txt" ||
    echo "warning: the Node.js host's JSON figures not measured (koffi: scripts/setup.sh)"
done

# One process per pattern and library, so that each starts from a heap no other
# benchmark has used. The balanced tree is timed on one pass per process, in five
# processes, each with its heap's pages touched beforehand; every other timed pattern in
# five processes of three repetitions each, as this shared machine runs whole processes
# at one of two speeds. The memory patterns measure the growth of an untouched heap:
# once, in a process of their own. The long lists' patterns, whose steps may take
# microseconds each at a million children, run in three processes of three repetitions.
bench=$build/bench/vornik_bench
rm -rf "$out/runs" "$out/runs-2.0.0" && mkdir -p "$out/runs" "$out/runs-2.0.0"
for group in $("$bench" --benchmark_list_tests "$@" | cut -d/ -f1,2 | sort -u); do
  file="$out/runs/${group/\//-}"
  if [[ $group == balanced/* ]]; then
    for rep in 1 2 3 4 5; do
      VORNIK_BENCH_PREFAULT_MB=200 "$bench" --benchmark_filter="^$group/" \
        --benchmark_out="$file-$rep.json" --benchmark_out_format=json >>"$out/runs/log.txt" 2>&1
    done
  elif [[ $group == list_* ]]; then
    for process in 1 2 3; do
      "$bench" --benchmark_filter="^$group/" --benchmark_repetitions=3 \
        --benchmark_out="$file-$process.json" --benchmark_out_format=json >>"$out/runs/log.txt" 2>&1
    done
  elif [[ $group == memory_* ]]; then
    "$bench" --benchmark_filter="^$group/" \
      --benchmark_out="$file.json" --benchmark_out_format=json >>"$out/runs/log.txt" 2>&1
  else
    for process in 1 2 3 4 5; do
      "$bench" --benchmark_filter="^$group/" --benchmark_repetitions=3 \
        --benchmark_out="$file-$process.json" --benchmark_out_format=json >>"$out/runs/log.txt" 2>&1
      # 2.0.0's walks by index, each process beside one of today's.
      if [[ -n $reference_bench && $group =~ ^walk_(index|index_down|two_in_step|depth_first|big_subtrees|lists_in_step|lists_in_step_interleaved)/vornik$ ]]; then
        "$reference_bench" --benchmark_filter="^$group/" --benchmark_repetitions=3 \
          --benchmark_out="$out/runs-2.0.0/${group/\//-}-$process.json" --benchmark_out_format=json \
          >>"$out/runs-2.0.0/log.txt" 2>&1
      fi
    done
  fi
  echo "ran $group"
done

status=0
python3 bench/report.py "$out/runs" "$out" "$out" "$out/runs-2.0.0" || status=$?
gnuplot -e "dir='$out/plot'; out='$out/performance.png'" bench/plot.gp
if [[ $docs == 1 ]]; then cp "$out/performance.png" docs/performance.png; fi
echo "results: $out/runs/, $out/summary.md, $out/performance.png"
exit "$status"

#!/usr/bin/env bash
# Runs the benchmark suite and reports on it:
#   build/bench/results.json   Google Benchmark's results (every repetition)
#   build/bench/summary.md     targets, time per call, ratios against each peer, memory
#   build/bench/performance.png  time per call against n, walking and destroying
# With --docs the plot is also copied to docs/performance.png. Any further arguments go
# to the benchmark program (e.g. --benchmark_filter=walk). Exits with status 1 when a
# target ratio is missed. Takes about three minutes on two cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

docs=0
if [[ "${1:-}" == "--docs" ]]; then docs=1; shift; fi
out=build/bench
mkdir -p "$out"

cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=Release -DVORNIK_BENCH=ON >/dev/null
cmake --build build/linux -j "$(nproc)" --target vornik_bench vornik_record_sizes >/dev/null

# Record sizes: Linux from the program itself, Windows read out of cross-compiled objects.
build/linux/bench/vornik_record_sizes | awk 'NR == 1 { print $2, $4, $6, $8 }' >"$out/sizes-linux.txt"
for target in win32:i686 win64:x86_64; do
  name=${target%%:*} arch=${target##*:}
  "$arch-w64-mingw32-g++" -std=c++17 -O2 -Isrc -c bench/record_sizes.cpp -o "$out/sizes-$name.o"
  "$arch-w64-mingw32-objcopy" -O binary --only-section=.vsizes "$out/sizes-$name.o" "$out/sizes-$name.bin"
  od -An -tu4 -N16 "$out/sizes-$name.bin" | tr -s ' ' | sed 's/^ //' >"$out/sizes-$name.txt"
done

build/linux/bench/vornik_bench --benchmark_repetitions=3 \
  --benchmark_out="$out/results.json" --benchmark_out_format=json "$@"

status=0
python3 bench/report.py "$out/results.json" "$out" "$out" || status=$?
gnuplot -e "dir='$out/plot'; out='$out/performance.png'" bench/plot.gp
if [[ $docs == 1 ]]; then cp "$out/performance.png" docs/performance.png; fi
echo "results: $out/results.json, $out/summary.md, $out/performance.png"
exit "$status"

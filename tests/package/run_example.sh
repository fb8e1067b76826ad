#!/usr/bin/env bash
# Runs an example program and compares what it prints with the expected tree. Line ends
# are compared without carriage returns, which Windows programs print under Wine.
# Usage: run_example.sh EXPECTED-FILE COMMAND [ARGS...]
set -euo pipefail
expected=${1:?usage: run_example.sh EXPECTED-FILE COMMAND [ARGS...]}; shift
status=0
output=$("$@") || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAILED: $* exited with status $status" >&2
  exit 1
fi
if ! diff -u "$expected" <(printf '%s\n' "$output" | tr -d '\r'); then
  echo "FAILED: $* printed another tree than $expected" >&2
  exit 1
fi
echo "$1: printed the expected tree"

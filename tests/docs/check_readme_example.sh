#!/usr/bin/env bash
# The README's first C example, compiled against the shipped Linux library and run on
# the settings file it names: it must print exactly the output the README shows.
#   check_readme_example.sh SOURCE_DIR DIST_DIR
set -euo pipefail
source_dir=$1 dist=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readme=$source_dir/README.md
# The first ```c block, and the first ```text block after it.
awk '/^```c$/ && !done { on = 1; next } on && /^```$/ { on = 0; done = 1 } on' "$readme" >"$work/first.c"
awk '/^```c$/ { seen = 1 } seen && /^```text$/ && !done { on = 1; next } on && /^```$/ { on = 0; done = 1 } on' \
  "$readme" >"$work/expected.txt"
test -s "$work/first.c" && test -s "$work/expected.txt"
# The settings file, as the README's sentence above the example gives it.
text=$(awk '/`settings.json` holds `/ { on = 1 } on { print } on && /`\):$/ { exit }' "$readme" |
  tr '\n' ' ' | sed 's/.*`settings.json` holds `\([^`]*\)`.*/\1/; s/  */ /g')
printf '%s\n' "$text" >"$work/settings.json"
cc -std=c99 -Wall -Wextra -Werror -I"$dist/include" "$work/first.c" -L"$dist/linux-x86_64" -lvornik \
  -Wl,-rpath,"$dist/linux-x86_64" -o "$work/first"
(cd "$work" && ./first) >"$work/printed.txt"
diff -u "$work/expected.txt" "$work/printed.txt"
# A file that is not JSON: refused, with the README's sentence.
printf '{"volume": 0.8,}\n' >"$work/settings.json"
if (cd "$work" && ./first) 2>"$work/refused.txt"; then echo "a file that is not JSON was read" >&2; exit 1; fi
grep -qF "$(cat "$work/refused.txt" | sed 's/^settings.json: //')" <(tr '\n' ' ' <"$readme" | sed 's/  */ /g') ||
  { echo "the README does not show the refusal: $(cat "$work/refused.txt")" >&2; exit 1; }
echo "the README's first example prints what it shows"

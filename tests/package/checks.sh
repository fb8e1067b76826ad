# Sourced by the package check scripts: `check DESCRIPTION COMMAND...` runs a command as
# one check and counts it in `passed` or `failed`; `tmp` is a scratch folder removed on
# exit.
passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

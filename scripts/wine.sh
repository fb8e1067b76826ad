#!/usr/bin/env bash
# Runs a Windows console program under Wine, in this project's own prefix.
#
#   scripts/wine.sh EXE [ARGS...]  run EXE (32-bit PE32 or 64-bit PE32+) with
#                                  stdin from /dev/null; exits with its exit code
#   scripts/wine.sh --init         only create the prefix and start the server
#   scripts/wine.sh --stop         stop the prefix's wineserver
#
# The prefix (default <repo>/build/wineprefix, or $VORNIK_WINEPREFIX) is created
# on first use; concurrent first uses wait for one creation.  A wineserver is
# kept for $VORNIK_WINESERVER_PERSIST seconds (default 600) after the last
# program exits, so that following runs start fast, and so that no program of a
# test run starts just as the server of an earlier one is going away (seen once:
# a program that failed at once, with no output, and passed when run again).  It
# is detached from the caller's terminal and pipes, so nothing waits for it.
# Wine's own messages are off unless $VORNIK_WINEDEBUG is set (e.g. "err+all").
#
# Exit codes are the program's, modulo 256; Windows status codes show as their
# low byte: 53 with no output = a DLL the program imports was not found (rerun
# with VORNIK_WINEDEBUG=err+module to see which); 5 = access violation (shows
# as 29, illegal instruction, for 32-bit programs under qemu); 3 = abort().
# 125 = this script failed.
set -uo pipefail
shopt -s execfail
unset CDPATH

# (Builtins only where cheap: every process started here adds to each run.)
case ${BASH_SOURCE[0]} in
    */*) here=${BASH_SOURCE[0]%/*} ;;
    *) here=. ;;
esac
saved_pwd=$PWD
cd -- "$here" && cd .. || exit 125
repo=$PWD
cd -- "$saved_pwd" || exit 125

export WINEPREFIX="${VORNIK_WINEPREFIX:-$repo/build/wineprefix}"
export WINEDEBUG="${VORNIK_WINEDEBUG:--all}"
# No Mono/Gecko install prompts, no desktop menu entries.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
unset DISPLAY WAYLAND_DISPLAY
persist="${VORNIK_WINESERVER_PERSIST:-600}"

WINE32=/usr/lib/wine/wine
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINESERVER" ] || WINESERVER=wineserver

die() { printf 'wine.sh: %s\n' "$*" >&2; exit 125; }

# Sets bits to 32 for a PE32 file, 64 for PE32+; fails for anything else.
pe_bits() {
    local -a b
    # The first 4 KiB as decimal bytes; the PE header starts well within it.
    # shellcheck disable=SC2207  # numbers only: splitting is what is wanted
    b=($(od -An -tu1 -N4096 -v -- "$1" 2>/dev/null)) || return 1
    [ "${#b[@]}" -ge 64 ] && [ "${b[0]}" = 77 ] && [ "${b[1]}" = 90 ] || return 1   # "MZ"
    local off=$((b[60] | b[61] << 8 | b[62] << 16 | b[63] << 24))
    [ $((off + 26)) -le "${#b[@]}" ] || return 1
    [ "${b[off]} ${b[off + 1]} ${b[off + 2]} ${b[off + 3]}" = "80 69 0 0" ] || return 1   # "PE\0\0"
    # COFF characteristics: IMAGE_FILE_DLL (0x2000) means nothing to run.
    (( b[off + 23] & 0x20 )) && return 2
    case ${b[off + 24]}:${b[off + 25]} in
        11:1) bits=32 ;;   # optional header magic 0x10b
        11:2) bits=64 ;;   # 0x20b
        *) return 1 ;;
    esac
}

# Creates the prefix if needed and makes sure its wineserver runs; both under
# a lock, so concurrent callers wait for one creation and one server start.
# (Programs started while it is held get "9>&-": an inherited lock fd would
# hold the lock for as long as they live.)
prepare() {
    exec 9>"$WINEPREFIX.lock" || die "cannot open $WINEPREFIX.lock"
    flock 9 || die "cannot lock $WINEPREFIX.lock"
    ensure_prefix
    start_server
    exec 9>&-
}

# Starts a persistent wineserver for the prefix unless one runs already.  The
# first Wine program of a server session also starts Wine's background
# processes (services.exe and others), which live as long as the server and
# keep the standard streams they were given.  So a new server is started here
# with one throw-away program, all streams on /dev/null; otherwise a caller's
# stdout/stderr pipe would stay open until the server exits.
start_server() {
    # Exit status 2: one runs already.
    "$WINESERVER" -p"$persist" </dev/null >/dev/null 2>&1 9>&- || return 0
    "$WINE64" cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&-
}

ensure_prefix() {
    local creating="$WINEPREFIX/.wine-sh-creating"
    if [ -f "$WINEPREFIX/system.reg" ] && [ ! -e "$creating" ]; then
        return 0
    fi
    [ -x "$WINE64" ] || die "$WINE64 not found; run scripts/setup.sh"
    if [ -e "$creating" ]; then
        # An earlier creation was interrupted.
        "$WINESERVER" -k >/dev/null 2>&1 9>&-
        rm -rf -- "$WINEPREFIX"
    fi
    { mkdir -p "$WINEPREFIX" && touch "$creating"; } || die "cannot create $WINEPREFIX"
    local log="$WINEPREFIX.log" t0=$SECONDS
    printf 'wine.sh: creating Wine prefix %s\n' "$WINEPREFIX" >&2
    # The 64-bit wineboot also sets up the 32-bit side (syswow64).
    if ! "$WINE64" wineboot --init </dev/null >"$log" 2>&1 9>&-; then
        cat "$log" >&2
        die "wineboot failed; the prefix will be recreated on the next run"
    fi
    # Wait until the server it started has saved the registry and exited.
    "$WINESERVER" -w </dev/null >/dev/null 2>&1 9>&-
    rm -f -- "$creating"
    printf 'wine.sh: prefix ready in %ds\n' $((SECONDS - t0)) >&2
}

case ${1-} in
    "" | -h | --help)
        sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}" >&2
        exit 2
        ;;
    --stop)
        if [ -d "$WINEPREFIX" ]; then "$WINESERVER" -k >/dev/null 2>&1; fi
        exit 0
        ;;
    --init)
        [ -d "${WINEPREFIX%/*}" ] || mkdir -p -- "${WINEPREFIX%/*}" || die "cannot create ${WINEPREFIX%/*}"
        prepare
        exit 0
        ;;
esac

exe=$1
shift
[ -f "$exe" ] || die "no such file: $exe"
pe_bits "$exe"
case $? in
    0) ;;
    2) die "is a DLL, not a program: $exe" ;;
    *) die "not a Windows PE executable: $exe" ;;
esac
if [ "$bits" = 64 ]; then loader=$WINE64; else loader=$WINE32; fi
[ -x "$loader" ] || die "$loader not found; run scripts/setup.sh"

[ -d "${WINEPREFIX%/*}" ] || mkdir -p -- "${WINEPREFIX%/*}" || die "cannot create ${WINEPREFIX%/*}"
prepare
# shellcheck disable=SC2093  # execfail: the lines below run only if exec fails
exec "$loader" "$exe" "$@" </dev/null
# Only reached if the loader could not be executed at all.
rc=$?
if [ "$bits" = 32 ]; then
    die "cannot execute the 32-bit Wine loader (exit $rc); run scripts/setup.sh to set up 32-bit x86 emulation"
fi
die "cannot execute $loader (exit $rc)"

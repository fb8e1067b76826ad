#!/usr/bin/env bash
# Installs what building and testing this project needs on Debian 12 (amd64):
# native compilers and test libraries, the MinGW cross compilers, LLVM's
# llvm-dlltool and lld-link (Microsoft-format import libraries and the MSVC-style
# link test), the 32-bit C and C++ libraries (g++-multilib) for the test build of the
# 32-bit layout on Linux (clang -m32, its sanitizers from libclang-rt-14-dev,
# GoogleTest built from /usr/src/googletest), Wine to run the Windows builds, Python's
# venv and pip (the Python wheel is installed into a fresh environment by a test), and the
# script hosts of the FFI
# examples: LuaJIT, and Node.js with the npm package koffi, installed from
# tools/node/package-lock.json into tools/node/node_modules.  Where this kernel
# cannot run 32-bit x86 programs itself, 32-bit Wine is run through qemu-i386
# registered with binfmt_misc.
#
# Run as root.  Non-interactive and idempotent: a second run only checks.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
exec </dev/null

log() { printf 'setup: %s\n' "$*"; }
die() { printf 'setup: error: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "run as root"
command -v apt-get >/dev/null || die "apt-get not found (Debian 12 expected)"

PACKAGES=(
    cmake make ninja-build g++ clang libclang-rt-14-dev llvm-14 llvm lld
    googletest libgtest-dev libgmock-dev libbenchmark-dev valgrind
    g++-multilib
    g++-mingw-w64-i686 g++-mingw-w64-x86-64
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    wine wine32:i386 wine64
    zip unzip pkg-config python3 python3-venv python3-pip gnuplot-nox file
    libglib2.0-dev libpugixml-dev libcjson-dev rapidjson-dev libsimdjson-dev
    luajit
)
# qemu releases before 8.1 ignore MAP_FIXED_NOREPLACE and search guest memory
# page by page, which makes every 32-bit Wine start take about a minute.
QEMU_MIN_VERSION=1:8.1

is_installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

apt_updated=0
apt_update() {
    [ "$apt_updated" -eq 1 ] && return 0
    log "apt-get update"
    apt-get update -qq -o DPkg::Lock::Timeout=300 || log "warning: apt-get update reported errors, continuing"
    apt_updated=1
}

# Quiet unless it fails; then apt's output is shown.
apt_install() {
    local out rc=0
    out=$(apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 \
        -o DPkg::Lock::Timeout=300 "$@" 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || printf '%s\n' "$out" | tail -n 40 >&2
    return "$rc"
}

# --- i386 architecture (for wine32) -----------------------------------------
if [ "$(dpkg --print-architecture)" = amd64 ] &&
   ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
    log "adding the i386 architecture"
    dpkg --add-architecture i386
fi

# --- packages ----------------------------------------------------------------
missing=()
for p in "${PACKAGES[@]}"; do
    is_installed "$p" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
    log "packages: all ${#PACKAGES[@]} present"
else
    apt_update
    log "installing ${missing[*]}"
    apt_install "${missing[@]}"
fi

# --- Node.js and koffi (the Node.js FFI example) ------------------------------
# A node and npm already on PATH are used as they are (e.g. from another apt
# source, whose nodejs package would conflict with Debian's npm).
node_missing=()
command -v node >/dev/null || node_missing+=(nodejs)
command -v npm >/dev/null || node_missing+=(npm)
if [ "${#node_missing[@]}" -gt 0 ]; then
    apt_update
    log "installing ${node_missing[*]}"
    apt_install "${node_missing[@]}"
fi
# The versions locked in tools/node/package-lock.json, installed without running
# package scripts: koffi ships its compiled module for each platform, nothing is
# built.  Skipped when the locked koffi version is in place already.
repo=$(cd "$(dirname "$0")/.." && pwd)
node_dir=$repo/tools/node
koffi_locked=$(sed -n '/"node_modules\/koffi": {/,/}/s/.*"version": "\([^"]*\)".*/\1/p' "$node_dir/package-lock.json")
koffi_found=
if [ -f "$node_dir/node_modules/koffi/package.json" ]; then
    koffi_found=$(sed -n 's/^ *"version": "\([^"]*\)".*/\1/p' "$node_dir/node_modules/koffi/package.json" | head -n 1)
fi
if [ -n "$koffi_locked" ] && [ "$koffi_found" = "$koffi_locked" ] &&
   (cd "$node_dir" && node -e 'require("koffi")' >/dev/null 2>&1); then
    log "koffi $koffi_found present in tools/node"
else
    log "installing koffi $koffi_locked into tools/node (npm ci)"
    out=$(cd "$node_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error 2>&1) ||
        { printf '%s\n' "$out" | tail -n 40 >&2; die "npm ci in tools/node failed"; }
    (cd "$node_dir" && node -e 'require("koffi")') || die "koffi does not load after npm ci"
fi

# --- llvm-symbolizer on PATH (sanitizer reports with symbols) ----------------
if ! command -v llvm-symbolizer >/dev/null && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    log "linking llvm-symbolizer into /usr/local/bin"
    ln -sf /usr/lib/llvm-14/bin/llvm-symbolizer /usr/local/bin/llvm-symbolizer
else
    log "llvm-symbolizer: $(command -v llvm-symbolizer || echo 'not found')"
fi

# --- running 32-bit x86 programs (32-bit Wine) -------------------------------
BINFMT=/proc/sys/fs/binfmt_misc
I386_MAGIC=7f454c4601010100000000000000000002000300

i386_runs() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }

# Prints the names of enabled binfmt_misc entries that take i386 ELF files.
i386_binfmt_entries() {
    [ -d "$BINFMT" ] || return 0
    local f
    for f in "$BINFMT"/*; do
        case ${f##*/} in register|status) continue ;; esac
        [ -f "$f" ] || continue
        grep -qx enabled "$f" && grep -q "^magic $I386_MAGIC" "$f" && echo "${f##*/}"
    done
    return 0
}

qemu_new_enough() {
    local v
    v=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null) || return 1
    is_installed qemu-user && dpkg --compare-versions "$v" ge "$QEMU_MIN_VERSION"
}

# Installs qemu-user >= QEMU_MIN_VERSION, from the release's backports when the
# release itself has an older one.  Sets qemu_changed=1 if it installed anything.
qemu_changed=0
ensure_qemu() {
    qemu_new_enough && return 0
    qemu_changed=1
    local codename bp_suite uri
    # shellcheck disable=SC1091
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    bp_suite="$codename-backports"
    if [ "$codename" = bookworm ]; then
        local targets
        # shellcheck disable=SC2016  # apt's own $(FIELD) syntax
        targets=$(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' 2>/dev/null || true)
        if ! awk -v s="$bp_suite" '$2 == s { found = 1 } END { exit !found }' <<<"$targets"; then
            # Same mirror as the release's own entry.
            uri=$(awk -v s="$codename" '$2 == s && !uri { uri = $1 } END { print uri }' <<<"$targets")
            [ -n "$uri" ] || die "no apt source for $codename found"
            log "adding apt source $bp_suite (for qemu-user >= 8.1)"
            echo "deb $uri $bp_suite main" > "/etc/apt/sources.list.d/$bp_suite.list"
            apt_updated=0
        fi
        apt_update
        local want=("qemu-user/$bp_suite")
        # The backported qemu-user breaks older qemu-user-binfmt/-static.
        is_installed qemu-user-binfmt && want+=("qemu-user-binfmt/$bp_suite")
        is_installed qemu-user-static && want+=("qemu-user-static/$bp_suite")
        log "installing ${want[*]}"
        apt_install "${want[@]}" && return 0
        log "warning: backported qemu-user unavailable, using $codename's (32-bit Wine starts will take ~1 min)"
    fi
    apt_update
    log "installing qemu-user"
    apt_install qemu-user
    qemu_new_enough ||
        log "warning: qemu-user $(dpkg-query -W -f='${Version}' qemu-user) is older than $QEMU_MIN_VERSION (32-bit Wine starts will be slow)"
}

register_qemu_i386() {
    if [ ! -e "$BINFMT/register" ]; then
        log "mounting binfmt_misc"
        mount -t binfmt_misc binfmt_misc "$BINFMT"
    fi
    local e
    for e in $(i386_binfmt_entries) qemu-i386; do
        [ -e "$BINFMT/$e" ] && echo -1 > "$BINFMT/$e"
    done
    log "registering /usr/bin/qemu-i386 for i386 ELF programs"
    # F: the kernel opens the interpreter now, so it works in any mount namespace.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
        > "$BINFMT/register"
}

entries=$(i386_binfmt_entries)
if [ -z "$entries" ] && i386_runs; then
    log "32-bit x86 programs run natively"
elif [ -n "$entries" ] && i386_runs && qemu_new_enough; then
    log "32-bit x86 programs run through binfmt entry: $entries"
else
    # Either nothing runs them, or a registered qemu is missing or too old.
    # binfmt's F flag keeps the file that was registered, so an upgraded qemu
    # only takes effect once registered again.
    ensure_qemu
    if [ "$qemu_changed" -eq 1 ] || [ -z "$entries" ] || ! i386_runs; then
        register_qemu_i386
    fi
    i386_runs || die "32-bit x86 programs still do not run (see $BINFMT)"
    log "32-bit x86 programs run through qemu-i386 $(dpkg-query -W -f='${Version}' qemu-user)"
fi

log "done"

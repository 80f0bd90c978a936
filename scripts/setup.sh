#!/bin/sh
# Installs everything the build and the tests need on a Debian 12 machine and
# unpacks the dependency sources into third_party/ (git-ignored).
# Quick when everything is already there. Run as root.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
THIRD="$ROOT/third_party"
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT

PACKAGES="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix cmake ninja-build
wine wine32 wine64 xvfb googletest unzip 7zip zip libarchive-tools python3 python3-lxml dpkg-dev patch locales strace"

need_install=0
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || need_install=1
done
dpkg --print-foreign-architectures | grep -qx i386 || need_install=1

# Source entries are derived from the system's own package sources, so that no
# mirror is written into the repository.
SRC_LIST=/etc/apt/sources.list.d/velmor-deb-src.sources
if [ ! -f "$SRC_LIST" ]; then
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        [ "$f" = "$SRC_LIST" ] && continue
        sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
        echo >>"$tmp"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        grep -E '^deb ' "$f" | sed -e 's/^deb /deb-src /' >>"$tmp.list" || true
    done
    if [ -s "$tmp.list" ]; then
        mv "$tmp.list" /etc/apt/sources.list.d/velmor-deb-src.list
    fi
    rm -f "$tmp.list"
    if [ -s "$tmp" ]; then mv "$tmp" "$SRC_LIST"; else rm -f "$tmp"; touch "$SRC_LIST"; fi
    need_install=1
fi

# Debian ships security updates of the sources at any time: the package
# lists are read again once a day, so that set-up takes them.
LISTS_STAMP="$THIRD/.lists-updated"
if [ "$need_install" = 1 ] || [ -z "$(find "$LISTS_STAMP" -mmin -1440 2>/dev/null)" ]; then
    need_update=1
fi

if [ "${need_update:-0}" = 1 ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    if apt-get update -q >"$LOG" 2>&1 && ! grep -q '^[WE]: Failed to fetch' "$LOG"; then
        mkdir -p "$THIRD" && touch "$LISTS_STAMP"
    elif [ "$need_install" = 1 ]; then
        echo "setup: Debian's package lists could not be read (apt-get update: $(grep '^[WE]:' "$LOG" | head -n 1))" >&2
        exit 1
    else
        echo "setup: the package lists could not be read again; the sources already unpacked are kept" >&2
    fi
fi

if [ "$need_install" = 1 ]; then
    echo "setup: installing the toolchain and the test tools (minutes on a new machine)" >&2
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $PACKAGES >"$LOG" 2>&1; then
        echo "setup: the packages could not be installed (apt-get install: $(grep '^E:' "$LOG" | head -n 1))" >&2
        exit 1
    fi
fi

# The tests run hosts under Japanese and Chinese code pages (932, 936), which
# Wine takes from the process's locale.
for loc in ja_JP.UTF-8 zh_CN.UTF-8; do
    if ! locale -a 2>/dev/null | grep -qix "$(echo "$loc" | sed 's/UTF-8/utf8/')"; then
        grep -qx "$loc UTF-8" /etc/locale.gen 2>/dev/null || echo "$loc UTF-8" >>/etc/locale.gen
        need_locales=1
    fi
done
if [ "${need_locales:-0}" = 1 ]; then locale-gen >/dev/null; fi

# The dependency sources, with our changes (deps/<build>/<package>-<change>.patch),
# and other projects' own zip test archives, which the reader tests read as
# those projects' tests do: only the test files are taken from each package.
"$ROOT/scripts/sources.sh" prepare
"$ROOT/scripts/sources.sh" corpus go golang-1.19 '*/src/archive/zip/testdata/*'
"$ROOT/scripts/sources.sh" corpus libarchive libarchive '*/libarchive/test/test_read_format_zip*.uu'
"$ROOT/scripts/sources.sh" corpus cpython python3.11 '*/Lib/test/ziptestdata/exe_with_z*' '*/Lib/test/zipdir.zip'

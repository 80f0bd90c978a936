#!/bin/sh
# Installs everything the build and the tests need on a Debian 12 machine and
# unpacks the dependency sources into third_party/ (git-ignored).
# Quick when everything is already there. Run as root.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
THIRD="$ROOT/third_party"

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
need_src=0
[ -f "$SRC_LIST" ] || need_src=1
[ -d "$THIRD/zlib" ] && [ -d "$THIRD/pugixml" ] && [ -d "$THIRD/libdeflate" ] && [ -d "$THIRD/expat" ] || need_src=1
CORPORA="$THIRD/corpora"
[ -d "$CORPORA/go" ] && [ -d "$CORPORA/libarchive" ] && [ -d "$CORPORA/cpython" ] || need_src=1

if [ "$need_src" = 1 ] && [ ! -f "$SRC_LIST" ]; then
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

if [ "$need_install" = 1 ]; then
    export DEBIAN_FRONTEND=noninteractive
    dpkg --add-architecture i386
    apt-get update -q
    apt-get install -y -q --no-install-recommends $PACKAGES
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

if [ "$need_src" = 1 ]; then
    mkdir -p "$THIRD"
    work=$(mktemp -d)
    for pkg in zlib pugixml libdeflate expat; do
        if [ ! -d "$THIRD/$pkg" ]; then
            # A mirror may lack the newest version's files; try each known one.
            for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -ru); do
                if (cd "$work" && apt-get source -q --download-only "$pkg=$version" >/dev/null 2>&1); then
                    (cd "$work" && dpkg-source -x ./"$pkg"_*.dsc "$pkg-src" >/dev/null 2>&1)
                    break
                fi
                rm -f "$work"/*
            done
            [ -d "$work/$pkg-src" ] || { echo "setup: cannot fetch the source package $pkg" >&2; exit 1; }
            mv "$work/$pkg-src" "$THIRD/$pkg"
            rm -rf "$work"/*
        fi
    done
    rm -rf "$work"
fi

# Other projects' own zip test archives, which the reader tests read as those
# projects' tests do: only the test files are taken from each source package.
#   corpus NAME PACKAGE PATH...   (paths inside the upstream tarball, * allowed)
corpus() {
    name=$1 pkg=$2
    shift 2
    [ -d "$CORPORA/$name" ] && return 0
    work=$(mktemp -d)
    for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -ru); do
        if (cd "$work" && apt-get source -q --download-only "$pkg=$version" >/dev/null 2>&1); then break; fi
        rm -f "$work"/*
    done
    tarball=$(ls "$work"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)
    [ -n "$tarball" ] || { echo "setup: cannot fetch the source package $pkg" >&2; exit 1; }
    mkdir -p "$work/tree"
    tar -xf "$tarball" -C "$work/tree" --wildcards "$@" ||
        { echo "setup: $pkg lacks its zip test files" >&2; exit 1; }
    mkdir -p "$CORPORA"
    mkdir "$work/$name"
    find "$work/tree" -type f -exec mv {} "$work/$name/" \;
    mv "$work/$name" "$CORPORA/$name"
    rm -rf "$work"
}
corpus go golang-1.19 '*/src/archive/zip/testdata/*'
corpus libarchive libarchive '*/libarchive/test/test_read_format_zip*.uu'
corpus cpython python3.11 '*/Lib/test/ziptestdata/exe_with_z*' '*/Lib/test/zipdir.zip'

# Our changes to a dependency's source lie beside the build that needs them,
# as deps/<build>/<package>-<change>.patch: each is applied once, and a tree
# that already has it is left alone.
for patch in "$ROOT"/deps/*/*.patch; do
    [ -f "$patch" ] || continue
    pkg=$(basename "$patch" | cut -d- -f1)
    if ! patch -d "$THIRD/$pkg" -p1 -R -s -f --dry-run <"$patch" >/dev/null 2>&1; then
        patch -d "$THIRD/$pkg" -p1 -s -f --no-backup-if-mismatch <"$patch" ||
            { echo "setup: $(basename "$patch") does not apply to $pkg" >&2; exit 1; }
    fi
done

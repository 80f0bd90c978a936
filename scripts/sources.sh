#!/bin/sh
# The dependency sources and other projects' test files, from Debian's source
# packages. Each lies in a folder of third_party/ with a record of what it
# holds (.velmor-source): the package, the version taken, our patches on it
# with their SHA-256 and the newer versions passed over, with the reason. A
# folder is unpacked and patched beside its place and moved there whole with
# its record; a folder without its record (an interrupted set-up) or whose
# patches changed is fetched again, never built.
#
#   sources.sh prepare [PACKAGE...]          the sources, our patches applied
#   sources.sh corpus NAME PACKAGE PATH...   those files of the upstream tarball
#   sources.sh check-newest [PACKAGE...]     our patches against the newest
#                                            version offered
# Without packages, the dependencies the build needs.
#
# Versions are tried newest first, by Debian's ordering: the first that every
# patch applies to (or that holds the files) is taken. Our patches are
# deps/<build>/<package>-<change>.patch, applied in name order, without fuzz.
# VELMOR_THIRD_PARTY and VELMOR_PATCHES (the folder of deps/) say where.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
THIRD=${VELMOR_THIRD_PARTY:-$ROOT/third_party}
PATCHES=${VELMOR_PATCHES:-$ROOT/deps}
RECORD=.velmor-source
DEPENDENCIES="zlib pugixml libdeflate expat"

say() { echo "setup: $*" >&2; }
fail() {
    say "$*"
    exit 1
}

# --- versions ---------------------------------------------------------------

# The versions of source package $1 that the package lists offer, newest first.
offered_versions() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | newest_first
}

# Debian's version ordering (epochs, revisions, ~), by insertion.
newest_first() {
    sorted=
    while read -r version; do
        [ -n "$version" ] || continue
        merged= placed=
        for known in $sorted; do
            if [ -z "$placed" ] && dpkg --compare-versions "$version" gt "$known"; then
                merged="$merged $version"
                placed=1
            fi
            merged="$merged $known"
        done
        [ -n "$placed" ] || merged="$merged $version"
        sorted=$merged
    done
    for known in $sorted; do echo "$known"; done
}

# --- records ----------------------------------------------------------------

# The record's lines for our patches of package $1, as they are now.
patch_lines() {
    for patch in "$PATCHES"/*/"$1"-*.patch; do
        [ -f "$patch" ] || continue
        echo "patch $(basename "$patch") $(sha256sum <"$patch" | cut -d' ' -f1)"
    done
}

# Whether folder $1 holds package $2 whole, with what $3 (the lines a record
# must hold beyond its package and version) says.
holds_whole() {
    [ -f "$1/$RECORD" ] && grep -qx "package $2" "$1/$RECORD" &&
        [ "$(grep -v '^package \|^version \|^passed-over ' "$1/$RECORD")" = "$3" ]
}

recorded_version() { sed -n 's/^version //p' "$1/$RECORD"; }

# Whether folder $1, held whole, stays: no newer version is offered than the
# one it holds, but those passed over for a reason that does not go away.
stays() {
    newest=$(offered_versions "$2" | head -n 1)
    taken=$(recorded_version "$1")
    [ -z "$newest" ] || dpkg --compare-versions "$newest" le "$taken" ||
        grep -q "^passed-over $newest " "$1/$RECORD"
}

# --- fetching ---------------------------------------------------------------

# Downloads version $2 of source package $1 into the new folder $3.
download() {
    mkdir "$3"
    (cd "$3" && apt-get source -q --download-only --only-source "$1=$2") >"$3.log" 2>&1
}

# Unpacks the source package downloaded into $1, Debian's patches applied,
# as the folder $2.
unpack() {
    set -- "$1" "$2" "$(ls "$1"/*.dsc 2>/dev/null | head -n 1)"
    [ -n "$3" ] && dpkg-source -x "$3" "$2" >"$1.unpack.log" 2>&1
}

# Applies our patches of package $2 to the tree $1, each tried dry first;
# on a refusal, sets reason to the patch and the files of its rejected hunks.
apply_patches() {
    for patch in "$PATCHES"/*/"$2"-*.patch; do
        [ -f "$patch" ] || continue
        if ! trial=$(patch -d "$1" -p1 -F0 -f --dry-run <"$patch" 2>&1); then
            files=$(printf '%s\n' "$trial" | awk '
                /^checking file / { file = substr($0, 15) }
                /^\|--- / { missing = $2; sub(/^[ab]\//, "", missing) }
                /^No file to patch/ { file = missing " (missing)" }
                /FAILED|^No file to patch/ && !(file in named) {
                    named[file] = 1; list = list (list == "" ? "" : ", ") file
                }
                END { print list }')
            reason="$(basename "$patch") is rejected in ${files:-a hunk that names no file}"
            return 1
        fi
        if ! patch -d "$1" -p1 -F0 -f -s --no-backup-if-mismatch <"$patch" >/dev/null 2>&1; then
            reason="$(basename "$patch") failed to apply after its dry run"
            return 1
        fi
    done
}

# A folder in which a package is made ready, beside its place; what an
# interrupted run left is removed under the lock, which one run holds at once.
begin() {
    mkdir -p "$THIRD" || fail "cannot create $THIRD"
    exec 8>"$THIRD/.lock"
    flock 8
    rm -rf "$THIRD"/.incoming-*
}

incoming() { mktemp -d "$THIRD/.incoming-$1.XXXXXX"; }

# Puts the ready folder $1 in place of $2.
put_in_place() {
    mkdir -p "$(dirname "$2")"
    rm -rf "$2"
    mv "$1" "$2"
}

# The sentence for a package of which no version served: $1 the package, $2
# what was tried with each reason, $3 what served would have meant.
none_served() {
    case "$2" in
    *"is rejected"* | *"failed to apply"* | *"lacks"*)
        fail "no version of the source package $1 $3: $2" ;;
    *)
        fail "no version of the source package $1 could be fetched from Debian's package sources ($2): is the network or the mirror reachable?" ;;
    esac
}

no_versions() {
    fail "Debian's package sources offer no version of the source package $1 (apt-cache showsrc lists none): a deb-src entry and an apt-get update are needed"
}

# --- commands ---------------------------------------------------------------

# Fills the folder $2 with the newest version of source package $1 that
# $3 (ready_sources or ready_files, with the further arguments) makes ready
# as $work/ready; $expected holds the record's lines beyond the package and
# the version, $what names what it is for and $needs what a version must do.
take_newest() {
    pkg=$1 dest=$2 make=$3
    shift 3
    if holds_whole "$dest" "$pkg" "$expected" && stays "$dest" "$pkg"; then return 0; fi
    offered=$(offered_versions "$pkg")
    [ -n "$offered" ] || no_versions "$pkg"
    work=$(incoming "$(basename "$dest")")
    tried= lasting=
    for version in $offered; do
        rm -rf "${work:?}"/*
        reason= refused=
        if ! download "$pkg" "$version" "$work/download"; then
            reason="could not be downloaded"
        elif "$make" "$pkg" "$@"; then
            {
                echo "package $pkg"
                echo "version $version"
                [ -z "$expected" ] || echo "$expected"
                [ -z "$lasting" ] || printf '%s' "$lasting"
            } >"$work/ready/$RECORD"
            put_in_place "$work/ready" "$dest"
            rm -rf "$work"
            [ -z "$tried" ] || say "$pkg: took $version for $what, passed over the newer $tried"
            return 0
        elif [ -n "$refused" ]; then
            # A version that refuses what we need stays refused: it is not
            # fetched again.
            lasting="${lasting}passed-over $version $reason
"
        fi
        tried="$tried${tried:+; }$version ($reason)"
    done
    rm -rf "$work"
    none_served "$pkg" "$tried" "$needs"
}

# The downloaded package unpacked as $work/ready, our patches applied.
ready_sources() {
    if ! unpack "$work/download" "$work/ready"; then
        reason="did not unpack"
    elif ! apply_patches "$work/ready" "$1"; then
        refused=1
    else
        return 0
    fi
    return 1
}

# The files at $2... of the upstream tarball, all in $work/ready.
ready_files() {
    shift
    tarball=$(ls "$work"/download/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1 || true)
    mkdir "$work/unpacked" "$work/ready"
    if [ -n "$tarball" ] && tar -xf "$tarball" -C "$work/unpacked" --wildcards "$@" >/dev/null 2>&1; then
        find "$work/unpacked" -type f -exec mv {} "$work/ready/" \;
        return 0
    fi
    reason="lacks $*"
    refused=1
    return 1
}

# third_party/<package>: the sources of the newest version that takes our
# patches.
prepare() {
    expected=$(patch_lines "$1") what="the build" needs="takes our patches"
    take_newest "$1" "$THIRD/$1" ready_sources
}

# third_party/corpora/NAME: the files at PATH... (inside the upstream tarball,
# * allowed) of the newest version of PACKAGE that holds them all.
corpus() {
    name=$1 pkg=$2
    shift 2
    expected="files $*" what="its test files" needs="holds the test files"
    take_newest "$pkg" "$THIRD/corpora/$name" ready_files "$@"
}

# Our patches against the newest version of each package, whichever version
# the build took: a refusal names the package, the patch and the files.
check_newest() {
    status=0
    work=$(incoming check)
    for pkg in "$@"; do
        newest=$(offered_versions "$pkg" | head -n 1)
        if [ -z "$newest" ]; then
            say "cannot check our patches of $pkg: Debian's package sources offer no version of it"
            status=1
            continue
        fi
        # The version the build took has taken the patches as they are.
        if holds_whole "$THIRD/$pkg" "$pkg" "$(patch_lines "$pkg")" &&
            [ "$(recorded_version "$THIRD/$pkg")" = "$newest" ]; then
            continue
        fi
        rm -rf "${work:?}"/*
        reason= refused=
        if ! download "$pkg" "$newest" "$work/download"; then
            reason="could not be downloaded"
        elif ready_sources "$pkg"; then
            continue
        fi
        status=1
        if [ -n "$refused" ]; then
            say "$pkg $newest, the newest version Debian offers, refuses our patches: $reason"
        else
            say "cannot check our patches of $pkg against $newest, the newest version: it $reason"
        fi
    done
    rm -rf "$work"
    return $status
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
prepare)
    begin
    [ $# -gt 0 ] || set -- $DEPENDENCIES
    for pkg in "$@"; do prepare "$pkg"; done ;;
corpus)
    begin
    corpus "$@" ;;
check-newest)
    begin
    [ $# -gt 0 ] || set -- $DEPENDENCIES
    check_newest "$@" ;;
*)
    echo "usage: sources.sh prepare PACKAGE... | corpus NAME PACKAGE PATH... | check-newest PACKAGE..." >&2
    exit 2 ;;
esac

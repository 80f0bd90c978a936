#!/bin/sh
# scripts/sources.sh against a package archive of the test's own: apt-cache
# and apt-get answer from source packages built here with dpkg-source, so
# that each case chooses which versions are offered, which can be fetched
# and which our patch applies to.
set -eu
SOURCES=$(cd "$(dirname "$0")/../.." && pwd)/scripts/sources.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

problem() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# --- the archive ------------------------------------------------------------

mirror=$work/mirror
mkdir -p "$work/bin" "$mirror"
# apt-cache showsrc --only-source PACKAGE: a stanza per version offered.
cat >"$work/bin/apt-cache" <<'EOF'
#!/bin/sh
pkg=$(eval echo "\${$#}")
for dir in "$FAKE_MIRROR/$pkg"/*/; do
    [ -d "$dir" ] || continue
    printf 'Package: %s\nVersion: %s\n\n' "$pkg" "$(basename "$dir" | sed 's/_/:/')"
done
EOF
# apt-get source --download-only PACKAGE=VERSION: its files, unless the
# version is marked unreachable. Every call is logged.
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
wanted=$(eval echo "\${$#}")
echo "$wanted" >>"$FAKE_MIRROR/downloads"
dir="$FAKE_MIRROR/${wanted%%=*}/$(echo "${wanted#*=}" | sed 's/:/_/')"
[ -d "$dir" ] && [ ! -f "$dir/unreachable" ] || { echo "E: Failed to fetch $wanted" >&2; exit 100; }
cp "$dir"/* .
EOF
chmod +x "$work/bin/apt-cache" "$work/bin/apt-get"
export PATH="$work/bin:$PATH" FAKE_MIRROR="$mirror"

# offer PACKAGE VERSION MIDDLE: a native source package whose file lib.c holds
# the lines head, MIDDLE and tail, and an upstream tarball holding
# test/data.zip.
offer() {
    tree=$work/build/$1-$2
    mkdir -p "$tree/debian/source" "$tree/test"
    printf 'head\n%s\ntail\n' "$3" >"$tree/lib.c"
    echo "$2" >"$tree/test/data.zip"
    echo "3.0 (native)" >"$tree/debian/source/format"
    printf 'Source: %s\nMaintainer: T <t@example.org>\n\nPackage: %s\nArchitecture: all\nDescription: t\n t\n' \
        "$1" "$1" >"$tree/debian/control"
    printf '%s (%s) unstable; urgency=low\n\n  * t\n\n -- T <t@example.org>  Mon, 04 Jan 2027 00:00:00 +0000\n' \
        "$1" "$2" >"$tree/debian/changelog"
    out="$mirror/$1/$(echo "$2" | sed 's/:/_/')"
    mkdir -p "$out"
    (cd "$work/build" && dpkg-source -b "$1-$2" >/dev/null 2>&1 && mv "$1"_* "$out/")
    plain=$(echo "$2" | sed 's/^[0-9]*://')
    tar -czf "$out/$1_$plain.orig.tar.gz" -C "$work/build" "$1-$2/test"
    rm -rf "$tree"
}

# Our patch of package demo: it turns "old" into "new" between head and tail.
patches=$work/deps
mkdir -p "$patches/demo"
printf 'Our change.\n\n--- a/lib.c\n+++ b/lib.c\n@@ -1,3 +1,3 @@\n head\n-old\n+new\n tail\n' \
    >"$patches/demo/demo-change.patch"
patched=$(printf 'head\nnew\ntail')

# run NAME COMMAND...: sources.sh in a third_party/ of the case's own, its
# standard error kept in $work/NAME.err and its status in $status.
run() {
    name=$1
    shift
    status=0
    VELMOR_THIRD_PARTY=$work/$name VELMOR_PATCHES=$patches "$SOURCES" "$@" 2>"$work/$name.err" || status=$?
}

expect_error_line() {
    if [ "$(wc -l <"$work/$1.err")" != 1 ] || ! grep -q "^setup: .*$2" "$work/$1.err"; then
        problem "$1: expected one sentence with '$2', got: $(cat "$work/$1.err")"
    fi
}

version_of() { sed -n 's/^version //p' "$work/$1/demo/.velmor-source" 2>/dev/null; }

# --- cases ------------------------------------------------------------------

# The newest version our patch takes is chosen by Debian's ordering (1.10
# after 1.9, an epoch above both); the newer one it is rejected by is named.
# A hunk whose context changed is refused, not applied with fuzz.
offer demo 1.9 old
offer demo 1.10 old
offer demo 1:0.5 "old
moved"
run kept prepare demo
[ "$status" = 0 ] || problem "kept: status $status: $(cat "$work/fallback.err")"
[ "$(version_of kept)" = 1.10 ] || problem "kept: took '$(version_of kept)', not 1.10"
[ "$(cat "$work/kept/demo/lib.c")" = "$patched" ] || problem "kept: the patch is not applied"
expect_error_line kept "demo: took 1.10 for the build, passed over the newer 1:0.5 (demo-change.patch is rejected in lib.c)"

# Once taken, a tree stays without a download, the refused version too.
: >"$mirror/downloads"
run kept prepare demo
[ "$status" = 0 ] && [ ! -s "$mirror/downloads" ] || problem "kept: fetched $(cat "$mirror/downloads")"

# A tree without its record, as an interrupted set-up leaves it, and a tree
# patched by another version of our patch are fetched again.
rm "$work/kept/demo/.velmor-source"
echo half >"$work/kept/demo/lib.c"
run kept prepare demo
[ "$(cat "$work/kept/demo/lib.c")" = "$patched" ] || problem "half-unpacked: kept '$(cat "$work/kept/demo/lib.c")'"
printf '\n' >>"$patches/demo/demo-change.patch"
: >"$mirror/downloads"
run kept prepare demo
[ -s "$mirror/downloads" ] || problem "changed patch: the tree was not fetched again"
mkdir "$work/kept/.incoming-demo.left"
run kept prepare demo
[ ! -e "$work/kept/.incoming-demo.left" ] || problem "an interrupted run's folder is left"

# The drift check fails on the newest version even when the build took an
# older one, and names the package, the patch and the file.
run kept check-newest demo
[ "$status" != 0 ] || problem "check-newest passed on a version that refuses the patch"
expect_error_line kept "demo 1:0.5, the newest version Debian offers, refuses our patches: demo-change.patch is rejected in lib.c"

# No version takes the patch: nothing is put in place.
rm -rf "$mirror/demo"
offer demo 2.0 changed
offer demo 1.0 other
run refused prepare demo
[ "$status" != 0 ] && [ ! -e "$work/refused/demo" ] || problem "refused: status $status, tree left"
expect_error_line refused "no version of the source package demo takes our patches: 2.0 (demo-change.patch is rejected in lib.c); 1.0 (demo-change.patch is rejected in lib.c)"

# Unreachable sources and a package with no versions: one sentence each.
touch "$mirror/demo/2.0/unreachable" "$mirror/demo/1.0/unreachable"
run unreachable prepare demo
[ "$status" != 0 ] || problem "unreachable: status 0"
expect_error_line unreachable "could be fetched from Debian's package sources (2.0 (could not be downloaded); 1.0 (could not be downloaded))"
run none prepare absent
[ "$status" != 0 ] || problem "none: status 0"
expect_error_line none "offer no version of the source package absent"

# A newer version that cannot be fetched now is tried again later, not
# remembered as refused.
rm -rf "$mirror/demo"
offer demo 1.0 old
offer demo 1.1 old
touch "$mirror/demo/1.1/unreachable"
run later prepare demo
[ "$(version_of later)" = 1.0 ] || problem "later: took '$(version_of later)'"
rm "$mirror/demo/1.1/unreachable"
run later prepare demo
[ "$(version_of later)" = 1.1 ] || problem "later: still '$(version_of later)' once 1.1 could be fetched"
run later check-newest demo
[ "$status" = 0 ] || problem "check-newest failed where the newest takes the patch: $(cat "$work/later.err")"

# Test files: the newest version that holds them all.
rm -rf "$mirror/demo"
offer demo 1.0 old
offer demo 1.1 old
tar -czf "$mirror/demo/1.1/demo_1.1.orig.tar.gz" -C "$work" mirror/downloads
run corpus corpus files demo '*/test/data.zip'
[ "$(cat "$work/corpus/corpora/files/data.zip" 2>/dev/null)" = 1.0 ] || problem "corpus: no data.zip of 1.0"
expect_error_line corpus "demo: took 1.0 for its test files, passed over the newer 1.1 (lacks \*/test/data.zip)"

if [ "$failures" != 0 ]; then exit 1; fi
echo "sources.sh: every case passed"

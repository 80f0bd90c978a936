#!/bin/sh
# The release artefact is self-contained: unpacked into an empty folder,
# velmor.exe runs there. Arguments: BUILD_DIR WINE
set -eu
build=$1
wine=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -B "$work/package" >/dev/null)
artefact=$(ls "$work"/package/velmor-*.zip)
mkdir "$work/unpacked"
unzip -q "$artefact" -d "$work/unpacked"
for needed in VELMOR.dll XMLParser.dll ZLIB.DLL velmor.exe HOSTS.txt include/VELMOR.h include/XMLParser.h \
    licenses/zlib.txt licenses/minizip.txt licenses/pugixml.txt licenses/libdeflate.txt licenses/expat.txt \
    licenses/versions.txt; do
    [ -f "$work/unpacked/$needed" ] || { echo "release: $needed missing from $artefact" >&2; exit 1; }
done
cd "$work/unpacked"
listing=$("$wine" velmor.exe list '*.dll' | tr -d '\r')
echo "$listing"
echo "$listing" | grep -q 'VELMOR.dll' || { echo "release: velmor.exe list did not list VELMOR.dll" >&2; exit 1; }
"$wine" velmor.exe zip check.zip '*.txt' --quiet | tr -d '\r'
[ -s check.zip ] || { echo "release: velmor.exe zip wrote no archive" >&2; exit 1; }

#!/bin/sh
# The layer check fails on a copy of the sources in which a lower layer
# includes a higher one, and passes on the untouched copy.
# Arguments: CMAKE SOURCE_DIR
set -eu
cmake=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for layer in base utils xml zip fileset frame deps cmake; do cp -r "$source/$layer" "$work/"; done
"$cmake" -DSOURCE_DIR="$work" -P "$work/cmake/check_layers.cmake" >/dev/null 2>&1 ||
    { echo "layout: the check fails on the untouched sources" >&2; exit 1; }
for case in "base/Trace.cpp:zip/FileZipper.h" "zip/FileZipper.cpp:xml/FileXPath.h" \
            "utils/FileUtils.cpp:fileset/CFile.h" "deps/xmlparser/XMLParser.cpp:base/Trace.h"; do
    file=${case%%:*}
    header=${case#*:}
    cp "$source/$file" "$work/$file"
    printf '#include "%s"\n' "$header" >>"$work/$file"
    if "$cmake" -DSOURCE_DIR="$work" -P "$work/cmake/check_layers.cmake" >"$work/out" 2>&1; then
        echo "layout: $file including $header passed the check" >&2
        exit 1
    fi
    grep -q "$file" "$work/out" || { echo "layout: the message does not name $file" >&2; exit 1; }
    cp "$source/$file" "$work/$file"
done
echo "layout: every upward and sideways include was caught"

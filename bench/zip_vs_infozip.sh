#!/bin/sh
# velmor zip against Info-ZIP's zip -6 (native) on the same folders, in one
# run, alternating, median of several runs: a mixed folder of this system's
# headers and libraries (a few hundred MB, thousands of files) and a folder of
# 70,000 small files. Prints wall times, the ratios, and the compressed sizes.
# Usage: bench/zip_vs_infozip.sh [ARCH [RUNS]]   (ARCH: i686 or x86_64)
set -eu
VELMOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-i686}
runs=${2:-3}
velmor="$VELMOR_ROOT/build/$target/bin/velmor.exe"
[ -x "$velmor" ] || { echo "build $target first (scripts/build.sh)" >&2; exit 1; }
command -v zip >/dev/null || { echo "Info-ZIP zip is missing (apt-get install zip)" >&2; exit 1; }

. "$VELMOR_ROOT/scripts/wine-session.sh"
work=$(mktemp -d /tmp/velmor-zipbench-XXXXXX)
trap 'velmor_stop_session; rm -rf "$work"' EXIT INT TERM
velmor_start_session

# The folders: copies, so that both tools read the same files from the page
# cache.
mkdir -p "$work/mixed" "$work/small"
cp -r /usr/include "$work/mixed/include"
mkdir -p "$work/mixed/lib"
find /usr/lib/gcc /usr/lib/x86_64-linux-gnu -maxdepth 3 -type f -size +100k -size -5M 2>/dev/null |
    head -n 400 | while read -r f; do cp "$f" "$work/mixed/lib/$(echo "$f" | tr / _)"; done
i=0
while [ $i -lt 70000 ]; do
    printf 'small file %d of the benchmark\n' $i >"$work/small/f$i.txt"
    i=$((i + 1))
done

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for folder in mixed small; do
    files=$(find "$work/$folder" -type f | wc -l)
    bytes=$(du -sb "$work/$folder" | cut -f1)
    : >"$work/velmor.times"
    : >"$work/zip.times"
    r=0
    while [ $r -lt "$runs" ]; do
        rm -f "$work/$folder-velmor.zip" "$work/$folder-zip.zip"
        start=$(now)
        wine "$velmor" zip "Z:$work/$folder-velmor.zip" "Z:$work/$folder" --recursive --quiet >/dev/null
        calc "$(now) - $start" >>"$work/velmor.times"
        start=$(now)
        (cd "$work" && zip -6 -q -r "$folder-zip.zip" "$folder")
        calc "$(now) - $start" >>"$work/zip.times"
        r=$((r + 1))
    done
    v=$(median <"$work/velmor.times")
    z=$(median <"$work/zip.times")
    vs=$(stat -c %s "$work/$folder-velmor.zip")
    zs=$(stat -c %s "$work/$folder-zip.zip")
    printf '%s folder (%d files, %d bytes), %s, %d cores: velmor zip %.2f s, zip -6 %.2f s, velmor/zip %.2fx; size %d vs %d (%.3fx)\n' \
        "$folder" "$files" "$bytes" "$target" "$(nproc)" "$v" "$z" "$(calc "$v / $z")" "$vs" "$zs" \
        "$(calc "$vs / $zs")"
done

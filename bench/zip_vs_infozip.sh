#!/bin/sh
# velmor zip against native 7-Zip (7zz a -tzip -mx=5) and Info-ZIP's zip -6
# on the same folders, in one run, alternating, median of several runs: a
# mixed folder of this system's headers and libraries (a few hundred MB,
# thousands of files) and a folder of 70,000 small files. Measured on all
# cores, on two (taskset -c 0,1, 7-Zip with -mmt=2) and on one thread
# (VELMOR_ZIP_THREADS=1 against zip -6); and against the floor: finding,
# opening, dating, reading and closing the same files with plain Win32 calls
# on 8 threads (bench_open_floor). Prints wall times, the ratios, and the
# sizes.
# Usage: bench/zip_vs_infozip.sh [ARCH [RUNS]]   (ARCH: i686 or x86_64)
set -eu
VELMOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-i686}
runs=${2:-3}
velmor="$VELMOR_ROOT/build/$target/bin/velmor.exe"
[ -x "$velmor" ] || { echo "build $target first (scripts/build.sh)" >&2; exit 1; }
floor="$VELMOR_ROOT/build/$target/bin/bench_open_floor.exe"
command -v zip >/dev/null || { echo "Info-ZIP zip is missing (apt-get install zip)" >&2; exit 1; }
command -v 7zz >/dev/null || { echo "7-Zip is missing (apt-get install 7zip)" >&2; exit 1; }

. "$VELMOR_ROOT/bench/bench_common.sh"
begin_bench zipbench
make_mixed_folder "$work/mixed"
make_small_folder "$work/small" 70000 0

two="taskset -c 0,1"
for folder in mixed small; do
    files=$(find "$work/$folder" -type f | wc -l)
    bytes=$(du -sb "$work/$folder" | cut -f1)
    v=$work/$folder-velmor.zip
    s=$work/$folder-7zz.zip
    z=$work/$folder-zip.zip
    vin="Z:$v"
    src="Z:$work/$folder"
    printf '%s folder: %d files, %d bytes, %s, %d cores\n' "$folder" "$files" "$bytes" "$target" "$(nproc)"
    tv=$(timed "$v" wine "$velmor" zip "$vin" "$src" --recursive --quiet)
    ts=$(timed "$s" sh -c "cd '$work' && 7zz a -tzip -mx=5 -mmt=on -bd '$s' '$folder'")
    printf '  all cores: velmor %.2f s, 7zz %.2f s: %.2fx; size %d vs %d: %.3fx\n' "$tv" "$ts" \
        "$(calc "$tv / $ts")" "$(stat -c %s "$v")" "$(stat -c %s "$s")" "$(calc "$(stat -c %s "$v") / $(stat -c %s "$s")")"
    tv=$(timed "$v" $two wine "$velmor" zip "$vin" "$src" --recursive --quiet)
    ts=$(timed "$s" $two sh -c "cd '$work' && 7zz a -tzip -mx=5 -mmt=2 -bd '$s' '$folder'")
    printf '  2 cores: velmor %.2f s, 7zz -mmt=2 %.2f s: %.2fx\n' "$tv" "$ts" "$(calc "$tv / $ts")"
    tv=$(timed "$v" env VELMOR_ZIP_THREADS=1 wine "$velmor" zip "$vin" "$src" --recursive --quiet)
    tz=$(timed "$z" sh -c "cd '$work' && zip -6 -q -r '$z' '$folder'")
    printf '  one thread: velmor %.2f s, zip -6 %.2f s: %.2fx; size %d vs %d: %.3fx\n' "$tv" "$tz" \
        "$(calc "$tv / $tz")" "$(stat -c %s "$v")" "$(stat -c %s "$z")" "$(calc "$(stat -c %s "$v") / $(stat -c %s "$z")")"
    if [ -x "$floor" ]; then
        tv=$(timed "$v" wine "$velmor" zip "$vin" "$src" --recursive --quiet)
        tf=$(timed "$work/none" wine "$floor" "$src" 8)
        printf '  floor: velmor %.2f s, open-date-read-close on 8 threads %.2f s: %.2fx\n' "$tv" "$tf" \
            "$(calc "$tv / $tf")"
    fi
done

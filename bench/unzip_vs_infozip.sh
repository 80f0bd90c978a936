#!/bin/sh
# velmor unzip against native 7-Zip (7zz x) and Info-ZIP's unzip -q, in one
# run, alternating, median of several runs: the archive velmor zip makes of
# the mixed folder of zip_vs_infozip.sh, on all cores and on two (taskset -c
# 0,1); and an archive of 20,000 small files in 20 folders against the
# floor: creating, writing, dating and closing the same files with plain
# Win32 calls on 8 threads (bench_create_floor). Prints wall times and the
# ratios, with the goals. velmor exits 1 on the mixed folder: /usr/include
# holds names that differ only in letter case (xt_mark.h and xt_MARK.h),
# which one Windows folder cannot hold; the second of each is named and left
# out, as it must be.
# Usage: bench/unzip_vs_infozip.sh [ARCH [RUNS]]   (ARCH: i686 or x86_64)
set -eu
VELMOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-i686}
runs=${2:-3}
velmor="$VELMOR_ROOT/build/$target/bin/velmor.exe"
floor="$VELMOR_ROOT/build/$target/bin/bench_create_floor.exe"
[ -x "$velmor" ] && [ -x "$floor" ] || { echo "build $target first (scripts/build.sh)" >&2; exit 1; }
command -v unzip >/dev/null || { echo "Info-ZIP unzip is missing (apt-get install unzip)" >&2; exit 1; }
command -v 7zz >/dev/null || { echo "7-Zip is missing (apt-get install 7zip)" >&2; exit 1; }

. "$VELMOR_ROOT/bench/bench_common.sh"
begin_bench unzipbench
make_mixed_folder "$work/mixed"
make_small_folder "$work/small" 20000 20
for folder in mixed small; do
    wine "$velmor" zip "Z:$work/$folder.zip" "Z:$work/$folder" --recursive --quiet >/dev/null
done

out=$work/out
two="taskset -c 0,1"
files=$(find "$work/mixed" -type f | wc -l)
printf 'mixed folder: %d files, %d bytes, archive %d bytes, %s, %d cores\n' "$files" \
    "$(du -sb "$work/mixed" | cut -f1)" "$(stat -c %s "$work/mixed.zip")" "$target" "$(nproc)"
tv=$(timed "$out" wine "$velmor" unzip "Z:$work/mixed.zip" --to "Z:$out" --quiet)
ts=$(timed "$out" 7zz x -bd -y "$work/mixed.zip" "-o$out")
tz=$(timed "$out" unzip -q "$work/mixed.zip" -d "$out")
printf '  all cores: velmor %.2f s, 7zz x %.2f s: %.2fx (goal 0.5); unzip -q %.2f s: %.2fx (goal 0.33)\n' \
    "$tv" "$ts" "$(calc "$tv / $ts")" "$tz" "$(calc "$tv / $tz")"
tv=$(timed "$out" $two wine "$velmor" unzip "Z:$work/mixed.zip" --to "Z:$out" --quiet)
tz=$(timed "$out" $two unzip -q "$work/mixed.zip" -d "$out")
printf '  2 cores: velmor %.2f s, unzip -q %.2f s: %.2fx (goal 0.5)\n' "$tv" "$tz" "$(calc "$tv / $tz")"

printf 'small folder: 20000 files in 20 folders, archive %d bytes\n' "$(stat -c %s "$work/small.zip")"
tv=$(timed "$out" wine "$velmor" unzip "Z:$work/small.zip" --to "Z:$out" --quiet)
tf=$(timed "$out" wine "$floor" "Z:$out" 20000 20 8)
tz=$(timed "$out" unzip -q "$work/small.zip" -d "$out")
printf '  velmor %.2f s, create-write-date-close on 8 threads %.2f s: %.2fx (goal 1.2); native unzip -q %.2f s\n' \
    "$tv" "$tf" "$(calc "$tv / $tf")" "$tz"

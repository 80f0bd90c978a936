#!/bin/sh
# velmor zip against native 7-Zip (7zz a -tzip -mx=5) and Info-ZIP's zip -6
# on the same folders, in one run, alternating, median of several runs: a
# mixed folder of this system's headers and libraries (a few hundred MB,
# thousands of files) and a folder of 70,000 small files. Measured on all
# cores, on two (taskset -c 0,1, 7-Zip with -mmt=2) and on one thread
# (VELMOR_ZIP_THREADS=1 against zip -6); and against the floor: finding,
# opening, dating, reading and closing the same files with plain Win32 calls
# on 8 threads (bench_open_floor). Then, on the mixed folder, updates: a
# sync of the unchanged folder into its archive, and an update after 1 % of
# its files changed, each against a full zip (goals: at most 0.2x and
# 0.25x), with zip -u and 7zz u beside them. Last, a folder of which 30 % is
# random bytes (stored, not deflated), against VELMOR_BASELINE when that
# names another velmor.exe (an earlier build). Prints wall times, the
# ratios, and the sizes.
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

# ---- updates, on the mixed folder -------------------------------------------------
folder=mixed
src="Z:$work/$folder"
base=$work/base-velmor.zip
out=$work/updated-velmor.zip
wine "$velmor" zip "Z:$base" "$src" --recursive --quiet >/dev/null 2>&1
# 7-Zip exits 1 for the links it cannot follow.
(cd "$work" && zip -q -r "$work/base-zip.zip" "$folder"; 7zz a -tzip -mx=5 -bd "$work/base-7zz.zip" "$folder") >/dev/null 2>&1 || true
files=$(find "$work/$folder" -type f | wc -l)
printf 'updates of the mixed folder (%d files), %s\n' "$files" "$target"
tfull=$(timed "$out" wine "$velmor" zip "Z:$out" "$src" --recursive --quiet)
tsync=$(timed_from "$base" "$out" wine "$velmor" zip "Z:$out" "$src" --recursive --sync --quiet)
tzs=$(timed_from "$work/base-zip.zip" "$work/u-zip.zip" sh -c "cd '$work' && zip -q -FS -r '$work/u-zip.zip' '$folder'")
t7s=$(timed_from "$work/base-7zz.zip" "$work/u-7zz.zip" sh -c "cd '$work' && 7zz u -tzip -bd '$work/u-7zz.zip' '$folder'")
printf '  sync, nothing changed: velmor %.2f s against a full zip %.2f s: %.3fx (goal 0.2x); zip -FS %.2f s, 7zz u %.2f s\n' \
    "$tsync" "$tfull" "$(calc "$tsync / $tfull")" "$tzs" "$t7s"
# 1 % of the files changed: every hundredth gets a line more.
find "$work/$folder" -type f | sort | awk 'NR % 100 == 0' | while read -r f; do echo "changed" >>"$f"; done
changed=$(find "$work/$folder" -type f | sort | awk 'NR % 100 == 0' | wc -l)
tfull=$(timed "$out" wine "$velmor" zip "Z:$out" "$src" --recursive --quiet)
tupd=$(timed_from "$base" "$out" wine "$velmor" zip "Z:$out" "$src" --recursive --update --quiet)
tzu=$(timed_from "$work/base-zip.zip" "$work/u-zip.zip" sh -c "cd '$work' && zip -q -u -r '$work/u-zip.zip' '$folder'")
t7u=$(timed_from "$work/base-7zz.zip" "$work/u-7zz.zip" sh -c "cd '$work' && 7zz u -tzip -bd '$work/u-7zz.zip' '$folder'")
printf '  update, %d files changed: velmor %.2f s against a full zip %.2f s: %.3fx (goal 0.25x); zip -u %.2f s, 7zz u %.2f s\n' \
    "$changed" "$tupd" "$tfull" "$(calc "$tupd / $tfull")" "$tzu" "$t7u"

# ---- a folder of which 30 % is random bytes ---------------------------------------
# The libraries of the mixed folder (few files, so that deflate's work
# shows, not the cost of each file) and random files beside them.
folder=partly-random
cp -r "$work/mixed/lib" "$work/$folder"
text=$(du -sb "$work/$folder" | cut -f1)
i=0
while [ $((i * 4194304)) -lt $((text * 3 / 7)) ]; do
    head -c 4194304 /dev/urandom >"$work/$folder/random$i.bin"
    i=$((i + 1))
done
src="Z:$work/$folder"
v=$work/$folder-velmor.zip
printf '%s folder: %d bytes, %d of them random\n' "$folder" "$(du -sb "$work/$folder" | cut -f1)" $((i * 4194304))
tv=$(timed "$v" wine "$velmor" zip "Z:$v" "$src" --recursive --quiet)
ts=$(timed "$work/$folder-7zz.zip" sh -c "cd '$work' && 7zz a -tzip -mx=5 -mmt=on -bd '$work/$folder-7zz.zip' '$folder'")
printf '  velmor %.2f s, 7zz %.2f s: %.2fx\n' "$tv" "$ts" "$(calc "$tv / $ts")"
if [ -n "${VELMOR_BASELINE:-}" ]; then
    tb=$(timed "$work/$folder-baseline.zip" wine "$VELMOR_BASELINE" zip "Z:$work/$folder-baseline.zip" "$src" --recursive --quiet)
    printf '  velmor %.2f s against the baseline %.2f s: %.3fx\n' "$tv" "$tb" "$(calc "$tv / $tb")"
fi

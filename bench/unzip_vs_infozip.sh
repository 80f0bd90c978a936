#!/bin/sh
# velmor unzip against its floor and against native 7-Zip (7zz x) and
# Info-ZIP's unzip -q, in one run, median of several runs each. The floor is
# what an extraction cannot do without under Wine, where every create goes
# through the wine server: creating, writing, dating and closing the same
# files with plain Win32 calls on worker threads (bench_create_floor).
#   - the archive velmor zip makes of the mixed folder of zip_vs_infozip.sh,
#     against its floor on 8 threads, beside 7zz x and unzip -q;
#   - an archive of its files over 1 MB, against 7zz x: the data path,
#     inflating and writing;
#   - the mixed archive on two cores (taskset -c 0,1), against its floor on
#     the same two cores (2 threads), beside unzip -q;
#   - an archive of 20,000 small files in 20 folders against its floor.
# Prints wall times and the ratios, with the goals. velmor exits 1 on the
# mixed folder: /usr/include holds names that differ only in letter case
# (xt_mark.h and xt_MARK.h), which one Windows folder cannot hold; the
# second of each is named and left out, as it must be.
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
mkdir -p "$work/large"
find "$work/mixed" -type f -size +1M | while read -r f; do cp "$f" "$work/large/"; done
for folder in mixed small large; do
    wine "$velmor" zip "Z:$work/$folder.zip" "Z:$work/$folder" --recursive --quiet >/dev/null
done

# The files of a folder's archive as the floor writes them: its folders,
# then each file with its size, below the target as the archive names them.
manifest() {
    python3 - "$work/$1" >"$work/$1.manifest" <<'PY'
import os, sys
top = sys.argv[1]
base = top.strip("/").split("/")
for depth in range(1, len(base) + 1):
    print("- " + "\\".join(base[:depth]))
files = []
for root, dirs, names in os.walk(top):
    # Links to folders are not followed, as velmor zip follows none.
    dirs[:] = sorted(d for d in dirs if not os.path.islink(os.path.join(root, d)))
    for d in dirs:
        print("- " + "\\".join(os.path.join(root, d).strip("/").split("/")))
    files += [os.path.join(root, n) for n in names if os.path.isfile(os.path.join(root, n))]
for path in files:
    print("%d %s" % (os.path.getsize(path), "\\".join(path.strip("/").split("/"))))
PY
}
manifest mixed
manifest large

out=$work/out
two="taskset -c 0,1"
files=$(find "$work/mixed" -type f | wc -l)
printf 'mixed folder: %d files, %d bytes, archive %d bytes, %s, %d cores\n' "$files" \
    "$(du -sb "$work/mixed" | cut -f1)" "$(stat -c %s "$work/mixed.zip")" "$target" "$(nproc)"
tv=$(timed "$out" wine "$velmor" unzip "Z:$work/mixed.zip" --to "Z:$out" --quiet)
tf=$(timed "$out" wine "$floor" --manifest "Z:$work/mixed.manifest" "Z:$out" 8)
ts=$(timed "$out" 7zz x -bd -y "$work/mixed.zip" "-o$out")
tz=$(timed "$out" unzip -q "$work/mixed.zip" -d "$out")
printf '  all cores: velmor %.2f s, floor on 8 threads %.2f s: %.2fx (goal 1.2); 7zz x %.2f s, unzip -q %.2f s\n' \
    "$tv" "$tf" "$(calc "$tv / $tf")" "$ts" "$tz"

printf 'its %d files over 1 MB: %d bytes, archive %d bytes\n' "$(find "$work/large" -type f | wc -l)" \
    "$(du -sb "$work/large" | cut -f1)" "$(stat -c %s "$work/large.zip")"
tv=$(timed "$out" wine "$velmor" unzip "Z:$work/large.zip" --to "Z:$out" --quiet)
ts=$(timed "$out" 7zz x -bd -y "$work/large.zip" "-o$out")
tf=$(timed "$out" wine "$floor" --manifest "Z:$work/large.manifest" "Z:$out" 8)
printf '  velmor %.2f s, 7zz x %.2f s: %.2fx (goal 0.33); floor on 8 threads %.2f s\n' \
    "$tv" "$ts" "$(calc "$tv / $ts")" "$tf"

tv=$(timed "$out" $two wine "$velmor" unzip "Z:$work/mixed.zip" --to "Z:$out" --quiet)
tf=$(timed "$out" $two wine "$floor" --manifest "Z:$work/mixed.manifest" "Z:$out" 2)
tz=$(timed "$out" $two unzip -q "$work/mixed.zip" -d "$out")
printf '  2 cores: velmor %.2f s, floor on 2 threads %.2f s: %.2fx (goal 1.2); unzip -q %.2f s: %.2fx\n' \
    "$tv" "$tf" "$(calc "$tv / $tf")" "$tz" "$(calc "$tv / $tz")"

printf 'small folder: 20000 files in 20 folders, archive %d bytes\n' "$(stat -c %s "$work/small.zip")"
tv=$(timed "$out" wine "$velmor" unzip "Z:$work/small.zip" --to "Z:$out" --quiet)
tf=$(timed "$out" wine "$floor" "Z:$out" 20000 20 8)
tz=$(timed "$out" unzip -q "$work/small.zip" -d "$out")
printf '  velmor %.2f s, create-write-date-close on 8 threads %.2f s: %.2fx (goal 1.2); native unzip -q %.2f s\n' \
    "$tv" "$tf" "$(calc "$tv / $tf")" "$tz"

#!/bin/sh
# How soon a short call answers while another thread zips the mixed folder
# (bench_answers): the worst answer of a reader that asks every 20 ms, and
# the zip's time with it beside against the zip alone, in one run.
# Usage: bench/answers_while_zipping.sh [ARCH [RUNS]]   (ARCH: i686 or x86_64)
set -eu
VELMOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-i686}
runs=${2:-5}
bench="$VELMOR_ROOT/build/$target/bin/bench_answers.exe"
[ -x "$bench" ] || { echo "build $target first (scripts/build.sh)" >&2; exit 1; }

. "$VELMOR_ROOT/bench/bench_common.sh"
begin_bench answers
make_mixed_folder "$work/mixed"
printf 'mixed folder: %d files, %d bytes, %s, %d cores\n' "$(find "$work/mixed" -type f | wc -l)" \
    "$(du -sb "$work/mixed" | cut -f1)" "$target" "$(nproc)"
wine "$bench" "Z:$work/mixed" "Z:$work/mixed.zip" "$runs"

# Shared parts of the benchmark scripts, sourced once $VELMOR_ROOT is set:
# the Wine session and the work folder, the folders both tools work on, and
# the median wall time of a command.

# Starts the Wine session and makes $work, a folder of its own named after
# $1; both end when the script does.
begin_bench() {
    . "$VELMOR_ROOT/scripts/wine-session.sh"
    work=$(mktemp -d "/tmp/velmor-$1-XXXXXX")
    trap 'velmor_stop_session; rm -rf "$work"' EXIT INT TERM
    velmor_start_session
}

# The mixed folder: copies of this system's headers and some of its
# libraries (a few hundred MB, thousands of files), so that every tool reads
# the same files from the page cache.
make_mixed_folder() {
    mkdir -p "$1/lib"
    cp -r /usr/include "$1/include"
    find /usr/lib/gcc /usr/lib/x86_64-linux-gnu -maxdepth 3 -type f -size +100k -size -5M 2>/dev/null |
        head -n 400 | while read -r f; do cp "$f" "$1/lib/$(echo "$f" | tr / _)"; done
}

# COUNT small files in FOLDERS folders d0, d1, ... of $1 (one folder when
# FOLDERS is 0: the files right in $1), file i named f<i>.txt, as
# bench_create_floor writes them.
make_small_folder() {
    mkdir -p "$1"
    awk -v dir="$1" -v count="$2" -v folders="$3" 'BEGIN {
        for (f = 0; f < folders; ++f) system("mkdir -p \"" dir "/d" f "\"")
        for (i = 0; i < count; ++i) {
            path = folders > 0 ? dir "/d" (i % folders) "/f" i ".txt" : dir "/f" i ".txt"
            printf "small file %d of the benchmark\n", i > path
            close(path)
        }
    }'
}

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The median wall time of $runs runs of a command, each after rm -rf of its
# output ($1, a Linux path; the rest is the command).
timed() {
    timed_from "" "$@"
}

# The same, each run on a fresh copy of an archive: $1 (when not empty) is
# copied to the output $2 before each run (the rest is the command).
timed_from() {
    base=$1
    out=$2
    shift 2
    : >"$work/times"
    r=0
    while [ $r -lt "$runs" ]; do
        rm -rf "$out"
        [ -z "$base" ] || cp "$base" "$out"
        start=$(now)
        # 7-Zip exits 1 for warnings (links it cannot follow): noted, timed.
        "$@" >/dev/null 2>&1 || echo "  (exit status $? from $1 ${2:-})" >&2
        calc "$(now) - $start" >>"$work/times"
        r=$((r + 1))
    done
    median <"$work/times"
}

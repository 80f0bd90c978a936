# Sourced by the project's scripts: the Wine environment of the project and
# the start and stop of what the tests need (Xvfb, a persistent wineserver).
# Only processes started here are stopped, by their pid.

VELMOR_ROOT=${VELMOR_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
export WINEPREFIX="${VELMOR_WINEPREFIX:-$VELMOR_ROOT/build/wineprefix}"
export WINEARCH="${WINEARCH:-win64}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts when the prefix is first created.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Dates are local times; tests set and compare them in this zone.
export TZ="${VELMOR_TZ:-Europe/Berlin}"
# Arguments and file names are UTF-8 on the Linux side, and the ANSI code
# page the tests are written for is 1252: what Wine makes of this locale.
export LC_ALL=C.UTF-8

VELMOR_XVFB_PID=
VELMOR_WINESERVER_PID=
VELMOR_HOLDER_PID=
VELMOR_HOLDER_DIR=

velmor_start_session() {
    if [ -z "${DISPLAY:-}" ] || [ -n "${VELMOR_OWN_DISPLAY:-}" ]; then
        fdfile=$(mktemp)
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
        VELMOR_XVFB_PID=$!
        i=0
        while [ ! -s "$fdfile" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
        if [ -s "$fdfile" ]; then
            export DISPLAY=":$(head -n1 "$fdfile")"
        else
            echo "wine-session: Xvfb did not start; dialog tests will skip" >&2
        fi
        rm -f "$fdfile"
    fi
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        # Created under a server of its own, which is let end before the
        # persistent one starts.
        echo "wine-session: creating the Wine prefix (first use only)" >&2
        wine wineboot -i >/dev/null 2>&1 || true
        wineserver -w 2>/dev/null || true
    fi
    wineserver -f -p &
    VELMOR_WINESERVER_PID=$!
    # The first programs of each architecture start the prefix's desktop and
    # services; let that happen before tests start in parallel.
    for arch in i686 x86_64; do
        probe="$VELMOR_ROOT/build/$arch/bin/velmor.exe"
        [ -f "$probe" ] && wine "$probe" --help >/dev/null 2>&1 || true
    done
    wine cmd /c exit >/dev/null 2>&1 || true
    # The server ends the prefix's desktop and services once no program
    # runs, and the next program to start brings them back with its own
    # standard output: a test's, whose pipe ctest then waits on to the
    # timeout. A program that waits on its input for the whole session keeps
    # them running from here.
    VELMOR_HOLDER_DIR=$(mktemp -d)
    mkfifo "$VELMOR_HOLDER_DIR/input"
    wine cmd /k <"$VELMOR_HOLDER_DIR/input" >/dev/null 2>&1 &
    VELMOR_HOLDER_PID=$!
    exec 9>"$VELMOR_HOLDER_DIR/input"
}

velmor_stop_session() {
    if [ -n "$VELMOR_HOLDER_PID" ]; then
        # Its input ends, and so does it.
        exec 9>&-
        kill "$VELMOR_HOLDER_PID" 2>/dev/null || true
        wait "$VELMOR_HOLDER_PID" 2>/dev/null || true
        rm -rf "$VELMOR_HOLDER_DIR"
        VELMOR_HOLDER_PID=
    fi
    if [ -n "$VELMOR_WINESERVER_PID" ]; then
        wineserver -k 2>/dev/null || true
        wait "$VELMOR_WINESERVER_PID" 2>/dev/null || true
        VELMOR_WINESERVER_PID=
    fi
    if [ -n "$VELMOR_XVFB_PID" ]; then
        kill "$VELMOR_XVFB_PID" 2>/dev/null || true
        wait "$VELMOR_XVFB_PID" 2>/dev/null || true
        VELMOR_XVFB_PID=
    fi
}

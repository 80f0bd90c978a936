#!/bin/sh
# Sets up what is missing, builds both architectures, lays out dist/ and runs
# the whole test suite under Wine. Usage: scripts/test.sh [ctest arguments]
# VELMOR_BIG=1 adds the slow tests of the zip format's boundaries.
set -eu
VELMOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$VELMOR_ROOT"

if [ "$(id -u)" = 0 ]; then
    scripts/setup.sh
fi
presets=${VELMOR_PRESETS:-"mingw-i686 mingw-x86_64"}
VELMOR_PRESETS=$presets scripts/build.sh

. scripts/wine-session.sh
# A display of our own: one inherited from the caller may not answer.
VELMOR_OWN_DISPLAY=1
trap velmor_stop_session EXIT
# Interrupted, the script ends: what it started is stopped on the way out.
trap 'exit 130' INT TERM
velmor_start_session
jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in $presets; do
    echo "== tests of $preset"
    ctest --preset "$preset" -j "$jobs" -LE big "$@" || status=1
done
# The zip format's boundaries (gigabytes, minutes): VELMOR_BIG=1 runs them
# after the main suite.
if [ "${VELMOR_BIG:-0}" = 1 ]; then
    for preset in $presets; do
        echo "== format boundaries of $preset"
        ctest --preset "$preset" -L big "$@" || status=1
    done
fi
exit $status

#!/bin/sh
# Sets up what is missing, builds both architectures, lays out dist/ and runs
# the whole test suite under Wine. Usage: scripts/test.sh [ctest arguments]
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
trap velmor_stop_session EXIT INT TERM
velmor_start_session
jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in $presets; do
    echo "== tests of $preset"
    ctest --preset "$preset" -j "$jobs" "$@" || status=1
done
exit $status

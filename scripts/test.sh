#!/bin/sh
# Sets up what is missing, builds, installs dist/ and runs the whole test
# suite under Wine. Usage: scripts/test.sh [ctest arguments]
set -eu
VELMOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$VELMOR_ROOT"

if [ "$(id -u)" = 0 ]; then
    scripts/setup.sh
fi
. scripts/wine-session.sh

jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in mingw-i686; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    cmake --install "build/${preset#mingw-}" >/dev/null
done

trap velmor_stop_session EXIT INT TERM
velmor_start_session
for preset in mingw-i686; do
    ctest --preset "$preset" -j "$jobs" "$@" || status=1
done
exit $status

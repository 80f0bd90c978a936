#!/bin/sh
# Builds every preset and lays out dist/<arch>/. Sourced settings: none.
set -eu
VELMOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$VELMOR_ROOT"
jobs=$(nproc 2>/dev/null || echo 2)
for preset in ${VELMOR_PRESETS:-mingw-i686}; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    cmake --install "build/${preset#mingw-}" >/dev/null
done

#!/bin/sh
# Installs the build into an empty folder, configures and builds a small C++
# host against that folder alone with find_package(VELMOR CONFIG), and runs it
# under Wine. Arguments: BUILD_DIR TOOLCHAIN_FILE WINE
set -eu
build=$1
toolchain=$2
wine=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/dist" >/dev/null
for needed in lib/cmake/VELMOR/VELMORConfig.cmake lib/cmake/VELMOR/VELMORConfigVersion.cmake; do
    [ -f "$work/dist/$needed" ] || { echo "package: $needed missing" >&2; exit 1; }
done
cmake -S "$here/host" -B "$work/host" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/dist" -DCMAKE_FIND_ROOT_PATH="$work/dist" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/host" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
printf 'some text to keep\n' >"$work/host/note.txt"
cd "$work/host"
output=$("$wine" package_host.exe note.txt packed.zip | tr -d '\r')
echo "$output"
[ "$output" = "records 1, zip 1" ] || { echo "package: unexpected output" >&2; exit 1; }
python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; assert [i.file_size for i in z.infolist()] == [18]' packed.zip

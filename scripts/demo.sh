#!/bin/sh
# Shows VELMOR doing its main job on the bundled samples: sets up what is
# missing, builds, then runs velmor.exe under Wine.
set -eu
VELMOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$VELMOR_ROOT"
if [ "$(id -u)" = 0 ]; then scripts/setup.sh; fi
VELMOR_PRESETS=mingw-i686 scripts/build.sh >/dev/null
. scripts/wine-session.sh
work=$(mktemp -d)
finish() {
    velmor_stop_session
    rm -rf "$work"
}
trap finish EXIT
# Interrupted, the script ends: what it started is stopped on the way out.
trap 'exit 130' INT TERM
velmor_start_session

cp -r samples "$work/"
touch -d "2004-03-14 02:41:18" "$work/samples/logs/batch-2004-03-14.log"
touch -d "2004-03-15 14:07:36" "$work/samples/logs/server-2004-03-15.log"
touch -d "2004-03-16 17:30:00" "$work/samples/logs/server-2004-03-16.log"
cd "$work"

velmor() {
    printf '$ velmor %s\n' "$*"
    wine "$VELMOR_ROOT/dist/i686/velmor.exe" "$@" | tr -d '\r'
    echo
}
velmor list 'samples\logs\*.log' --newest-first
velmor zip logs.zip 'samples\logs\*.log' --newest-first --quiet
printf '$ unzip -l logs.zip\n'
unzip -l logs.zip
echo
velmor xpath 'samples\catalog.xml' "/catalog/book[@id='b2']/title"
velmor xpath 'samples\catalog.xml' 'price' --node "//book[title='Third Time Lucky']"
velmor xpath 'samples\catalog.xml' 'count(//book)'
velmor mkdirs 'archive\2004\03\16'
printf '$ find archive -type d\n'
find archive -type d | sort

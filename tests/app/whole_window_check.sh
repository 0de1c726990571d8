#!/bin/sh
# The whole program as a person uses it, on a virtual display: the demo walks from the
# camera list to a camera's View page (live picture, full screen) and through the tabs,
# keeping a screenshot of each step in the given folder.
set -eu
binary="$1"
shots="$2"
rm -rf "$shots"
mkdir -p "$shots"
private=$(mktemp -d /tmp/solvikar-window-XXXXXX)
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"
export XDG_RUNTIME_DIR="$private"
export APPDATA="$private/appdata"
export SOLVIKAR_LOG="$shots/diagnostic.log"
export LANGUAGE=en
xvfb-run -a -s "-screen 0 1024x768x24" "$binary" --demo --tour "$shots"
for step in 01-searching 02-camera-list 03-joining 04-view 04b-view-full-screen 05-album 06-setup; do
  [ -s "$shots/$step.png" ] || { echo "missing screenshot $step"; exit 1; }
done
echo "screenshots in $shots"

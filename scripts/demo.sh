#!/bin/sh
# The main job on a fresh machine: install, build, and run the desktop program against
# four simulated cameras and a simulated Wi-Fi adapter (loopback only). With a display
# the window opens for you to use; without one it runs on a virtual display, walks
# through the program by itself and keeps a screenshot of each step.
# Usage: scripts/demo.sh [folder for the screenshots]
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh default >/dev/null
program=./build/app/solvikar-sync

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" --demo
fi

shots="$(realpath -m "${1:-demo-screenshots}")"
rm -rf "$shots"
mkdir -p "$shots"
echo "No display: running the demo on a virtual one; screenshots go to $shots"
private=$(mktemp -d /tmp/solvikar-demo-XXXXXX)
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"
XDG_RUNTIME_DIR="$private" APPDATA="$private/appdata" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$program" --demo --tour "$shots"
ls -1 "$shots"/*.png

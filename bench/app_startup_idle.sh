#!/bin/sh
# The desktop program's start-up (process start to the first painted window) and the CPU
# it uses while connected and left alone on the View page (the live picture and the status
# polling), against a simulated camera in a separate process, on a virtual display.
# Usage: bench/app_startup_idle.sh [runs] [idle s]
set -eu
cd "$(dirname "$0")/.."
runs="${1:-10}"
idle="${2:-30}"
./scripts/install-deps.sh >/dev/null
./scripts/build.sh default >/dev/null
program=$PWD/build/app/solvikar-sync
camsim=$PWD/build/sim/solvikar-camsim

private=$(mktemp -d /tmp/solvikar-bench-XXXXXX)
chmod 700 "$private"
export XDG_RUNTIME_DIR="$private" APPDATA="$private/appdata" LANGUAGE=en
trap 'kill $simpid 2>/dev/null; rm -rf "$private"' EXIT

# Start-up: every run is a fresh process on a fresh virtual display, the program and a
# minimal Qt window of the same size alternately, so both meet the same machine state.
first_paint() {
  xvfb-run -a -s "-screen 0 1024x768x24" sh -c \
    'start=$(date +%s%3N); "$@" | sed -n "s/first paint at \([0-9]*\) ms, cpu \([0-9]*\) ms/\1 \2/p" |
       { read t c; echo "$((t - start)) $c"; }' \
    sh "$@"
}
ours=""
minimal=""
for i in $(seq "$runs"); do
  ours="$ours
$(first_paint "$program" --startup-probe)"
  rm -f "$private/MutexPcOrvane"
  minimal="$minimal
$(first_paint "$PWD/build/bench/minimal_window")"
done
# column 1: wall-clock ms from the process start to the first paint; column 2: CPU ms used
column() { echo "$1" | sed '/^$/d' | awk -v c="$2" '{print $c}' | sort -n; }
median() { column "$1" "$2" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
summary() {
  column "$1" 1 | awk -v what="$2" -v cpu="$(median "$1" 2)" '{a[NR]=$1} END {
    printf "%s: median %d ms (best %d, worst %d) over %d runs; median CPU %d ms\n", what, a[int((NR+1)/2)], a[1], a[NR], NR, cpu}'
}
summary "$ours" "solvikar-sync, start to first paint"
summary "$minimal" "minimal Qt window, start to first paint"
awk -v a="$(median "$ours" 1)" -v b="$(median "$minimal" 1)" -v c="$(median "$ours" 2)" -v d="$(median "$minimal" 2)" \
  'BEGIN {printf "ratio of the medians: %.2f wall-clock, %.2f CPU (target at most 1.5)\n", a / b, c / d}'

# Idle: the program joins the simulated camera (its own process) and stays on the View page.
"$camsim" --world "$private/world.ini" >"$private/camsim.log" 2>&1 &
simpid=$!
for i in $(seq 50); do [ -s "$private/world.ini" ] && break; sleep 0.1; done
SOLVIKAR_WIFI_SCENARIO="$private/world.ini" xvfb-run -a -s "-screen 0 1024x768x24" \
  "$program" --tour "$private/shots" --tour-idle "$idle" | grep '^idle:'

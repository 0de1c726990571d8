#!/bin/sh
# The desktop program's start-up (process start to the first painted window) and the CPU
# it uses while connected and idle (status polling only), against a simulated camera in
# a separate process, on a virtual display. Usage: bench/app_startup_idle.sh [runs] [idle s]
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

# Start-up: every run is a fresh process on a fresh virtual display.
times=""
for i in $(seq "$runs"); do
  out=$(xvfb-run -a -s "-screen 0 1024x768x24" sh -c \
        'start=$(date +%s%3N); "$0" --startup-probe | sed "s/first paint at \([0-9]*\) ms/\1/" | { read t; echo $((t - start)); }' \
        "$program")
  times="$times $out"
  rm -f "$private/MutexPcOrvane"
done
echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {printf "start to first paint: median %d ms, best %d ms, worst %d ms over %d runs\n", a[int((NR+1)/2)], a[1], a[NR], NR}'

# Idle: the program joins the simulated camera (its own process) and stays on the View page.
"$camsim" --world "$private/world.ini" >"$private/camsim.log" 2>&1 &
simpid=$!
for i in $(seq 50); do [ -s "$private/world.ini" ] && break; sleep 0.1; done
SOLVIKAR_WIFI_SCENARIO="$private/world.ini" xvfb-run -a -s "-screen 0 1024x768x24" \
  "$program" --tour "$private/shots" --tour-idle "$idle" | grep '^idle:'

#!/bin/sh
# What the simulator's live streams cost: start-up time of a 600-file card, and the CPU
# time of four cameras each played by ffmpeg for N seconds (default 10). Loopback only:
# run it inside a private network namespace, e.g.
#   unshare -n -- sh -c 'ip link set lo up && bench/sim_live_cost.sh build'
set -eu
build="${1:-build}"
seconds="${2:-10}"
sim="$build/sim/solvikar-camsim"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

start=$(date +%s%N)
"$sim" --camera QRN-BIG1,127.0.0.9:8080 --files 300 --rtsp-port 8554 --no-control >"$out/big.txt" 2>&1 &
pid=$!
while ! grep -q "^camera 1:" "$out/big.txt" 2>/dev/null; do sleep 0.01; done
end=$(date +%s%N)
echo "start-up with 300 videos + 300 photos: $(( (end - start) / 1000000 )) ms"
kill "$pid"
wait "$pid" || true

"$sim" --rtsp-port 8554 --no-control >"$out/demo.txt" 2>&1 &
pid=$!
while [ "$(grep -c '^camera' "$out/demo.txt" 2>/dev/null)" -lt 4 ]; do sleep 0.05; done
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
players=""
for n in 1 2 3 4; do
    ffmpeg -nostdin -v error -rtsp_transport udp -i "rtsp://127.0.0.$n:8554/live" -t "$seconds" -f null - &
    players="$players $!"
done
for player in $players; do wait "$player"; done
after=$(ticks)
hz=$(getconf CLK_TCK)
echo "4 cameras streaming ${seconds} s: $(( (after - before) * 1000 / hz )) ms CPU ($(( (after - before) * 100 / hz / seconds ))% of one core)"
kill "$pid"
wait "$pid" || true

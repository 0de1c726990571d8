#!/bin/bash
# The CPU time of `solvikar live --seconds N` (our receiver, decoder and colour conversion)
# against ffmpeg decoding and converting the same simulated camera's stream to BGR24 with
# bicubic filtering on one thread, each for N seconds (default 30), one after the other.
# Video only on both sides (our command does not decode the sound).
# Loopback only: run it inside a private network namespace, e.g.
#   unshare -n -- sh -c 'ip link set lo up && bench/live_cpu.sh build 30'
set -eu
build="${1:-build}"
seconds="${2:-30}"
stream="${3:-RTP_H264_WQVGA}"
sim="$build/sim/solvikar-camsim"
cli="$build/tools/cli/solvikar"
out=$(mktemp -d)
trap 'kill $simpid 2>/dev/null || true; rm -rf "$out"' EXIT
export XDG_RUNTIME_DIR="$out" APPDATA="$out/appdata"

"$sim" --camera QRN-CPU21,127.0.0.21:8080 --rtsp-port 8554 --no-control >"$out/sim.txt" 2>&1 &
simpid=$!
for i in $(seq 200); do grep -q "^camera 1:" "$out/sim.txt" 2>/dev/null && break; sleep 0.05; done
session=$("$cli" --camera 127.0.0.21:8080 login | sed -n 's/^session=//p')
if [ "$stream" != RTP_H264_WQVGA ]; then
  "$cli" --camera 127.0.0.21:8080 --session "$session" do STREAM_CHANGE "<STREAM>$stream</STREAM>" >/dev/null
fi

# User plus system seconds of one command and its children.
cpu() {
  local TIMEFORMAT='%U %S'
  { time "$@" >"$out/cmd.txt" 2>&1; } 2>"$out/time.txt"
  awk '{printf "%.2f", $1 + $2}' "$out/time.txt"
}

ours=$(cpu "$cli" --camera 127.0.0.21:8080 --rtsp-port 8554 --session "$session" live --seconds "$seconds")
decoded=$(sed -n 's/^decoded=//p' "$out/cmd.txt")
theirs=$(cpu ffmpeg -nostdin -v error -threads 1 -rtsp_transport udp -i rtsp://127.0.0.21:8554/live -t "$seconds" \
  -map 0:v:0 -vf scale=flags=bicubic,format=bgr24 -f null -)
echo "$stream, $seconds s each"
echo "solvikar live:  ${ours} s CPU (${decoded:-?} pictures decoded)"
echo "ffmpeg:         ${theirs} s CPU"
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "ours / ffmpeg: %.2f (target at most 1.1)\n", a / b}'

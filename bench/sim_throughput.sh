#!/bin/sh
# Download throughput of the camera simulator against nginx serving the same file, both
# fetched by curl on loopback. The simulator must not be the bottleneck: the script
# fails when it reaches less than 0.8 of nginx's speed.
# Usage: bench/sim_throughput.sh [size_mib] (default 1024)
set -eu
cd "$(dirname "$0")/.."
. bench/nginx.sh
size_mib="${1:-1024}"
./scripts/install-deps.sh $(sed 's/#.*//' scripts/deps-bench/sim.txt)
cmake --preset default >/dev/null
ninja -C build -j2 solvikar-camsim >/dev/null
sim=build/sim/solvikar-camsim

work=$(mktemp -d /tmp/solvikar-simbench-XXXXXX)
cleanup() {
  stop_nginx "$work"
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www/DCIM/100MEDIA" "$work/logs" "$work/out" "$work/card"
chmod 755 "$work" "$work/www" "$work/www/DCIM" "$work/www/DCIM/100MEDIA"  # nginx workers read it
nginx_port=18471
sim_port=18472
big="$work/www/DCIM/100MEDIA/BIG.MP4"
dd if=/dev/urandom of="$big" bs=1M count="$size_mib" status=none
chmod 644 "$big"

start_nginx "$work" "$nginx_port"

"$sim" --camera "QRN-BNCH,127.0.0.1:$sim_port,videos=0,photos=0,import=$big" --no-control \
  --network "Bench:open" --card "$work/card" >"$work/sim.log" 2>&1 &
sim_pid=$!
for i in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$sim_port/CGI/Finder" && break
  sleep 0.1
done
key=$(curl -s -D - -o /dev/null -X POST --data 'password=' \
  "http://127.0.0.1:$sim_port/CGI/CameraLogin?Device=Computer&Stream=RTP_H264_WQVGA" |
  sed -n 's/^Set-Cookie: Session=\([A-Z0-9]*\).*/\1/p')
[ -n "$key" ] || { echo "sim_throughput: no session from the simulator" >&2; exit 1; }

best() {  # best URL [COOKIE]: the best of three curl speeds in MiB/s
  b=0
  for i in 1 2 3; do
    rm -f "$work/out/f"
    if [ -n "${2:-}" ]; then
      s=$(curl -s -H "Cookie: $2" -o "$work/out/f" -w '%{speed_download} %{size_download}' "$1")
    else
      s=$(curl -s -o "$work/out/f" -w '%{speed_download} %{size_download}' "$1")
    fi
    got=$(echo "$s" | cut -d' ' -f2)
    [ "$got" = "$((size_mib * 1048576))" ] || { echo "sim_throughput: short download from $1 ($got bytes)" >&2; exit 1; }
    b=$(echo "$s $b" | awk '{c=$1/1048576; print (c>$3)?c:$3}')
  done
  echo "$b"
}
nginx_mibs=$(best "http://127.0.0.1:$nginx_port/DCIM/100MEDIA/BIG.MP4")
sim_mibs=$(best "http://127.0.0.1:$sim_port/DCIM/100MEDIA/BIG.MP4" "$key")
ratio=$(echo "$sim_mibs $nginx_mibs" | awk '{printf "%.2f", $1/$2}')
printf 'file %d MiB: nginx %.0f MiB/s, simulator %.0f MiB/s, ratio %s (needs >= 0.8)\n' \
  "$size_mib" "$nginx_mibs" "$sim_mibs" "$ratio"
echo "$ratio" | awk '{exit ($1 >= 0.8) ? 0 : 1}'

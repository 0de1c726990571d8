#!/bin/sh
# Our download engine against `curl -o` on the same file from the same loopback nginx.
# Prints both throughputs, their ratio and our peak memory for two file sizes (the peak
# must not grow with the file). Usage: bench/download_vs_curl.sh [size_mib] (default 1024)
set -eu
cd "$(dirname "$0")/.."
. bench/nginx.sh
size_mib="${1:-1024}"
./scripts/install-deps.sh $(sed 's/#.*//' scripts/deps-bench/*.txt)
./scripts/build.sh default >/dev/null
bin=build/bench/bench_download

work=$(mktemp -d /tmp/solvikar-bench-XXXXXX)
trap 'stop_nginx "$work"; rm -rf "$work"' EXIT
mkdir -p "$work/www/DCIM" "$work/logs" "$work/out"
chmod 755 "$work" "$work/www" "$work/www/DCIM"  # nginx's workers read the file
port=18461
start_nginx "$work" "$port"

run() {  # run SIZE_MIB: prints "curl_mibs ours_mibs peak_kib"
  dd if=/dev/urandom of="$work/www/DCIM/BIG.MP4" bs=1M count="$1" status=none
  chmod 644 "$work/www/DCIM/BIG.MP4"
  best_curl=0; best_ours=0; peak=0
  for i in 1 2 3; do
    rm -f "$work/out/"*
    c=$(curl -s -o "$work/out/curl.bin" -w '%{speed_download}' "http://127.0.0.1:$port/DCIM/BIG.MP4")
    rm -f "$work/out/"*
    line=$("$bin" "127.0.0.1:$port" /DCIM/BIG.MP4 "$work/out")
    o=$(echo "$line" | sed 's/.*mib_per_s=\([0-9.]*\).*/\1/')
    p=$(echo "$line" | sed 's/.*peak_rss_kib=\([0-9]*\).*/\1/')
    best_curl=$(echo "$c $best_curl" | awk '{c=$1/1048576; print (c>$2)?c:$2}')
    best_ours=$(echo "$o $best_ours" | awk '{print ($1>$2)?$1:$2}')
    peak=$(echo "$p $peak" | awk '{print ($1>$2)?$1:$2}')
  done
  echo "$best_curl $best_ours $peak"
}

set -- $(run "$size_mib")
big_curl=$1; big_ours=$2; big_peak=$3
set -- $(run 64)
small_peak=$3
printf 'file %s MiB: curl %.1f MiB/s, ours %.1f MiB/s, ratio %.2f (target >= 0.9)\n' \
  "$size_mib" "$big_curl" "$big_ours" "$(echo "$big_ours $big_curl" | awk '{print $1/$2}')"
printf 'our peak memory: %s KiB with %s MiB, %s KiB with 64 MiB\n' "$big_peak" "$size_mib" "$small_peak"

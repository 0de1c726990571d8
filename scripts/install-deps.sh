#!/bin/sh
# Installs what the build and the tests need on a fresh Debian 12 machine: every
# package named in scripts/deps/*.txt (one list per subsystem), plus any given here.
# Idempotent: with every package present it changes nothing and downloads nothing,
# otherwise it runs apt-get update once and installs what is missing.
# Usage: scripts/install-deps.sh [extra package ...]
set -eu
cd "$(dirname "$0")"

packages=$(cat deps/*.txt | sed 's/#.*//' | tr -s ' \t' '\n\n' | sed '/^$/d' | sort -u)
missing=""
for p in $packages "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "install-deps: installing$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing

#!/bin/sh
# The whole test suite on a fresh machine: install, build, then run every test inside a
# private network namespace, so nothing can reach any address but loopback.
# Usage: scripts/test.sh [preset]   (default, asan or tsan)
set -eu
cd "$(dirname "$0")/.."
preset="${1:-default}"
./scripts/install-deps.sh
./scripts/build.sh "$preset"
if [ "$(id -u)" -eq 0 ]; then ns="unshare -n"; else ns="unshare -rn"; fi
exec $ns -- sh -c "ip link set lo up && ctest --preset '$preset' --output-on-failure"

#!/usr/bin/env bash
# Builds the game and starts it.
#   ./run.sh                 build the sample data set and play on it
#   ./run.sh DATA_DIR [ARGS] play on a game data directory, passing ARGS
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
source tools/deps.sh
br2_need_packages "${BR2_BUILD_PACKAGES[@]}"

cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBR2_TESTS=OFF -DBR2_BENCH=OFF >/dev/null
cmake --build build/run -j"$(nproc)"

if [ $# -ge 1 ] && [ -d "$1" ]; then
  data=$(cd "$1" && pwd); shift
else
  data=$top/build/sample
  if [ -x build/run/br2kit ]; then
    build/run/br2kit sample "$data"
  fi
  mkdir -p "$data"
fi
cd "$data"
exec "$top/build/run/br2" "$@"

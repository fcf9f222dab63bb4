#!/usr/bin/env bash
# Builds Talvora (installing what is missing) and starts it; the program itself
# readies the Talvora folder ($TALVORA_HOME, else ~/Talvora) for the embedded
# Firebird database at its first start.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
if [ ! -x "$build_dir/app/talvora" ]; then
  echo "Building Talvora for the first time: this takes several minutes (progress below)."
else
  echo "Building what changed since the last run..."
fi
cmake -S . -B "$build_dir" -G Ninja -DTALVORA_TESTS=OFF -DTALVORA_BENCH=OFF
# Ninja rewrites one status line on a terminal; its [done/total] count is the progress.
NINJA_STATUS="[%f/%t %p] " cmake --build "$build_dir" --target talvora

# The program readies the Talvora folder ($TALVORA_HOME, else ~/Talvora) at
# its first start: the settings file of the embedded database, and the states,
# municipalities and report layouts it carries beside it.
exec "$build_dir/app/talvora" "$@"

#!/usr/bin/env bash
# Builds Talvora with its tests and runs every test. Installs what is missing first.
# Environment: BUILD_DIR (default build), TALVORA_SANITIZE=ON for ASan/UBSan,
# CTEST_PARALLEL (default: twice the number of cores up to 8, the number of
# cores beyond that: most tests wait on servers, printers and time-outs
# rather than compute).
# Prints at its end the seconds each phase took, so every change sees its cost.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_start=$SECONDS
phase=install
timings=()
phase_done() {
  timings+=("$phase $((SECONDS - phase_start)) s,")
  phase=$1
  phase_start=$SECONDS
}
report() {
  local rc=$?
  local last="$phase $((SECONDS - phase_start)) s"
  [ "$rc" -ne 0 ] && last="$last (failed)"
  echo "test.sh: seconds spent: ${timings[*]} $last; total $SECONDS s" >&2
  return $rc
}
trap report EXIT

bash scripts/install-deps.sh
phase_done build

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DTALVORA_TESTS=ON -DTALVORA_BENCH=ON \
  -DTALVORA_SANITIZE="${TALVORA_SANITIZE:-OFF}" \
  -DTALVORA_WERROR="${TALVORA_WERROR:-OFF}"
cmake --build "$build_dir"
phase_done test

cd "$build_dir"
cores=$(nproc)
parallel=$((cores * 2 > 8 ? (cores > 8 ? cores : 8) : cores * 2))
ctest --output-on-failure --no-tests=error -j "${CTEST_PARALLEL:-$parallel}" --timeout 600

#!/usr/bin/env bash
# Builds Talvora with its tests and runs every test. Installs what is missing first.
# Environment: BUILD_DIR (default build), TALVORA_SANITIZE=ON for ASan/UBSan,
# CTEST_PARALLEL (default: number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DTALVORA_TESTS=ON -DTALVORA_BENCH=ON \
  -DTALVORA_SANITIZE="${TALVORA_SANITIZE:-OFF}" \
  -DTALVORA_WERROR="${TALVORA_WERROR:-OFF}"
cmake --build "$build_dir"
cd "$build_dir"
ctest --output-on-failure --no-tests=error -j "${CTEST_PARALLEL:-$(nproc)}" --timeout 600

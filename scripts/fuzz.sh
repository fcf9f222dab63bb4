#!/usr/bin/env bash
# Fuzzes every fuzz target for longer than the tests do: builds the fuzz build
# (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, with the
# libraries under test instrumented too) in its own folder and runs each target
# for the given seconds (default 600), three at a time.
#
#   bash scripts/fuzz.sh [seconds]
#
# Each target keeps its corpus in <build>/corpus/<target>, started from the
# seeds the tests store and grown run after run, its output in
# <build>/logs/<target>.log and any crashing input in <build>/crashes/<target>/.
# The end prints, per target, the executions, their rate, the coverage reached
# and any crash with its input; the exit status is 1 when a target crashed.
# Environment: BUILD_DIR (default build-fuzz), FUZZ_JOBS (targets at a time,
# default 3), FUZZ_TARGETS (names to run, default all), FUZZ_BUILD_JOBS
# (compile jobs, default ninja's own).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
case "$seconds" in '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [seconds]" >&2; exit 2 ;; esac
build_dir=$(realpath -m "${BUILD_DIR:-build-fuzz}")
jobs=${FUZZ_JOBS:-3}

bash scripts/install-deps.sh
# The configure step lists each target in fuzz/<target>.txt (its program, then
# its seeds); made afresh, so a target that left the build leaves no list.
rm -rf "$build_dir/fuzz"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVORA_FUZZ=ON -DTALVORA_TESTS=ON -DTALVORA_BENCH=OFF >/dev/null

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for f in "$build_dir"/fuzz/*.txt; do targets+=("$(basename "$f" .txt)"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets in $build_dir" >&2; exit 1; }

echo "fuzz.sh: building ${#targets[@]} targets in $build_dir"
cmake --build "$build_dir" --target "${targets[@]}" ${FUZZ_BUILD_JOBS:+-j "$FUZZ_BUILD_JOBS"}

fuzz_one() {
  local t=$1
  local list="$build_dir/fuzz/$t.txt"
  local program corpus="$build_dir/corpus/$t" crashes="$build_dir/crashes/$t" log="$build_dir/logs/$t.log"
  program=$(head -n 1 "$list")
  mkdir -p "$corpus" "$crashes" "$build_dir/logs"
  # The stored seeds start the corpus (again each run: a changed seed comes in).
  tail -n +2 "$list" | while IFS= read -r seed; do
    if [ -n "$seed" ]; then cp "$seed" "$corpus/seed-$(basename "$seed")"; fi
  done
  # The tests' time zone; the program's own folder as its working folder, as under CTest.
  # A slow input is reported after 60 s, far beyond any input's normal time.
  (cd "$(dirname "$program")" &&
    TZ=America/Sao_Paulo "$program" -max_total_time="$seconds" -print_final_stats=1 -timeout=60 \
      -artifact_prefix="$crashes/" "$corpus") >"$log" 2>&1
}

summary() {
  local t=$1 log="$build_dir/logs/$1.log"
  local execs rate cov ft corpus counters
  if [ ! -f "$log" ]; then echo "$t: did not run"; return; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -n 1 | cut -d' ' -f2)
  ft=$( (grep -o 'ft: [0-9]*' "$log" || true) | tail -n 1 | cut -d' ' -f2)
  corpus=$(find "$build_dir/corpus/$t" -type f 2>/dev/null | wc -l)
  counters=$(sed -n 's/^INFO: Loaded [0-9]* modules *(\([0-9]*\) inline 8-bit counters.*/\1/p' "$log" | head -n 1)
  printf '%-30s %11s execs %7s/s  cov %6s of %7s  ft %7s  corpus %6s\n' "$t" "${execs:-?}" "${rate:-?}" \
    "${cov:-?}" "${counters:-?}" "${ft:-?}" "$corpus"
}

report_crash() {
  local t=$1 log="$build_dir/logs/$1.log"
  echo "---- $t: $(grep -m 1 -E '^==[0-9]+==ERROR|runtime error|ERROR: libFuzzer|^ERROR' "$log" || echo 'ended early')"
  (grep -E '^SUMMARY:|^    #[0-9]+ ' "$log" || true) | head -n 16
  local input
  input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
  if [ -n "$input" ] && [ -f "$input" ]; then
    echo "input: $input ($(stat -c %s "$input") bytes; reproduce with: $(head -n 1 "$build_dir/fuzz/$t.txt") $input)"
    head -c 600 "$input" | od -A d -c | head -n 24
  fi
  echo "log: $log"
}

echo "fuzz.sh: ${#targets[@]} targets, $seconds s each, $jobs at a time"
declare -A pid_of=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz.sh: $(date +%H:%M:%S) $t"
  fuzz_one "$t" &
  pid_of[$t]=$!
done

failed=()
for t in "${targets[@]}"; do
  wait "${pid_of[$t]}" || failed+=("$t")
done

echo
echo "fuzz.sh: results ($seconds s per target; cov = edges reached of the instrumented ones, ft = features)"
for t in "${targets[@]}"; do summary "$t"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo
  echo "fuzz.sh: ${#failed[@]} target(s) stopped on a fault: ${failed[*]}"
  for t in "${failed[@]}"; do report_crash "$t"; done
  exit 1
fi
echo "fuzz.sh: no crash, leak or undefined behaviour found"

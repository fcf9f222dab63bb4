#!/usr/bin/env bash
# Runs one shard of a test program for CTest. LeakSanitizer's thread-stopping
# tracer now and then crashes while it scans a thread of the database client or
# of Qt that is starting or ending ("Tracer caught signal 11 ... LeakSanitizer
# has encountered a fatal error"), after every test has passed; on some machines
# it does so run after run. Such a run is repeated, up to three runs in all; if
# the tracer crashes every time, the shard runs once more without the leak
# check, so that the tests still decide, and says so loudly. A test failure or a
# leak report fails at once.
set -u
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT

tracerCaiu() {
  grep -q "LeakSanitizer has encountered a fatal error" "$saida" &&
    ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$saida" &&
    ! grep -q "^\[  FAILED  \]" "$saida"
}

for tentativa in 1 2 3; do
  "$@" >"$saida" 2>&1
  rc=$?
  cat "$saida"
  [ "$rc" -eq 0 ] && exit 0
  tracerCaiu || exit "$rc"
  echo "executar_shard: the leak checker's tracer crashed after the tests passed (run $tentativa of 3)"
done

echo "executar_shard: WARNING: the leak checker could not run on this shard; running its tests once more without it"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0"
exec "$@"

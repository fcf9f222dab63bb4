#!/usr/bin/env bash
# Runs one shard of a test program for CTest. LeakSanitizer's thread-stopping
# tracer now and then crashes on a thread of the database client or of Qt that
# is in the middle of ending ("Tracer caught signal 11 ... LeakSanitizer has
# encountered a fatal error"), after every test has passed: such a run is
# repeated once. Any other failure, and a leak report, fails at once.
set -u
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
for tentativa in 1 2; do
  "$@" >"$saida" 2>&1
  rc=$?
  cat "$saida"
  [ "$rc" -eq 0 ] && exit 0
  if [ "$tentativa" -eq 1 ] && grep -q "LeakSanitizer has encountered a fatal error" "$saida" &&
    ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$saida" && ! grep -q "^\[  FAILED  \]" "$saida"; then
    echo "executar_shard: the leak checker's tracer crashed after the tests passed; running the shard again"
    continue
  fi
  exit "$rc"
done

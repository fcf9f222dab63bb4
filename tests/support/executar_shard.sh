#!/usr/bin/env bash
# Runs one shard of a test program for CTest. LeakSanitizer's thread-stopping
# tracer now and then crashes ("Tracer caught signal 11 ... LeakSanitizer has
# encountered a fatal error") or never comes back, once every test has passed
# and the leak check runs; on some machines it does so run after run. Such a
# run is repeated, up to three runs in all; if the checker fails every time, the
# shard runs once more without the leak check, so that the tests still decide,
# and says so loudly. A test failure or a leak report fails at once.
#
# The output is passed on while the shard runs, so that a shard CTest stops for
# its time shows where it stood. Once the tests' summary is out, the process has
# five minutes to end (the leak check of a large program is slow on a busy
# machine): one that stays is stopped and counted as a checker that hung.
set -u
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
prazoDoFim=${TALVORA_PRAZO_FIM_SHARD:-300}

terminou() { grep -q '^\[==========\] .* ran\.' "$saida"; }
passou() { terminou && grep -q '^\[  PASSED  \]' "$saida" && ! grep -q '^\[  FAILED  \]' "$saida"; }
tracerCaiu() {
  grep -q "LeakSanitizer has encountered a fatal error" "$saida" &&
    ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$saida" && passou
}

# What each thread of a process that will not end is doing, for whoever reads
# the log: the kernel's view always, the threads' stacks when gdb is at hand.
mostrarOndeParou() {
  local t
  for t in /proc/"$1"/task/*; do
    echo "executar_shard: thread ${t##*/} $(cut -d' ' -f3 "$t/stat" 2>/dev/null) $(cat "$t/wchan" 2>/dev/null)"
  done
  if command -v gdb >/dev/null; then
    timeout 60 gdb -p "$1" -batch -ex 'thread apply all bt 12' 2>&1 | grep '^#\|^Thread'
  fi
}

# Runs the shard once; sets rc, and travou=1 when the process had to be stopped
# after its summary.
executar() {
  : >"$saida"
  travou=0
  "$@" >"$saida" 2>&1 &
  local pid=$!
  tail -n +1 -f --pid="$pid" "$saida" &
  local leitor=$!
  local fim=
  while kill -0 "$pid" 2>/dev/null; do
    if [ -z "$fim" ] && terminou; then fim=$((SECONDS + prazoDoFim)); fi
    if [ -n "$fim" ] && [ "$SECONDS" -ge "$fim" ]; then
      mostrarOndeParou "$pid"
      kill -KILL "$pid" 2>/dev/null
      travou=1
      break
    fi
    sleep 0.2
  done
  wait "$pid"
  rc=$?
  wait "$leitor"
  if [ "$travou" -eq 1 ]; then
    echo "executar_shard: the process did not end within ${prazoDoFim} s of its tests' summary and was stopped"
  fi
}

for tentativa in 1 2 3; do
  executar "$@"
  [ "$rc" -eq 0 ] && exit 0
  if [ "$travou" -eq 1 ] && passou; then
    echo "executar_shard: the leak check hung after the tests passed (run $tentativa of 3)"
  elif tracerCaiu; then
    echo "executar_shard: the leak checker's tracer crashed after the tests passed (run $tentativa of 3)"
  else
    exit "$rc"
  fi
done

echo "executar_shard: WARNING: the leak checker could not run on this shard; running its tests once more without it"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0"
executar "$@"
[ "$travou" -eq 1 ] && exit 1
exit "$rc"

#!/usr/bin/env bash
# Starts Talvora on a fresh Talvora folder under a virtual X server at
# 1024x768 and 1366x768, walks the first start (connection error, database
# assistant, new database, login, main window) as a new user would, and saves
# a PNG of each screen in the folder given (default: ./screenshots).
#
# Then the first day (the README's "The first day": rights, station, product,
# cash opening, a sale paid by card and in cash, its NFC-e authorised in
# homologation, the sale list, the closing) runs through the same screens
# inside its test program, against the test authority, on an offscreen screen
# of each size; each step is saved as <size>-dia-<step>.png. So is the
# README's restaurant day (tables, order, payment, closing) from its own test
# program, as <size>-restaurante-<step>.png.
#
#   bash scripts/screenshots.sh [output-folder]
#
# TALVORA_BIN names an already built program to use instead of building one
# with scripts/run.sh's settings; TALVORA_DIA_BIN and TALVORA_RESTAURANTE_BIN
# name the built test programs fiscal_issue_nfe_telas_tests and
# app_telas_tests (else they are built in $TESTS_BUILD_DIR, default
# build-tests).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-screenshots}")
mkdir -p "$out"

if [ -z "${TALVORA_BIN:-}" ]; then
  bash scripts/install-deps.sh
  build_dir=${BUILD_DIR:-build}
  [ -x "$build_dir/app/talvora" ] || echo "Building Talvora for the first time: this takes several minutes."
  cmake -S . -B "$build_dir" -G Ninja -DTALVORA_TESTS=OFF -DTALVORA_BENCH=OFF >/dev/null
  cmake --build "$build_dir" --target talvora
  TALVORA_BIN="$build_dir/app/talvora"
fi
bin=$(realpath "$TALVORA_BIN")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

xvfb_pid="" app_pid="" work=""
parar() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  app_pid="" xvfb_pid=""
}
limpar() {
  parar
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap limpar EXIT

# Waits up to 60 s for a visible window whose title matches; prints its id.
esperar() {
  local id
  for _ in $(seq 1 120); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      sleep 0.5  # let it paint
      echo "$id"
      return 0
    fi
    sleep 0.5
  done
  echo "screenshots: no window \"$1\" appeared" >&2
  return 1
}
# Clicks at a point given relative to a window.
clicar() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
foto() { import -window root "$out/$1"; echo "saved $out/$1"; }

iniciar() { "$bin" >>"$work/talvora.log" 2>&1 & app_pid=$!; }
terminou() {
  for _ in $(seq 1 60); do
    kill -0 "$app_pid" 2>/dev/null || { app_pid=""; return 0; }
    sleep 0.5
  done
  echo "screenshots: the program did not end" >&2
  return 1
}

for tamanho in 1024x768 1366x768; do
  work=$(mktemp -d)
  # An empty Talvora folder: the program readies it itself at its first start.
  export TALVORA_HOME="$work/Talvora"
  # The server takes a display number nobody uses and writes it once it
  # listens; -noreset keeps it as it is while clients (xdpyinfo, xdotool,
  # import) come and go, where it would reset each time the last one left and
  # turn away whoever connected meanwhile. It is ready once it takes a client.
  Xvfb -displayfd 3 -screen 0 "${tamanho}x24" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  disp=""
  for _ in $(seq 1 240); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    disp=$(head -n 1 "$work/display")
    if [ -n "$disp" ] && xdpyinfo -display ":$disp" >/dev/null 2>&1; then break; fi
    disp=""
    sleep 0.25
  done
  if [ -z "$disp" ]; then
    echo "screenshots: Xvfb took no X client within 60 s" >&2
    exit 1
  fi
  export DISPLAY=":$disp"

  # First start: no database yet.
  iniciar
  esperar "Informação" >/dev/null
  foto "$tamanho-1-mensagem.png"
  xdotool key Return
  w=$(esperar "Assistente ExecuteSQL")
  foto "$tamanho-2-assistente.png"
  eval "$(xdotool getwindowgeometry --shell "$w")"
  clicar "$w" $((WIDTH / 2)) $((HEIGHT - 34))  # "Criar banco de dados."
  c=$(esperar "Tela de confirmação")
  foto "$tamanho-3-confirmacao.png"
  clicar "$c" 348 235  # "SIM"
  sleep 2
  foto "$tamanho-4-assistente-trabalhando.png"
  esperar "Informação" >/dev/null  # "Processo concluido com sucesso!"
  foto "$tamanho-5-assistente-concluido.png"
  xdotool key Return
  terminou

  # Second start: the login, then the main window.
  iniciar
  esperar "Acesso - Sistema TalvoraPDV" >/dev/null
  foto "$tamanho-6-login.png"
  xdotool key Return
  xdotool type 947
  xdotool key Return Return
  w=$(esperar "^TalvoraPDV$")
  sleep 1
  foto "$tamanho-7-principal.png"
  clicar "$w" 70 73  # "Cadastros"
  sleep 0.5
  foto "$tamanho-8-principal-cadastros.png"
  eval "$(xdotool getwindowgeometry --shell "$w")"
  clicar "$w" $((WIDTH - 45)) 25  # "Sair"
  c=$(esperar "Tela de confirmação")
  foto "$tamanho-9-sair.png"
  clicar "$c" 348 235  # "SIM"
  terminou
  parar
  rm -rf "$work"
  work=""
done

# The first day, step by step, at each size.
if [ -z "${TALVORA_DIA_BIN:-}" ]; then
  tests_dir=${TESTS_BUILD_DIR:-build-tests}
  cmake -S . -B "$tests_dir" -G Ninja -DTALVORA_TESTS=ON -DTALVORA_BENCH=OFF >/dev/null
  cmake --build "$tests_dir" --target fiscal_issue_nfe_telas_tests app_telas_tests
  TALVORA_DIA_BIN="$tests_dir/tests/fiscal/issue/nfe_telas/fiscal_issue_nfe_telas_tests"
  TALVORA_RESTAURANTE_BIN="${TALVORA_RESTAURANTE_BIN:-$tests_dir/tests/app/telas/app_telas_tests}"
fi
dia_bin=$(realpath "$TALVORA_DIA_BIN")
restaurante_bin=$(realpath "${TALVORA_RESTAURANTE_BIN:-$(dirname "$TALVORA_DIA_BIN")/../../../app/telas/app_telas_tests}")
for tamanho in 1024x768 1366x768; do
  work=$(mktemp -d)
  cat >"$work/tela.json" <<JSON
{ "screens": [ { "name": "tela", "x": 0, "y": 0, "width": ${tamanho%x*}, "height": ${tamanho#*x},
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
  (cd tests/fiscal/issue/nfe_telas &&
    TZ=America/Sao_Paulo TALVORA_CAPTURAS="$out" "$dia_bin" --gtest_filter='PrimeiroDia.*' \
      -platform "offscreen:configfile=$work/tela.json")
  (cd tests/app/telas &&
    TZ=America/Sao_Paulo TALVORA_CAPTURAS="$out" "$restaurante_bin" --gtest_filter='DiaDoRestaurante.*' \
      -platform "offscreen:configfile=$work/tela.json")
  rm -rf "$work"
  work=""
done
ls "$out"/*-dia-*.png "$out"/*-restaurante-*.png

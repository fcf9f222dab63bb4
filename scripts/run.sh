#!/usr/bin/env bash
# Builds Talvora (installing what is missing) and starts it on the embedded
# Firebird database under the Talvora folder ($TALVORA_HOME, else ~/Talvora).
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

home=${TALVORA_HOME:-$HOME/Talvora}
mkdir -p "$home/Dados"
settings="$home/connFirebird.ini"
if [ ! -e "$settings" ] && [ ! -e "$home/connFireBird.ini" ]; then
  # First start: the embedded engine opens the file directly, no server needed.
  cat > "$settings" <<INI
[Tipo]
Encoding=UTF8

[Conexao]
SGBD=Firebird
DriverID=FB
Server=
Database=$home/Dados/Banco.fdb
User_Name=SYSDBA
Password=pondercat
Porta=0

[Monitor]
Impressora=MP-2500
INI
fi
# The first data of a new database read the states and municipalities from
# here: the 27 states and the 5,570 municipalities ship with the program. The
# authority's schemas need no copy: the build puts them beside the program.
mkdir -p "$home/ArquivosImportacoes"
for f in tab_uf.txt tab_municipios.txt; do
  [ -e "$home/ArquivosImportacoes/$f" ] || cp "scripts/first-start/$f" "$home/ArquivosImportacoes/$f"
done
# The report layouts: a shop may adapt its own copies, so only missing ones come.
mkdir -p "$home/Relatorios"
for f in scripts/first-start/Relatorios/*.fr3; do
  [ -e "$home/Relatorios/${f##*/}" ] || cp "$f" "$home/Relatorios/"
done
export TALVORA_HOME="$home"
exec "$build_dir/app/talvora" "$@"

#!/usr/bin/env bash
# Fails when a tracked file reaches outside the project: a clone of the
# project alone must build, run and test. Run by .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."
# A folder beside the project (the shared folder one level up) or the build's own root
# climbed out of (${PROJECT_SOURCE_DIR}/..).
padroes='(^|[^.[:alnum:]_])\.\./+shared([/"'"'"'[:space:]]|$)|\$\{(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}/\.\.([/"[:space:]]|$)'
if achados=$(git grep -nIE "$padroes" -- . ':!scripts/check-self-contained.sh'); then
  echo "check-self-contained: these lines name a folder outside the project:" >&2
  echo "$achados" >&2
  exit 1
fi
echo "check-self-contained: no tracked file names a folder outside the project"

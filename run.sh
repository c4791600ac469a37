#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and starts the program.
set -euo pipefail
# The program starts in the folder run.sh was started in, so that a relative
# ROM path names the file from there.
start="$PWD"
cd "$(dirname "$0")"
root="$PWD"
source tools/setup.sh
halvex_setup
halvex_build build -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_BENCH=OFF -DHALVEX_WERROR=OFF
if [ ! -x build/bin/GlimmerfenRecomp ]; then
  echo "The build finished without build/bin/GlimmerfenRecomp; see the build output above." >&2
  exit 1
fi
cd "$start"
exec "$root/build/bin/GlimmerfenRecomp" "$@"

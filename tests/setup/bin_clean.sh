#!/usr/bin/env bash
# The program's folder holds only what the build made: every entry of
# BIN_DIR must be named in OUTPUTS (one file name a line, the build's
# programs). Run after every other test, so that a test that wrote beside
# the programs (a remembered ROM, settings, saves) is named here.
set -euo pipefail
bin="$1" outputs="$2"
fail=0
for f in "$bin"/* "$bin"/.[!.]*; do
  [ -e "$f" ] || [ -L "$f" ] || continue
  name="${f##*/}"
  if ! grep -qxF -- "$name" "$outputs"; then
    echo "FAIL: $bin/$name was not made by the build (a test wrote beside the programs?)" >&2
    fail=1
  fi
done
[ $fail -eq 0 ] && echo "$bin holds only the build's programs"
exit $fail

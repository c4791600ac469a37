#!/usr/bin/env bash
# run.sh started from another folder with a relative ROM path: the program
# looks for the file in the folder run.sh was started in. A copy of run.sh
# in a checkout of its own, whose setup and build do nothing and whose
# program is a copy of the built one, runs from "home" with
# "Downloads/rom.sfc" (not there): the ROM line names home's file.
set -euo pipefail
run_sh="$1" program="$2"
[ -n "${DISPLAY:-}" ] || { echo "needs a display (run under xvfb-run)"; exit 77; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
checkout="$tmp/checkout" home="$tmp/home"
mkdir -p "$checkout/tools" "$checkout/build/bin" "$home/Downloads"
cp "$run_sh" "$checkout/run.sh"
printf 'halvex_setup() { :; }\nhalvex_build() { :; }\n' >"$checkout/tools/setup.sh"
cp "$program" "$checkout/build/bin/GlimmerfenRecomp"
status=0
(cd "$home" && SDL_AUDIODRIVER=dummy LNG_SCRIPT="wait:2;quit" bash ../checkout/run.sh Downloads/rom.sfc \
  >"$tmp/out.log" 2>"$tmp/err.log") || status=$?
line="$(grep -F '[ROM]' "$tmp/err.log" || true)"
if [ $status -ne 0 ] || ! grep -qF -- "$home/Downloads/rom.sfc" <<<"$line"; then
  cat "$tmp/out.log" "$tmp/err.log" >&2
  echo "FAIL: status $status; the ROM line does not name $home/Downloads/rom.sfc: $line" >&2
  exit 1
fi
echo "run.sh from another folder: $line"

#!/usr/bin/env bash
# The program folder's check on a folder a player's run left its files in:
# the program (a copy, in a temporary folder) runs its launcher once and
# quits, leaving config.ini and its saves folder beside itself. Recorded
# before and checked after, that folder passes untouched; each thing a test
# might do there is caught and named.
set -euo pipefail
check="$1" program="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
bin="$tmp/bin"
mkdir -p "$bin" "$tmp/elsewhere"
cp "$program" "$bin/GlimmerfenRecomp"
echo GlimmerfenRecomp >"$tmp/outputs.txt"

if [ -n "${DISPLAY:-}" ]; then
  (cd "$tmp/elsewhere" && SDL_AUDIODRIVER=dummy LNG_SCRIPT="wait:2;quit" "$bin/GlimmerfenRecomp" --launcher \
    >"$tmp/run.log" 2>&1) || { cat "$tmp/run.log" >&2; echo "FAIL: the program's run failed" >&2; exit 1; }
else
  # Without a display the program stops before writing: its files by hand.
  printf '[General]\nSkipLauncher = 0\n' >"$bin/config.ini"
  mkdir -p "$bin/saves"
fi
for f in config.ini saves; do
  [ -e "$bin/$f" ] || { echo "FAIL: the player's run left no $f beside the program" >&2; exit 1; }
done
printf 'player save' >"$bin/saves/save.srm"
printf '[Player1]\n' >"$bin/keybinds.ini"
cp -a "$bin" "$tmp/player"  # what the player had

fail=0
# case name | what a test does in the folder | a line the check must print
cases=(
  "untouched||holds the build's programs"
  "new file|echo x >\"\$bin/stray.cfg\"|bin/stray.cfg was not made by the build nor there before the tests"
  "player's file changed|echo x >>\"\$bin/config.ini\"|bin/config.ini, there before the tests, was changed"
  "new file in the saves folder|echo x >\"\$bin/saves/other.srm\"|bin/saves/other.srm was not made by the build"
  "player's file gone|rm \"\$bin/keybinds.ini\"|bin/keybinds.ini, there before the tests, is gone"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name action want <<<"$c"
  rm -rf "$bin" && cp -a "$tmp/player" "$bin"
  bash "$check" record "$bin" "$tmp/outputs.txt" "$tmp/before.txt" >/dev/null
  eval "$action"
  status=0
  out="$(bash "$check" check "$bin" "$tmp/outputs.txt" "$tmp/before.txt" 2>&1)" || status=$?
  expect_status=1
  [ "$name" = untouched ] && expect_status=0
  if [ $status -ne $expect_status ] || ! grep -qF -- "$want" <<<"$out"; then
    echo "FAIL: $name: status $status, output: $out" >&2
    fail=1
  fi
done
# The check leaves the player's files as they were.
rm -rf "$bin" && cp -a "$tmp/player" "$bin"
bash "$check" record "$bin" "$tmp/outputs.txt" "$tmp/before.txt" >/dev/null
bash "$check" check "$bin" "$tmp/outputs.txt" "$tmp/before.txt" >/dev/null || fail=1
if ! diff -r "$tmp/player" "$bin" >&2; then
  echo "FAIL: the check changed the player's files" >&2
  fail=1
fi
[ $fail -eq 0 ] && echo "program folder check: ok"
exit $fail

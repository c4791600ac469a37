#!/bin/sh
# Prints one SHA-256 per test ROM over what romrun makes of it: a picture
# every K frames and the whole audio stream. Two builds that print the same
# lines drew the same pictures and played the same sound.
#   tools/romrun_hashes.sh BUILD_DIR [FRAMES [K]]
set -eu
build=${1:?usage: romrun_hashes.sh BUILD_DIR [FRAMES [K]]}
frames=${2:-300}
every=${3:-30}
src=$(cd "$(dirname "$0")/.." && pwd)
romrun="$build/bin/romrun"
[ -x "$romrun" ] || { echo "romrun_hashes: no $romrun (build the romrun target)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for s in "$src"/tests/roms/*.s; do
  name=$(basename "$s" .s)
  rom="$build/roms/$name.sfc"
  [ -f "$rom" ] || continue
  rm -rf "$tmp/out" && mkdir "$tmp/out"
  if "$romrun" "$rom" --frames "$frames" --wav "$tmp/out/audio.wav" \
      --dump-every "$every" "$tmp/out" >/dev/null 2>"$tmp/err"; then
    hash=$(cd "$tmp/out" && ls | LC_ALL=C sort | xargs sha256sum | sha256sum | cut -c1-16)
  else
    hash="failed($(head -c 80 "$tmp/err" | tr '\n' ' '))"
  fi
  printf '%-22s %s\n' "$name" "$hash"
done

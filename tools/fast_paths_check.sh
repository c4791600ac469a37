#!/bin/sh
# Every test ROM of romrun_hashes.sh run with the fast paths on and with
# them off, where each byte of DMA and HDMA goes by its own step, no wait
# loop is skipped or charged in bulk, no run is ended early at a poll and
# the console is brought up after every instruction (no batches). The
# pictures and the sound must be the same: prints the lines that differ
# and fails on any.
#   tools/fast_paths_check.sh BUILD_DIR [FRAMES [K]]
set -eu
build=${1:?usage: fast_paths_check.sh BUILD_DIR [FRAMES [K]]}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shift
"$here/romrun_hashes.sh" "$build" "$@" >"$tmp/fast" &
fast=$!
HALVEX_DMA_BYTE_STEPS=1 HALVEX_NO_VBLANK_FF=1 HALVEX_NO_POLLGATE=1 HALVEX_SYNC_EACH_INSN=1 \
  "$here/romrun_hashes.sh" "$build" "$@" >"$tmp/plain"
wait "$fast"
if [ ! -s "$tmp/fast" ] || grep -q 'failed(' "$tmp/fast" "$tmp/plain"; then
  echo "fast_paths_check: a run failed" >&2
  cat "$tmp/fast" "$tmp/plain" >&2
  exit 1
fi
if ! diff "$tmp/fast" "$tmp/plain" >"$tmp/diff"; then
  echo "fast_paths_check: fast paths on (<) and off (>) differ:" >&2
  cat "$tmp/diff" >&2
  exit 1
fi
echo "fast_paths_check: $(wc -l <"$tmp/fast") programs, the same with the fast paths on and off"

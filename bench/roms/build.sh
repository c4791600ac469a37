#!/bin/sh
# Assembles the picture scenes of bench/roms/ into OUT_DIR, for runs under
# romrun and callgrind (the PPU's share of a frame):
#   bench/roms/build.sh OUT_DIR [BUILD_DIR]
# rotzoom.sfc, rotzoom_frame.sfc (one matrix a frame), wave_hdma.sfc,
# window_multi_hdma.sfc, bg_8bpp.sfc; NAME_nospr.sfc the same without
# sprites on the picture; window_fixed(_nospr).sfc the windows scene adding
# the fixed colour.
set -eu
out=${1:?usage: build.sh OUT_DIR [BUILD_DIR]}
src=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$src/../.." && pwd)
build=${2:-$top/build}
mkdir -p "$out"
asm() {
  name=$1 file=$2; shift 2
  ca65 --cpu 65816 -I "$src" -I "$top/game" "$@" -o "$out/$name.o" "$src/$file.s"
  ld65 -C "$top/tests/roms/lorom.cfg" -o "$out/$name.sfc" "$out/$name.o"
  "$build/bin/snes_checksum" "$out/$name.sfc" 0x7FC0 >/dev/null
  rm -f "$out/$name.o"
}
asm rotzoom rotzoom
asm rotzoom_frame rotzoom -D PER_FRAME=1
asm wave_hdma wave_hdma
asm window_multi_hdma window_multi_hdma
asm bg_8bpp bg_8bpp
asm window_fixed window_multi_hdma -D FIXED_COLOUR=1
asm window_fixed_nospr window_multi_hdma -D FIXED_COLOUR=1 -D NO_SPRITES=1
for n in rotzoom wave_hdma window_multi_hdma bg_8bpp; do asm ${n}_nospr $n -D NO_SPRITES=1; done

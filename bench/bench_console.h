// Boots the console on one of the assembled test ROMs for a benchmark:
// empty dispatch table, a plain game record, a few frames to settle.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "snes/snes.h"

inline bool bench_boot_rom(const char* name, int settle_frames = 30) {
  static const GameInfo game = {"bench", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr,
                                nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};
  static std::vector<uint8_t> rom;
  FILE* f = fopen((std::string(HALVEX_ROM_DIR) + "/" + name + ".sfc").c_str(), "rb");
  if (!f) return false;
  rom.resize(1 << 20);
  rom.resize(fread(rom.data(), 1, rom.size(), f));
  fclose(f);
  RtlRegisterGame(&game);
  if (!SnesInit(rom.data(), int(rom.size()))) return false;
  cpu_select_empty_program();
  GameSessionReset();
  for (int i = 0; i < settle_frames; i++) RtlRunFrame(0);
  return true;
}

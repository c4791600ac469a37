// The game's record for the runtime: what the translated program hands the
// frame-level runtime (its frame function, snapshot hooks, rollback data),
// registered once by RtlRegisterGame (runtime/frame/run_frame.cpp).
#pragma once
#include <cstdint>

struct SaveLoadInfo;

struct GameInfo {
  const char* title;
  void (*after_rom_load)();
  void (*run_one_frame)();
  void (*draw_ppu_frame)();
  const void* reserved0;
  const char* save_prefix;
  void (*snapshot_save)(SaveLoadInfo* sli);
  void (*snapshot_load)(SaveLoadInfo* sli, int version);
  void (*snapshot_post_load)(int version);
  const void* reserved1;
  int32_t tier2_default;
  int32_t min_snapshot_version;
  uint32_t (*rollback_extra_bound)();
  uint32_t (*rollback_extra_save)(uint8_t* buffer, uint32_t capacity);
  // 1 when the game took its extra rollback data, 0 to refuse the rollback
  // (the console is left untouched).
  int (*rollback_extra_load)(const uint8_t* buffer, uint32_t size);
};

extern const GameInfo* g_rtl_game_info;
void RtlRegisterGame(const GameInfo* info);
const char* rtl_game_title();

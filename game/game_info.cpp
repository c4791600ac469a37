#include "game/game_info.h"

#include "game/game_banks.h"
#include "game/idle_loops.h"

const GameInfo kGameInfo = {
    "Glimmerfen",      // title
    nullptr,           // after_rom_load
    GameRunOneFrame,   // run_one_frame
    GameDrawPpuFrame,  // draw_ppu_frame
    nullptr,           // reserved
    "save",            // save_prefix
    nullptr,           // snapshot_save
    nullptr,           // snapshot_load
    nullptr,           // snapshot_post_load
    nullptr,           // reserved
    0,                 // tier2_default
    0,                 // min_snapshot_version
    nullptr,           // rollback_extra_bound
    nullptr,           // rollback_extra_save
    nullptr,           // rollback_extra_load
};

void GameRegister() {
  // The bank registry names every translated bank: reading each bank's rows
  // through it keeps them all linked into the program, each with the static
  // registration of its rows.
  size_t rows = 0;
  for (size_t i = 0; i < kGameBankCount; i++) (void)kGameBanks[i].rows(&rows);
  RtlRegisterGame(&kGameInfo);
  interp_bridge_set_idle_loops(GameIdleLoops());
}

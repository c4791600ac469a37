#include "game/game_info.h"

#include "game/bank00_rows.h"
#include "game/bank01.h"
#include "game/bank04.h"
#include "game/bank02.h"
#include "game/bank03.h"
#include "game/bank05.h"
#include "game/bank06.h"
#include "game/bank07.h"
#include "game/bank13.h"
#include "game/bank17.h"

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
  // Referencing the bank rows keeps their registration linked in.
  size_t rows = 0;
  (void)bank00_rows(&rows);
  (void)bank01_rows(&rows);
  (void)bank04_rows(&rows);
  (void)bank02_rows(&rows);
  (void)bank03_rows(&rows);
  (void)bank05_rows(&rows);
  (void)bank06_rows(&rows);
  (void)bank07_rows(&rows);
  (void)bank13_rows(&rows);
  (void)bank17_rows(&rows);
  RtlRegisterGame(&kGameInfo);
}

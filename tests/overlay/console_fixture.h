// A console booted from one of the test ROMs, for the overlay modules that
// drive the runtime (run-ahead, rewind, the save-state panel).
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "tests/kit/temp_dir.h"

namespace overlay_test {

inline GameInfo make_game(void (*run)(), const char* title) {
  GameInfo g{};
  g.title = title;
  g.run_one_frame = run ? run : GameRunOneFrame;
  g.draw_ppu_frame = GameDrawPpuFrame;
  g.save_prefix = "save";
  return g;
}

class Console : public ::testing::Test {
 protected:
  void boot(const char* rom_name, const GameInfo* game) {
    rom_ = testkit::read_bytes(testkit::test_rom_path(rom_name));
    ASSERT_FALSE(rom_.empty());
    RtlRegisterGame(game);
    ASSERT_NE(SnesInit(rom_.data(), int(rom_.size())), nullptr);
    cpu_select_empty_program();
    GameSessionReset();
    snes_frame_counter = 0;
    fb_.assign(256 * 1024, 0);
  }
  // Appends the S-DSP frames made so far and takes them from the ring.
  void drain(std::vector<int16_t>* audio) {
    Dsp* dsp = g_snes->apu->dsp;
    uint32_t n = dsp_available(dsp);
    for (uint32_t i = 0; i < n; i++) {
      int16_t l, r;
      dsp_peek(dsp, i, &l, &r);
      if (audio) {
        audio->push_back(l);
        audio->push_back(r);
      }
    }
    dsp_advance(dsp, n);
  }
  void frame() {
    PpuBeginDrawing(g_ppu, fb_.data(), 1024, 0);
    RtlRunFrame(0);
    drain(nullptr);
  }
  // The picture as 256x224 pixels of 32 bits.
  const uint32_t* picture() const { return reinterpret_cast<const uint32_t*>(fb_.data()); }
  // The fixture ROM ra_count's frame counter (work RAM $0010).
  static uint16_t counter() { return uint16_t(g_ram[0x10] | g_ram[0x11] << 8); }
  std::vector<uint8_t> rom_, fb_;
};

}  // namespace overlay_test

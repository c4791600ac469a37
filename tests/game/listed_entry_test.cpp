// A body on the interpreted-target list, entered every way a player's game
// enters one, keeps the code that entered it running. The program's bodies
// on our image, with a main line of ours that waits for the NMI and an NMI
// handler that enters the listed body, counts the frame after the call and
// returns: each way in (an interpreted call, a body's call, a body's tail
// jump, a tail through a table, a tail hand-over) must see the handler
// finish on every frame, with no unwind left for the scheduler to throw
// away.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/check/our_image.h"
#include "game/game_info.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "snes/snes.h"

namespace {

constexpr uint16_t kReset = 0x9100, kNmi = 0x9180;  // free bytes of bank 00 in our image
constexpr uint32_t kTrampolines = 0x0F8100;         // free bytes of bank 0F
constexpr uint16_t kCount = 0x0100;                 // the handler's count of finished calls

size_t lorom(uint32_t a) { return ((a >> 16) & 0x3F) * 0x8000u + ((a & 0xFFFF) - 0x8000u); }

void put(std::vector<uint8_t>& img, uint32_t at, const std::vector<uint8_t>& bytes) {
  for (size_t k = 0; k < bytes.size(); k++) img[lorom(at) + k] = bytes[k];
}

struct Way {
  const char* name;
  uint32_t call;    // what the handler calls by JSL
  bool m16;         // the accumulator's width at the call (index 8-bit)
  uint32_t listed;  // the entry on the list
  std::vector<uint8_t> before;  // handler code before the call
};

// Our image with the main line, the handler and the JSR trampolines of ours.
std::vector<uint8_t> fixture(const Way& w) {
  std::vector<uint8_t> img = b00test::our_image();
  if (img.empty()) return img;
  // Reset: native mode, stack at $1FFF, NMI on, wait for it for ever.
  put(img, kReset, {0x78, 0x18, 0xFB, 0xC2, 0x30, 0xA2, 0xFF, 0x1F, 0x9A, 0xE2, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x42,
                    0x58, 0xCB, 0x80, 0xFD});
  // NMI: save the registers, D = 0, DB = 0, X = Y = 0 at the call's widths,
  // the call, then the count (a long word in low work RAM) and RTI.
  std::vector<uint8_t> h = {0xC2, 0x30, 0x48, 0xDA, 0x5A, 0x0B, 0x8B, 0xA9, 0x00, 0x00, 0x5B,
                            0xE2, 0x30, 0xA9, 0x00, 0x48, 0xAB, 0xA2, 0x00, 0xA0, 0x00};
  h.insert(h.end(), w.before.begin(), w.before.end());
  if (w.m16) h.insert(h.end(), {0xC2, 0x20});
  h.insert(h.end(), {0x22, uint8_t(w.call), uint8_t(w.call >> 8), uint8_t(w.call >> 16)});
  h.insert(h.end(), {0xC2, 0x30, 0xAF, uint8_t(kCount), uint8_t(kCount >> 8), 0x00, 0x1A, 0x8F, uint8_t(kCount),
                     uint8_t(kCount >> 8), 0x00, 0xAB, 0x2B, 0x7A, 0xFA, 0x68, 0x40});
  put(img, kNmi, h);
  // $0F:8100 JSR $A9BD / RTL; $0F:8104 JSR $BFCD / RTL.
  put(img, kTrampolines, {0x20, 0xBD, 0xA9, 0x6B, 0x20, 0xCD, 0xBF, 0x6B});
  put(img, 0x00FFEA, {uint8_t(kNmi), uint8_t(kNmi >> 8)});
  put(img, 0x00FFFC, {uint8_t(kReset), uint8_t(kReset >> 8)});
  return img;
}

TEST(ListedEntry, EveryWayIntoAListedBodyKeepsTheCallersCodeRunning) {
  const std::vector<Way> ways = {
      {"interpreted call", 0x03B24B, true, 0x03B24B, {}},
      {"body call", 0x02B2BB, true, 0x02AE7D, {}},
      {"body tail (M0X1)", 0x03B24B, true, 0x03B25B, {}},
      {"body tail (M1X1)", 0x0F9BAB, false, 0x03A31E, {}},
      {"table tail", kTrampolines, false, 0x0FA9DC, {}},
      // $0F90 bit 0 set: the body's test passes and its rest is handed over.
      {"tail hand-over", kTrampolines + 4, false, 0x0FBFD2, {0xA9, 0x01, 0x8D, 0x90, 0x0F}},
  };
  constexpr int kFrames = 12;
  for (const Way& w : ways) {
    for (bool listed : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (listed ? ", listed" : ", not listed"));
      std::vector<uint8_t> img = fixture(w);
      ASSERT_FALSE(img.empty());
      GameRegister();
      ASSERT_NE(SnesInit(img.data(), int(img.size())), nullptr);
      cpu_select_program(nullptr, 0, nullptr, 0);  // the program's own rows
      interp_bridge_set_interp_targets(&w.listed, listed ? 1 : 0);
      GameSessionReset();
      snes_frame_counter = 0;
      testing::internal::CaptureStderr();
      for (int f = 0; f < kFrames; f++) RtlRunFrame(0);
      const std::string err = testing::internal::GetCapturedStderr();
      interp_bridge_set_interp_targets(nullptr, 0);
      const unsigned count = g_ram[kCount] | (g_ram[kCount + 1] << 8);
      // The first frame's NMI comes at its end; every later frame has one.
      EXPECT_GE(count, unsigned(kFrames - 1)) << err;
      EXPECT_LE(count, unsigned(kFrames));
      EXPECT_EQ(err.find("stale"), std::string::npos) << err;
    }
  }
  cpu_select_empty_program();
}

}  // namespace

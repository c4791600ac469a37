// The lower share of bank 03: what the defeat exemption test and the contact
// services must do, on the share's synthetic image (our own code at each
// routine's address, stand-ins for what they call elsewhere).
#include <gtest/gtest.h>

#include <string>

#include "game/bank03.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;
using b00test::w16;

uint8_t rd8(uint16_t a) { return cpu_read8(&g_cpu, 0, a); }

// A sprite routine entered by JSL as the game runs it: D = $7960, DB = $03.
StartState sprite_call(uint8_t p, uint16_t x) {
  StartState s;
  s.p = p;
  s.kind = 3;
  s.dp = 0x7960;
  s.db = 0x03;
  s.caller = 0x03F000;
  s.x = x;
  return s;
}

class Bank03Share1 : public HarnessSuite<Bank03Share1> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank03_rows(&n);
    ASSERT_TRUE(h().Load("bank03_share1", rows, n));
    h().SetBounds(1000, 2000000);
  }
  static b00test::Outcome Run(RecompBody body, uint8_t p, uint16_t x,
                              std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mem) {
    StartState s = sprite_call(p, x);
    s.mem = std::move(mem);
    return h().RunNative(body, s);
  }
};

// Many more seeded states than the row harness runs, for this unit's bodies.
TEST_F(Bank03Share1, BodiesMatchTheInterpreterFromManyStates) {
  size_t n = 0;
  const BodyInfo* bodies = bank03_bodies(&n);
  for (size_t i = 0; i < n; i++) {
    const BodyInfo& b = bodies[i];
    const auto it = b00test::fixtures().find(b.label);
    ASSERT_NE(it, b00test::fixtures().end()) << b.label;
    if (std::string(it->second.image) != "bank03_share1") continue;
    const b00test::Options opt = b00test::options_for(b);
    for (unsigned seed = 0; seed < 32; seed++)
      EXPECT_TRUE(h().Compare(b.body, b.pc, b00test::start_for(b, it->second, seed), opt)) << b.name << " " << seed;
  }
}

// Exempt IDs return at once with the carry set and X from dp $12; any other
// ID goes on into the defeat routine, which returns to the test's caller.
TEST_F(Bank03Share1, DefeatExemption) {
  struct Case {
    uint16_t id;
    bool exempt;
  } cases[] = {{0x001E, true}, {0x0133, true}, {0x012A, true}, {0x009B, true},  {0x0074, true},
               {0x0156, true}, {0x0155, false}, {0x0000, false}, {0x011E, false}};
  for (RecompBody body : {CODE_03B24B_M1X1, CODE_03B24B_M0X1})
    for (const Case& c : cases) {
      auto out = Run(body, body == CODE_03B24B_M1X1 ? 0x31 : 0x11, 0x14,
                     {{0x007360 + 0x14, w16(c.id)}, {0x007972, {0x2C}}, {0x000F68, {0xEE}}});
      ASSERT_TRUE(out.finished);
      EXPECT_EQ(out.cpu.s, 0x01F0) << "back at the caller";
      EXPECT_EQ(out.cpu.x, c.exempt ? 0x2C : 0x14) << std::hex << c.id;
      EXPECT_EQ(out.cpu.p & 1, c.exempt ? 1 : 0) << std::hex << c.id;
      EXPECT_EQ(rd8(0x0F68), c.exempt ? 0xEE : 0x14) << "the defeat routine ran for " << std::hex << c.id;
    }
}

// The contact dispatch: nothing below a type of $80; otherwise the table
// word at $03:B141 + X read as the ROM holds it (an odd index takes the
// bytes there); from index 8 on the interpreter makes the call through the
// bytes after the table as the console does: index 8 reads $01A9 from the
// first handler's code, where a routine of ours notes the call.
TEST_F(Bank03Share1, ContactDispatchThroughTheRomTable) {
  struct Case {
    uint8_t type, index, called;
  } cases[] = {{0x7F, 2, 0x00}, {0x00, 0, 0x00}, {0x80, 0, 0x01}, {0x80, 2, 0x01},
               {0xFF, 4, 0x02}, {0x90, 6, 0x03}, {0x80, 8, 0x04}};
  for (const Case& c : cases) {
    auto out = Run(CODE_03B133_M1X1, 0x30, 0x08,
                   {{0x007D36 + 0x08, {c.type}}, {0x000F62, {c.index}}, {0x000F64, {0x00}},
                    {0x0001A9, {0xA9, 0x04, 0x8D, 0x64, 0x0F, 0x60}}});
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(rd8(0x0F64), c.called) << int(c.type) << " " << int(c.index);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    if (c.type < 0x80) {
      EXPECT_EQ(out.cpu.y, c.type);
      EXPECT_EQ(out.cpu.x, 0x08);
    } else {
      EXPECT_EQ(out.cpu.x, c.index) << "X left as the table index";
    }
  }
  // An odd index: the word made of the high byte of entry 1 and the low byte
  // of entry 2 ($8BB1 here, a routine-less address the interpreter runs).
  EXPECT_EQ(cpu_read8(&g_cpu, 0x03, 0xB144), 0xB1);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x03, 0xB145), 0x8B);
}

// Every ambient entry and sprite slot freed, last to first; word 1 of
// family 0 and the other families untouched; 8-bit widths on return.
TEST_F(Bank03Share1, ClearAllSprites) {
  std::vector<uint8_t> fill(10 * 0xA0);
  for (size_t i = 0; i < fill.size(); i++) fill[i] = uint8_t(0x5A + 3 * i);
  for (RecompBody body : {clear_all_sprites_M1X1, clear_all_sprites_M0X1}) {
    auto out = Run(body, body == clear_all_sprites_M1X1 ? 0x30 : 0x10, 0x24, {{0x006EC0, fill}});
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.cpu.p & 0x30, 0x30);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    for (uint16_t a = 0x6EC0; a < 0x6EC0 + fill.size(); a++) {
      const uint16_t off = a - 0x6EC0;
      uint8_t want = fill[off];
      if (off < 0xA0 && off % 4 < 2) want = 0;                                  // state words
      if (a >= 0x7462 && a < 0x7462 + 0xA0 && (a - 0x7462) % 4 < 2) want = (a - 0x7462) % 4 ? 0x00 : 0xFF;
      ASSERT_EQ(rd8(a), want) << std::hex << a;
    }
  }
}

TEST_F(Bank03Share1, ClearsThePlayerByteBeforeItsSubroutine) {
  auto out = Run(CODE_03B20B_M1X1, 0x30, 0, {{0x0060D4, {0x5A}}, {0x000F66, {0x04}}});
  ASSERT_TRUE(out.finished);
  EXPECT_EQ(rd8(0x60D4), 0);
  EXPECT_EQ(rd8(0x0F66), 5);
  EXPECT_EQ(out.cpu.s, 0x01F0);
}

// The hit effect under the cooldown: sound, ambient sprite $01BE, its
// position (halves keep the sign, sums wrap), its counter 5; X kept.
TEST_F(Bank03Share1, HitEffects) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t cooldown;
    uint8_t sound_in;  // Y for CODE_03A0E7
    uint16_t d0, d1;   // $7C16/$7C18 or $7C76/$7C78
    uint16_t px, py, p6122;
    uint16_t p0, p1;   // $7CD6/$7CD8
    bool fires;
    uint8_t sound;
    uint16_t x, y;
  } cases[] = {
      {"between, default sound", CODE_03A0E5_M0X1, 0, 0x77, 0x0020, 0xFFF0, 0x1000, 0x0800, 0x0030, 0, 0, true, 0x0C,
       0x1010, 0x0030 + 0x0800 - 8},
      {"between, sound in Y", CODE_03A0E7_M0X1, 0, 0x3A, 0xFFFF, 0x0003, 0xFFFF, 0x7FFF, 0x0001, 0, 0, true, 0x3A,
       0xFFFE, 0x8001},
      {"between, sums wrap", CODE_03A0E7_M0X1, 0, 0x05, 0x8000, 0x7FFE, 0xC000, 0xF000, 0x2000, 0, 0, true, 0x05,
       0x8000, uint16_t(0x3FFF + 0x2000 + 0xF000)},
      {"cooldown running", CODE_03A0E7_M0X1, 1, 0x3A, 0x0020, 0x0020, 0, 0, 0, 0, 0, false, 0, 0, 0},
      {"pair tables", CODE_03A0A1_M0X1, 0, 0x00, 0xFFF0, 0x0011, 0, 0, 0, 0x0100, 0x0004, true, 0x0C, 0x00F0, 0x0004},
      {"pair tables, cooldown running", CODE_03A0A1_M0X1, 0x0010, 0x00, 0x0020, 0x0020, 0, 0, 0, 0x0100, 0x0100,
       false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool pair = c.body == CODE_03A0A1_M0X1;
    const uint16_t slot = 0x2C, amb = 0x18;
    StartState s = sprite_call(0x10, slot);
    s.y = c.sound_in;
    s.mem = {{0x000CCE, w16(c.cooldown)}, {0x000057, w16(0x0004)}, {0x000F38, {uint8_t(amb)}},
             {0x000F3A, {0}},  {0x00608C, w16(c.px)}, {0x006090, w16(c.py)}, {0x006122, w16(c.p6122)},
             {uint32_t(pair ? 0x7C76 : 0x7C16) + slot, w16(c.d0)}, {uint32_t(pair ? 0x7C78 : 0x7C18) + slot, w16(c.d1)},
             {0x007CD6u + slot, w16(c.p0)}, {0x007CD8u + slot, w16(c.p1)},
             {0x0070A2u + amb, w16(0x5555)}, {0x007142u + amb, w16(0x5555)}, {0x007782u + amb, w16(0x5555)}};
    const Outcome out = h().RunNative(c.body, s);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    EXPECT_EQ(out.cpu.x, slot);
    auto word = [](uint16_t a) { return cpu_read16(&g_cpu, 0, a); };
    EXPECT_EQ(word(0x0CCE), c.fires ? 0x0010 : c.cooldown);
    EXPECT_EQ(word(0x0057), c.fires ? 5 : 4) << "sound queue count";
    EXPECT_EQ(rd8(0x0F3A), c.fires ? 1 : 0) << "ambient sprites spawned";
    if (!c.fires) {
      EXPECT_EQ(word(0x70A2 + amb), 0x5555);
      continue;
    }
    EXPECT_EQ(word(0x0059 + 4), c.sound) << "the sound, zero-extended";
    EXPECT_EQ(word(0x0F3C), 0x01BE);
    EXPECT_EQ(word(0x70A2 + amb), c.x);
    EXPECT_EQ(word(0x7142 + amb), c.y);
    EXPECT_EQ(word(0x7782 + amb), 0x0005);
  }
}

// A negative contact type: the reaction the ROM's table word at $03:A1CC + X
// names (an odd X takes the word across two entries, not the entry of
// X - 1); from index 8 on the interpreter makes the call through the bytes
// after the table as the console does: index 8 reads $01A9 from the first
// reaction's code, where a routine of ours notes the call. X left as the
// index.
TEST_F(Bank03Share1, SpecialContactReaction) {
  struct Case {
    uint8_t type, index, called;
  } cases[] = {{0x00, 0, 0}, {0x7F, 2, 0}, {0x80, 0, 1}, {0x80, 2, 1}, {0xC0, 4, 2},
               {0xFF, 6, 3}, {0x80, 1, 4}, {0x80, 8, 5}};
  for (const Case& c : cases) {
    auto out = Run(CODE_03A1BE_M1X1, 0x30, 0x14,
                   {{0x007D36 + 0x14, {c.type}}, {0x000F62, {c.index}}, {0x000F6A, {0x00}},
                    {0x0001A9, {0xA9, 0x05, 0x8D, 0x6A, 0x0F, 0x60}}});
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(rd8(0x0F6A), c.called) << int(c.type) << " " << int(c.index);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    EXPECT_EQ(out.cpu.y, c.type < 0x80 ? c.type : c.index);
    EXPECT_EQ(out.cpu.x, c.type < 0x80 ? 0x14 : c.index);
  }
  // The words the routine reads are the image's, behind its code.
  EXPECT_EQ(cpu_read16(&g_cpu, 0x03, 0xA1CC + 4), 0xA209);
}

// ---- Spawning and removal ----

// The image with some per-ID property bytes of bank $0A set by the test.
class Bank03Spawn : public HarnessSuite<Bank03Spawn> {
 protected:
  static constexpr uint16_t kId = 0x0042;     // set code $5A, bytes $F0/$01 at $0A:A318
  static constexpr uint16_t kPlain = 0x0043;  // both bytes $00, a set code no slot list holds
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank03_rows(&n);
    ASSERT_TRUE(h().Load("bank03_share1", rows, n));
    std::vector<uint8_t> img = h().image();
    h().Unload();
    auto put = [&](uint32_t a, uint8_t v) { img[rom(img, a)] = v; };
    put(0x0AA716 + 2 * kId, 0x5A);
    put(0x0AA318 + 2 * kId, 0xF0);
    put(0x0AA319 + 2 * kId, 0x01);
    put(0x0AA716 + 2 * kPlain, 0xC3);
    put(0x0AA318 + 2 * kPlain, 0x00);
    put(0x0AA319 + 2 * kPlain, 0x00);
    put(0x0A9B1C + 2 * 0x108, 0xF7);  // bits 2-3 of ID $0108's word: $04
    ASSERT_TRUE(h().LoadImage(img, rows, n));
    h().SetBounds(1000, 2000000);
  }
  static size_t rom(const std::vector<uint8_t>& img, uint32_t a) {
    return ((a >> 16 & 0x7F) * 0x8000 + (a & 0x7FFF)) % img.size();
  }
  static uint8_t rb(uint32_t a) { return h().image()[rom(h().image(), a)]; }
  static uint16_t rw(uint32_t a) { return uint16_t(rb(a) | rb(a + 1) << 8); }
};

// The sprite tables of the cartridge-RAM window, filled from a pattern; the
// state words of the slots in `taken` non-zero, the others zero.
std::vector<uint8_t> tables(uint32_t taken) {
  std::vector<uint8_t> t(0x7E00 - 0x6EC0);
  for (size_t i = 0; i < t.size(); i++) t[i] = uint8_t(i * 13 + 0x21);
  for (int j = 0; j < 24; j++) {
    t[0x40 + 4 * j] = (taken >> j & 1) ? 0x0E : 0x00;
    t[0x41 + 4 * j] = 0x00;
  }
  return t;
}
uint16_t sw(const Outcome& o, uint16_t a) { return uint16_t(o.sram[a - 0x6000] | o.sram[a - 0x5FFF] << 8); }
void put_word(std::vector<uint8_t>& t, uint16_t a, uint16_t v) {
  t[a - 0x6EC0] = uint8_t(v);
  t[a - 0x6EBF] = uint8_t(v >> 8);
}

// Slot Y set up for the ID as the spawn routine's table of values states.
TEST_F(Bank03Spawn, SlotSetUp) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t id, y_in;
    uint32_t taken;
    uint8_t codes[6];  // $6EB6-$6EBB
    bool carry;
    uint16_t y, state;  // state 0: the slot's own kept
    uint16_t position;  // $7180
  } cases[] = {
      {"init from slot 23", spawn_sprite_init_M0X1, kId, 0, 0, {0, 0x5A, 0, 0, 0, 0}, true, 0x5C, 0x0002, 0x24},
      {"active below taken slots", spawn_sprite_active_M0X1, kId, 0, 0xFFFC00, {0, 0, 0, 0, 0, 0x5A}, true, 0x24, 0x0010, 0x34},
      {"first match from the last code", spawn_sprite_active_M0X1, kId, 0, 0, {0x5A, 0, 0, 0x5A, 0, 0}, true, 0x5C, 0x0010, 0x2C},
      {"no set code matches", spawn_sprite_init_M0X1, kPlain, 0, 0, {0x5A, 0, 0, 0, 0, 0}, true, 0x5C, 0x0002, 0x00},
      {"init from the caller's slot", CODE_03A34E_M0X1, kId, 0x30, 1u << 12, {0x5A, 0, 0, 0, 0, 0}, true, 0x2C, 0x0002, 0x20},
      {"active from slot 1", spawn_sprite_active_y_M0X1, kPlain, 0x04, 0, {0, 0, 0, 0, 0, 0}, true, 0x04, 0x0010, 0x00},
      {"slot 1 taken: no scan below", spawn_sprite_active_y_M0X1, kId, 0x04, 1u << 1, {0}, false, 0x00, 0, 0},
      {"slots 6-23 taken", spawn_sprite_active_M0X1, kId, 0, 0xFFFFC0, {0}, false, 0x14, 0, 0},
      {"caller's slot, running", spawn_sprite_M0X1, kId, 0x18, 1u << 6, {0, 0, 0, 0, 0x5A, 0}, true, 0x18, 0, 0x30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> t = tables(c.taken);
    StartState s = sprite_call(0x10 | 0x01, 0x38);  // the carry in is set: a failure clears it
    s.a = c.id;
    s.y = c.y_in;
    s.mem = {{0x006EC0, t}, {0x006EB6, std::vector<uint8_t>(c.codes, c.codes + 6)}};
    const Outcome out = h().RunNative(c.body, s);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    EXPECT_EQ(out.cpu.p & 0x31, c.carry ? 0x11 : 0x10) << "16-bit A, 8-bit index, the carry";
    EXPECT_EQ(out.cpu.x, 0x38);
    EXPECT_EQ(out.cpu.y, c.y);
    std::vector<uint8_t> want = t;
    if (!c.carry) {
      EXPECT_EQ(out.cpu.a, c.id);
    } else {
      const uint16_t y = c.y;
      if (c.state) {
        put_word(want, 0x6F00 + y, c.state);
        put_word(want, 0x74A0 + y, 0x00FF);
        for (uint16_t a : {0x7400, 0x7D96, 0x7900, 0x7902}) put_word(want, a + y, 0);
      }
      for (uint16_t a : {0x7220, 0x7222, 0x7976, 0x70E0, 0x7D36, 0x7978, 0x79D6, 0x79D8, 0x7A36, 0x7A38, 0x7A96,
                         0x7A98, 0x7AF6, 0x7AF8, 0x7402, 0x7860, 0x6F02, 0x7D38, 0x7720, 0x7680, 0x7682, 0x7540,
                         0x75E0, 0x77C0})
        put_word(want, a + y, 0);
      put_word(want, 0x7362 + y, 0xFFFF);
      put_word(want, 0x7722 + y, 0xFFFF);
      put_word(want, 0x7862 + y, 0x1FFF);
      put_word(want, 0x7360 + y, c.id);
      put_word(want, 0x7180 + y, c.position);
      const uint32_t i = 2u * c.id;
      put_word(want, 0x7042 + y, uint16_t(rb(0x0A9F1B + i) ^ 0x20));
      put_word(want, 0x74A2 + y, rb(0x0A9F1A + i));
      const uint8_t b = rb(0x0AA318 + i), cc = rb(0x0AA319 + i);
      put_word(want, 0x7542 + y, b ? uint16_t(0xFF00 | b) : 0);
      put_word(want, 0x75E2 + y, cc ? uint16_t((0xFF00 | cc) << 4) : 0);
      put_word(want, 0x7040 + y, rw(0x0A9B1C + i));
      put_word(want, 0x6FA2 + y, rw(0x0A971E + i));
      const uint16_t props = rw(0x0A9320 + i);
      put_word(want, 0x6FA0 + y, props);
      const uint32_t box = 0x0A9220 + 8u * (props & 0x1F);
      put_word(want, 0x7B56 + y, rw(box));
      put_word(want, 0x7B58 + y, rw(box + 2));
      put_word(want, 0x7BB6 + y, rw(box + 4));
      put_word(want, 0x7BB8 + y, rw(box + 6));
      if (c.id == kId) {
        EXPECT_EQ(sw(out, 0x7542 + y), 0xFFF0);
        EXPECT_EQ(sw(out, 0x75E2 + y), 0xF010);
      }
    }
    for (size_t k = 0; k < want.size(); k++)
      ASSERT_EQ(out.sram[0x0EC0 + k], want[k]) << "at $" << std::hex << 0x6EC0 + k;
  }
}

// Removal: the spawn-list byte (the first entry only), the slot, the
// graphics slot of a key below $80, and the player's tie by its low byte.
TEST_F(Bank03Spawn, Removal) {
  struct Case {
    const char* what;
    RecompBody body;
    uint8_t p;
    uint8_t list, key;
    uint16_t tie;
    bool released, untied;
  } cases[] = {
      {"stage ID, key 4, tied", despawn_sprite_stage_ID_M0X1, 0x10, 0x07, 0x04, 0x0018, true, true},
      {"stage ID at 8-bit A, not spawned from the list", despawn_sprite_stage_ID_M1X1, 0x30, 0xFF, 0x04, 0x0118, true, true},
      {"free slot, no graphics slot", despawn_sprite_free_slot_M0X1, 0x10, 0x07, 0xFF, 0x001C, false, false},
      {"free slot, key $80", despawn_sprite_free_slot_M0X1, 0x10, 0x07, 0x80, 0x0018, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool stage = c.body != despawn_sprite_free_slot_M0X1;
    StartState s = sprite_call(c.p, 0x18);
    s.y = 0x33;
    std::vector<uint8_t> masks(0x20);
    for (size_t i = 0; i < masks.size(); i++) masks[i] = uint8_t(1u << (i % 8));
    s.mem = {{0x006F18, w16(0x0010)},       {0x0074B8, {c.list, 0x5A}},  {0x0074BA, w16(0x0033)},
             {0x00773A, {c.key, 0xFF}},      {0x0061B6, w16(c.tie)},      {0x007ECC, w16(0xFFFF)},
             {0x007ECE, masks},              {0x7028CA, std::vector<uint8_t>(0x100, 0xEE)}};
    const Outcome out = h().RunNative(c.body, s);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    EXPECT_EQ(out.cpu.p & 0x31, 0x11) << "16-bit A, 8-bit index, carry set";
    EXPECT_EQ(out.cpu.x, 0x18);
    EXPECT_EQ(sw(out, 0x6F18), 0x0000);
    EXPECT_EQ(sw(out, 0x74BA), 0x00FF);
    EXPECT_EQ(sw(out, 0x74B8), uint16_t(0x5A00 | c.list)) << "the list index is kept";
    EXPECT_EQ(sw(out, 0x773A), uint16_t(0xFF00 | c.key)) << "the key is kept";
    const uint16_t mask = uint16_t(masks[c.key & 0x1F] | masks[(c.key + 1) & 0x1F] << 8);
    EXPECT_EQ(sw(out, 0x7ECC), c.released ? uint16_t(0xFFFF & ~mask) : 0xFFFF);
    EXPECT_EQ(sw(out, 0x61B6), c.untied ? 0 : c.tie);
    for (int k = 0; k < 0x100; k++)
      ASSERT_EQ(out.sram[0x28CA + k], stage && k == c.list ? 0x00 : 0xEE) << k;
  }
}

// A carried sprite back in the running state: the two reloaded words, and
// the property word of ID $0108 taken from its own $7900 when that is set.
TEST_F(Bank03Spawn, BackToRunning) {
  struct Case {
    uint16_t id, own;
    uint16_t bits;  // ORed into $7040
  } cases[] = {{kId, 0x0000, uint16_t(rw(0x0A9B1C + 2 * kId) & 0x0C)},
               {0x0108, 0x0000, 0x0004},
               {0x0108, 0x0008, 0x0008},
               {0x0108, 0xFFF3, 0x0000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    StartState s = sprite_call(0x10, 0x44);
    s.y = 0x99;
    s.mem = {{0x006F44, w16(0x0006)}, {0x0078A6, w16(0x1F00)}, {0x0073A4, w16(c.id)},
             {0x007944, w16(c.own)},  {0x007084, w16(0x8001)}, {0x0074E6, w16(0x7777)}};
    const Outcome out = h().RunNative(CODE_039D68_M0X1, s);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.cpu.p & 0x30, 0x10);
    EXPECT_EQ(out.cpu.x, 0x44);
    EXPECT_EQ(out.cpu.y, 0x44);
    EXPECT_EQ(sw(out, 0x6F44), 0x0010);
    EXPECT_EQ(sw(out, 0x78A6), 0x1FFF);
    EXPECT_EQ(sw(out, 0x74E6), rb(0x0A9F1A + 2u * c.id));
    EXPECT_EQ(sw(out, 0x7084), uint16_t(0x8001 | c.bits));
  }
}

}  // namespace

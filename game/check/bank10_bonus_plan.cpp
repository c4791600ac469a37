// Bank 10's bonus games for the row harness (part of the bank's plan): their
// bodies run in their own image, from states with the games' work areas and
// the item list drawn from a seed.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/bank00_rows.h"
#include "game/bank10.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"

namespace b00test {

namespace plan10bonus {

constexpr uint32_t kFirst = 0x109C80, kEnd = 0x10DC72;
constexpr char kTitle[] = "HALVEX BANK10 BONUS";

// The bank's rows, the rows of the two bank-00 routines whose code the image
// holds as their unit has it (execute_ptr, the sound queue) and the row of
// the bank-00 request routine (its 8 inline bytes; the image holds a
// stand-in).
const std::vector<DispatchEntry>& rows() {
  static const std::vector<DispatchEntry> r = [] {
    size_t n = 0;
    const DispatchEntry* b00 = bank00_rows(&n);
    std::vector<DispatchEntry> v;
    for (size_t i = 0; i < n; i++)
      if (b00[i].pc24 == 0x008365 || b00[i].pc24 == 0x0085D2) v.push_back(b00[i]);
    v.push_back({0x00BE39, {nullptr, nullptr, nullptr, nullptr}, 8});
    const DispatchEntry* b = bank10_rows(&n);
    v.insert(v.end(), b, b + n);
    return v;
  }();
  return r;
}

void fill(StartState& s, uint32_t addr, size_t n, std::mt19937& rng) {
  s.mem.push_back({addr, drawn_bytes(rng, n)});
}

// Entered by JSL: the routines that end with RTL.
bool entered_by_jsl(uint32_t pc) { return pc == 0x109CA6; }

template <typename T, size_t N>
T pick(const T (&v)[N], std::mt19937& rng) {
  return v[rng() % N];
}

StartState state_for(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  auto r16 = [&] { return uint16_t(rng()); };
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  s.kind = entered_by_jsl(b.pc) ? 3 : 2;
  s.caller = 0x10F000;
  s.a = r16();
  s.x = r16();
  s.y = r16();
  s.db = 0x10;
  // The direct page, the pads, the bonus games' block and the sprite tables.
  fill(s, 0x0000, 0x40, rng);
  fill(s, 0x10DE, 0xBB, rng);
  fill(s, 0x6EC0, 0xC0, rng);
  fill(s, 0x7000, 0x10, rng);
  fill(s, 0x70E0, 0x10, rng);
  fill(s, 0x7180, 0x10, rng);
  fill(s, 0x7220, 0x10, rng);
  put16(s, 0x0057, uint16_t(rng() % 4));
  put16(s, 0x096D, uint16_t(8 * (rng() % 4)));
  put16(s, 0x6092, uint16_t(8 * (rng() % 16)));
  put16(s, 0x7E4800, uint16_t(0x4802 + 12 * (rng() % 8)));
  static const uint16_t places[] = {0, 2, 4, 6, 8, 10, 8, 8};
  put16(s, 0x0212, pick(places, rng));
  static const uint16_t modes[] = {0x002A, 0x012A, 0x002B, 0x002A};
  put16(s, 0x0118, pick(modes, rng));
  static const uint16_t counters[] = {0, 7, 40, 305, 999, 998, 950, 1234, 0xFFFF, 1500};
  put16(s, 0x0379, pick(counters, rng));
  {
    std::vector<uint8_t> items(27);
    for (auto& v : items) v = uint8_t(rng() % 3 ? 1 + rng() % 40 : 0);
    if (rng() % 3 == 0) std::fill(items.begin(), items.end(), 0x21);
    s.mem.push_back({0x000357, items});
  }
  switch (b.pc) {
    case 0x10A39A:
      s.a = uint16_t((s.a & 0xFF00) | (2 * (rng() % 32)));
      if (b.widths == 0) s.a &= 0x00FF;
      break;
    case 0x10ACB7:
      for (uint32_t d : {0u, 2u, 4u}) put16(s, d, uint16_t(0x0200 + rng() % 0xE00));
      fill(s, 0x0200, 0xE00, rng);
      break;
    case 0x10AD77:
      put16(s, 0x6F04, rng() % 2 ? 0 : r16());
      break;
    case 0x10AFD4:
      for (uint32_t slot = 0; slot < 16; slot++) put16(s, 0x6EC0 + 4 * slot, rng() % 3 ? r16() | 1 : 0);
      break;
    case 0x10B9F8: {
      static const uint16_t delays[] = {0, 0, 0, 1, 0x30};
      static const uint16_t prizes[] = {0, 1, 10, 11, 110, 111, 200, 5};
      put16(s, 0x10E0, pick(delays, rng));
      put16(s, 0x1148, pick(prizes, rng));
      break;
    }
    case 0x10BB07:
      put8(s, 0x093D, uint8_t(rng()));
      put8(s, 0x093F, uint8_t(rng() % 2 ? rng() : 0));
      put8(s, 0x110F, uint8_t(rng() % 2 ? 0 : 5));
      put8(s, 0x1114, uint8_t(rng() % 7));
      break;
    case 0x10BD2A:
      s.y = uint16_t((s.y & 0xFF00) | (1 + rng() % 0x2C));
      put16(s, 0x2D, uint16_t(0x0400 + rng() % 0x100));
      put16(s, 0x7970, r16());
      break;
    default:
      break;
  }
  // The stake game's words: states and steps within their tables, wheel
  // positions off the one whose operation has no step (11), the queue index.
  if (b.pc >= 0x10C4CB && b.pc < 0x10CD80) {
    put8(s, 0x1165, uint8_t(rng() % 4));
    put8(s, 0x117F, uint8_t(rng() % 2));
    put8(s, 0x1180, uint8_t(rng() % 3 ? 1 : 5));
    static const uint8_t spots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13};
    s.mem.push_back({0x001166, {pick(spots, rng), uint8_t(rng() % 14)}});
    s.mem.push_back({0x001168, {uint8_t(rng() % 3 ? 0x4C + rng() % 6 : 0), uint8_t(rng() % 2 ? 0x4A : 0)}});
    s.mem.push_back({0x00116E, {uint8_t(rng() % 3), uint8_t(rng() % 3 ? 0 : 0x50)}});
    put8(s, 0x1174, uint8_t(rng() % 4));
    put8(s, 0x1175, uint8_t(rng() % 14));
    static const uint16_t limits[] = {0, 1, 5, 99, 150, 0x0120};
    put16(s, 0x1176, pick(limits, rng));
    put8(s, 0x1178, uint8_t(1 + rng() % 99));
    static const uint16_t prizes[] = {0, 5, 20, 40, 105, 300, 19800};
    put16(s, 0x117C, pick(prizes, rng));
    put8(s, 0x117E, uint8_t(rng() % 3 ? 0x1F : rng() % 0x20));
    put8(s, 0x1183, uint8_t(rng() % 2));
    put8(s, 0x000F, uint8_t(rng() % 2 ? 0x04 : 0x08));
    put8(s, 0x0010, 0);
    static const uint16_t numbers[] = {0, 7, 40, 99, 255, 256, 1000, 25599};
    if (b.pc == 0x10CD09) put16(s, 0x000E, pick(numbers, rng));
    put16(s, 0x7E4000, uint16_t(2 * (rng() % 16)));
    s.y = uint16_t((s.y & 0xFF00) | (rng() % 2));
    if (b.pc == 0x10C917 || b.pc == 0x10C6DC || b.pc == 0x10C73A) s.x = uint16_t((s.x & 0xFF00) | (rng() % 2));
    if (b.pc == 0x10CBB9) put8(s, 0x000F, uint8_t(rng() % 2 ? 0x10 : 0));
  }
  // The pair game's cursor and board.
  if (b.pc >= 0x10D205 && b.pc < 0x10D6E0) {
    put8(s, 0x1154, uint8_t(rng() % 14));
    put8(s, 0x1148, uint8_t(rng() % 7));
    s.mem.push_back({0x001196, {uint8_t(rng() % 14), 0, uint8_t(rng() % 14), 0}});
    put8(s, 0x10F8, uint8_t(rng() % 2 ? 0 : rng() % 5));
  }
  // The reels' and the card game's cursor bytes within their tables.
  if (b.pc >= 0x10BE2C && b.pc < 0x10C3A0) {
    put8(s, 0x1141, uint8_t(rng() % 3));
    s.mem.push_back({0x001142, {uint8_t(rng() % 7), uint8_t(rng() % 7), uint8_t(rng() % 7)}});
    s.mem.push_back({0x00113E, {uint8_t(rng() % 8), uint8_t(rng() % 8), uint8_t(rng() % 8)}});
    if (b.pc == 0x10BECF || b.pc == 0x10BF82) s.x = uint16_t((s.x & 0xFF00) | (rng() % 3));
  }
  if (b.pc >= 0x10A68F && b.pc < 0x10A928) {
    put8(s, 0x110D, uint8_t(rng() % 3));
    put8(s, 0x110E, uint8_t(rng() % 3));
    put8(s, 0x10F3, uint8_t(rng() % 12));
    put8(s, 0x1100, uint8_t(rng() % 8));
    put16(s, 0x6F04, rng() % 2 ? 0 : 0x1234);
  }
  return s;
}

// The harness loaded with this image.
bool bonus_image(Harness& h) {
  if (h.image().size() > 0x7FD5 && std::equal(kTitle, kTitle + sizeof kTitle - 1, h.image().begin() + 0x7FC0))
    return true;
  h.Unload();
  if (!h.Load(kImage, rows().data(), rows().size())) return false;
  h.SetBounds(1000, 2000000);
  return true;
}

bool holds(uint32_t pc) { return pc >= kFirst && pc < kEnd; }

void compare(Harness& h, const BodyInfo& b, Tally& t) {
  if (!bonus_image(h)) {
    t += CheckResult::Fail("the bonus games' image does not load");
    return;
  }
  for (unsigned seed = 0; seed < 8; seed++)
    t += h.Compare(b.body, b.pc, state_for(b, seed), options_for(b)) << b.name << " seed " << seed;
}

}  // namespace plan10bonus

}  // namespace b00test

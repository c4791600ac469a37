// Bank 10's plan for the row harness: the core's bodies from states with
// the mode and screen bytes, the level data and the game's counters drawn
// from a seed; the bonus games' bodies run in their own image
// (bank10_bonus_plan.cpp).
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/bank10.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"

namespace b00test {

namespace plan10 {

// The bank's rows, the row of the bank-00 request routine (its 8 inline
// bytes; the image holds a stand-in) and the two rows of bank 12 whose
// addresses hold the image's stand-in object routines, which the loader's
// first record reaches through the dispatch table.
const std::vector<DispatchEntry>& rows() {
  static const std::vector<DispatchEntry> r = [] {
    size_t n = 0;
    const DispatchEntry* b = bank10_rows(&n);
    std::vector<DispatchEntry> v = {{0x00BE39, {nullptr, nullptr, nullptr, nullptr}, 8}};
    v.insert(v.end(), b, b + n);
    v.push_back({0x1286D5, {nullptr, nullptr, nullptr, nullptr}, 0});
    v.push_back({0x12933A, {nullptr, nullptr, nullptr, nullptr}, 0});
    return v;
  }();
  return r;
}


bool entered_by_jsl(uint32_t pc) {
  static const uint32_t jsl[] = {0x1083E2, 0x1083E7, 0x1088FB, 0x108A9A, 0x108B15,
                                 0x108B61, 0x109257, 0x10E1C1, 0x108F5D};
  return std::find(std::begin(jsl), std::end(jsl), pc) != std::end(jsl);
}

// Level data at $7E:2000: `recs` as given.
void level_data(StartState& s, const std::vector<uint8_t>& recs) {
  s.mem.push_back({0x000032, {0x00, 0x20, 0x7E}});
  put16(s, 0x000099, 0);
  s.mem.push_back({0x7E2000, recs});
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
  // Mode and screen bytes, the text colour near its wrap.
  static const uint16_t colours[] = {0x7FFF, 0x7FFE, 0x1234, 0x0000};
  put16(s, 0x702002, colours[rng() % 4]);
  put8(s, 0x0118, uint8_t(rng()));
  put8(s, 0x011A, uint8_t(rng() % 3));
  // The cinema's words, near the values the steps compare with.
  static const uint16_t counts[] = {0, 1, 2, 13, 14, 15, 16, 0xFFFF};
  put16(s, 0x75, counts[rng() % 8]);
  put16(s, 0x79, uint16_t(2 * (rng() % 8)));
  put16(s, 0x78, uint16_t(rng() % 2 ? 0x00FF : r16()));
  static const uint16_t sixf[] = {0x0000, 0x0002, 0x009F, 0x00A0, 0x0101};
  put16(s, 0x6F, sixf[rng() % 5]);
  put8(s, 0x80, uint8_t(12 * (rng() % 6)));
  static const uint16_t pos[] = {0x01A8, 0x01B0, 0x8000, 0x0010};
  put16(s, 0x86, pos[rng() % 4]);
  put16(s, 0x0B8D, uint16_t(rng() % 2 ? 30 + rng() % 3 : rng() % 31));
  put16(s, 0x0B8F, uint16_t(rng() % 4));
  put16(s, 0x0B91, uint16_t(rng() % 3));
  std::vector<uint8_t> records(72);
  for (auto& v : records) v = uint8_t(rng());
  records[7] = uint8_t(0xC0 + rng() % 3);
  s.mem.push_back({0x006CAC, records});
  std::vector<uint8_t> colour(0x600);
  for (auto& v : colour) v = uint8_t(rng());
  s.mem.push_back({0x701600, colour});
  switch (b.pc) {
    case 0x109147:
    case 0x109247:
      s.db = 0x7E;
      s.x = uint16_t(2 * (rng() % 0x80));
      s.y = uint16_t(2 * (rng() % 0x40));
      put16(s, 0x06, uint16_t(1 + rng() % 6));
      {
        std::vector<uint8_t> map(0x400);
        for (auto& v : map) v = uint8_t(rng());
        s.mem.push_back({0x7F8000, map});
      }
      break;
    case 0x108B15: {
      std::vector<uint8_t> data(16);
      for (auto& v : data) v = uint8_t(rng());
      level_data(s, data);
      s.db = uint8_t(rng() % 2 ? 0x00 : 0x7E);
      break;
    }
    case 0x108B61: {
      static const std::vector<uint8_t> lists[] = {
          {0xFF, 0x80},
          {0xFF, 0x00, 1, 2, 3, 4, 0x85, 5, 6, 7, 8, 0xFF},
          {0x02, 0x11, 0x22, 0xFF, 0x80, 0xFF, 0x80},
          {0x01, 0x33, 0x44, 0x7F, 0x00, 0x05, 0x06, 0x80, 0x03, 0x81, 0x82, 0xFF, 0x02, 1, 2, 3, 4, 0xFF},
          {0x00, 0x12, 0x34, 0x80, 0xFE, 0x01, 0x02, 0x00, 0x05, 0xFF, 0x80},
      };
      level_data(s, lists[rng() % 5]);
      put16(s, 0x0136, rng() % 2 ? 0x0002 : uint16_t(rng() % 16));
      s.db = 0x00;
      break;
    }
    case 0x109257:
      put16(s, 0x0136, uint16_t(rng() % 16));
      s.db = 0x00;
      break;
    case 0x1087C4:
      s.setup = forced_blank;
      break;
    default:
      break;
  }
  return s;
}

// The harness loaded with the core image (the bonus games' bodies load theirs).
bool core_image(Harness& h) {
  static const char kTitle[] = "HALVEX BANK10 CORE";
  if (h.image().size() > 0x7FD5 && std::equal(kTitle, kTitle + sizeof kTitle - 1, h.image().begin() + 0x7FC0))
    return true;
  h.Unload();
  if (!h.Load("bank10_core", rows().data(), rows().size())) return false;
  h.SetBounds(1000, 2000000);
  return true;
}

// Every body against the interpreter with clocks, in the row harness
// (Rows.*); the halt, which never returns, for a few milliseconds against
// as many passes of the interpreter.
BankPlan bank_plan() {
  return {"bank10_core", [] { return rows(); },
          [](Harness& h, const BodyInfo& b, Tally& t) {
            if (plan10bonus::holds(b.pc)) return plan10bonus::compare(h, b, t);
            if (!core_image(h)) {
              t += CheckResult::Fail("the core image does not load");
              return;
            }
            if (b.pc == 0x109A85) {
              for (unsigned seed = 0; seed < 2; seed++)
                t += h.CompareSpin(b.body, b.pc, state_for(b, seed)) << b.name << " seed " << seed;
              return;
            }
            for (unsigned seed = 0; seed < 8; seed++)
              t += h.Compare(b.body, b.pc, state_for(b, seed), options_for(b)) << b.name << " seed " << seed;
          }};
}

}  // namespace plan10

}  // namespace b00test

// Bank 17's plan for the row harness: each body in the image of its unit,
// the world map's from states with a world and its levels' flags, results
// and slot bytes, the cursor and the queues drawn from a seed, the menu's
// from states with its page toggle, menu kind and tile blocks.
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "game/bank17.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "game/check/superfx_fixture.h"
#include "runtime/bus/cpu_bus.h"

namespace b00test {

namespace plan17 {


// Bank $17 lies in the images' fourth 32 KiB.
uint8_t rom17(const std::vector<uint8_t>& img, uint32_t pc) { return img.at(0x18000 + (pc & 0x7FFF)); }

// Whether a bank-17 body is one of the menu unit's: its code lies in the
// menu's image, where the map's image holds nothing.
bool menu_body(uint32_t pc) {
  static const std::vector<uint8_t> map = test_image("bank17_map"), menu = test_image("bank17_menu");
  return rom17(map, pc) == 0 && rom17(menu, pc) != 0;
}

// The menu's RAM drawn from the seed: the page toggle, the menu kind and
// the entry states, the tile blocks' base and row pointers.
StartState menu_state(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  auto r = [&](unsigned n) { return unsigned(rng() % n); };
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  s.kind = 2;
  s.caller = 0x17FF00;
  s.db = 0x17;
  s.a = uint16_t(rng());
  s.x = uint16_t(b.widths & 1 ? rng() & 0xFF : rng());
  s.y = uint16_t(b.widths & 1 ? rng() & 0xFF : rng());
  std::vector<uint8_t> buf(0x700);
  for (auto& v : buf) v = uint8_t(rng());
  s.mem.push_back({0x000A06, buf});
  put16(s, 0x1106, uint16_t(r(4) | (r(2) ? 0 : rng() & 0xFF00)));
  put16(s, 0x1129, uint16_t(r(3)));
  for (uint32_t a : {0x1123u, 0x1125u, 0x1127u}) put16(s, a, uint16_t((r(3) ? r(7) : 0) | (rng() & 0xFF00)));
  // The menu's pads and state: one direction at a time, confirm buttons
  // now and then; cursor, kind states, pointer, side-panel item, chosen
  // entry, two-way choice, counters and the sprite high table.
  put8(s, 0x38, uint8_t(r(3) ? 1u << r(4) : 0));
  put8(s, 0x36, uint8_t(r(4) ? 0 : rng()));
  put8(s, 0x35, uint8_t(r(4) ? 0 : rng()));
  put8(s, 0x111D, uint8_t(r(5) ? r(3) : 3));
  for (uint32_t a : {0x1117u, 0x1119u, 0x111Bu}) put8(s, a, uint8_t(r(8)));
  put8(s, 0x1109, uint8_t(r(2) ? 0x30 * (1 + r(3)) : rng()));
  put8(s, 0x110A, uint8_t(rng()));
  put8(s, 0x112B, uint8_t(r(4) ? r(2) : rng()));
  put16(s, 0x1134, uint16_t(r(3)));
  put16(s, 0x1136, uint16_t(r(4) ? r(2) : rng()));
  put16(s, 0x112C, uint16_t(r(2) ? 0 : rng()));
  put16(s, 0x1130, uint16_t(r(2) ? 0 : rng()));
  put8(s, 0x6C00, uint8_t(rng()));
  // The menu's timers and counters, the wipe's step and the line table.
  static const uint8_t kTimer[] = {0, 1, 2, 0xFF, 0x0F, 0x10};
  put8(s, 0x1110, r(2) ? kTimer[r(6)] : uint8_t(rng()));
  put8(s, 0x1122, uint8_t(r(4) ? r(18) : rng()));
  put8(s, 0x1107, uint8_t(r(3) ? r(22) : rng()));
  std::vector<uint8_t> lines(0x100);
  for (auto& v : lines) v = uint8_t(rng());
  s.mem.push_back({0x7E55C0, lines});
  put16(s, 0x7E4800, uint16_t(0x4802 + 12 * r(4)));
  put16(s, 0x00, uint16_t(rng()));
  const uint16_t at = uint16_t(0x0A06 + 0x380 * r(2) + 0x40 * r(11) + 2 * r(29));
  put16(s, 0x0A, at);
  put16(s, 0x0C, uint16_t(at + 0x40));
  put16(s, 0x0E, uint16_t(at + 0x80));
  switch (b.pc) {
    case 0x178919: {
      // Slots: empty ones, handlers 1-6, countdowns 0, 1 and others.
      std::vector<uint8_t> slots(64);
      for (int k = 0; k < 16; k++) {
        slots[4 * k] = uint8_t(r(3) ? 2 * (1 + r(6)) : 0);
        slots[4 * k + 1] = uint8_t(rng());
        slots[4 * k + 3] = uint8_t(r(3) ? r(2) : rng());
      }
      s.mem.push_back({0x0009C1, slots});
      break;
    }
    case 0x178E42:
    case 0x178EE0: {
      s.y = uint16_t(4 * r(16));
      std::vector<uint8_t> coords(0x48);
      for (auto& v : coords) v = uint8_t(rng());
      s.mem.push_back({0x00702D, coords});
      for (uint32_t a : {0x0972u, 0x0973u, 0x0974u}) put8(s, a, uint8_t(r(4) ? rng() : 0));
      put8(s, 0x0976, uint8_t(r(2) ? r(5) : rng()));
      put16(s, 0x021C, uint16_t(4 * r(8)));
      std::vector<uint8_t> move(12);
      for (auto& v : move) v = uint8_t(rng());
      s.mem.push_back({0x00097A, std::vector<uint8_t>(move.begin(), move.begin() + 6)});
      s.mem.push_back({0x006CA2, move});
      break;
    }
    case 0x178F32: {
      static const uint8_t kDist[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF, 0x40, 0xC0, 0x20};
      put8(s, 0x00, r(2) ? kDist[r(9)] : uint8_t(rng()));
      put8(s, 0x01, r(2) ? kDist[r(9)] : uint8_t(rng()));
      break;
    }
    case 0x178FB6:
    case 0x178661:
    case 0x178669: {
      // Phases 1-4 and one without a known handler; passes 0-14.
      s.a = uint16_t((s.a & 0xFF00) | (r(6) ? 1 + r(4) : 5));
      put8(s, 0x0988, uint8_t(rng()));
      put8(s, 0x098A, uint8_t(2 * r(8)));
      put8(s, 0x011A, uint8_t(r(2) ? 0 : 1 + r(255)));
      put16(s, 0x7E4800, uint16_t(0x4802 + 12 * r(4)));
      std::vector<uint8_t> planes(0x4800);
      for (auto& v : planes) v = uint8_t(rng());
      s.mem.push_back({0x7E2000, planes});
      break;
    }
    case 0x179777:
    case 0x179791:
      s.y = uint16_t(1 + r(2));  // the step of Right or Left
      break;
    case 0x179960:
      // A block in page 0 and a panel word's offset.
      s.a = uint16_t(0x0A06 + 0x40 * r(11) + 2 * r(30));
      s.x = uint16_t(2 * r(4));
      break;
    case 0x17A003:
      put8(s, 0x111D, uint8_t(r(3)));
      break;
    case 0x17A908:
    case 0x17B687:
    case 0x17B693: {
      // A world and a level (now and then with high bytes), the results,
      // the palette words and the staging buffer's fill index.
      const unsigned world = r(6);
      put16(s, 0x0218, uint16_t(2 * world | (r(6) ? 0 : 0x0100)));
      put16(s, 0x021A, uint16_t((12 * world + r(14) - 1) & 0xFF) | (r(6) ? 0 : 0x0100));
      std::vector<uint8_t> scores(0x180);
      static const uint8_t kScores[] = {0, 0, 29, 30, 100, 5};
      for (auto& v : scores) v = kScores[r(6)];
      s.mem.push_back({0x0002B8, scores});
      put16(s, 0x1121, uint16_t(r(2) ? 0 : r(2) ? 1 : 0x0100));
      put16(s, 0x1148, uint16_t(r(2) ? 0 : 1 + r(100)));
      put16(s, 0x114C, uint16_t(r(4)));
      put16(s, 0x6092, uint16_t(8 * r(64)));
      s.a = uint16_t((s.a & 0xFF00) | (r(4) ? r(12) : rng() & 0xFF));
      break;
    }
    case 0x17A86D:
      s.kind = 3;  // a long call
      s.caller = 0x00F000;
      break;
    case 0x17AA7A:
    case 0x17AA8B:
    case 0x17ABE6:
    case 0x17B4E6: {
      static const uint8_t kCount[] = {0, 1, 18, 19, 20, 78, 79, 80, 0xFF};
      put16(s, 0x1133, uint16_t(kCount[r(9)] | (r(3) ? 0 : rng() & 0xFF00)));
      put8(s, 0x1127, uint8_t(r(3) ? r(4) : rng()));
      break;
    }
    case 0x17C72B:
    case 0x17C74B:
      s.kind = 3;  // long calls
      s.caller = 0x00F000;
      if (b.pc == 0x17C74B) s.db = uint8_t(rng());
      [[fallthrough]];
    case 0x17C6EC:
    case 0x17C6F7:
    case 0x17B39E: {
      put16(s, 0x0218, uint16_t(2 * r(6) | (r(6) ? 0 : 0x0100)));
      put16(s, 0x021A, uint16_t(r(67) | (r(6) ? 0 : 0x0100)));
      put16(s, 0x112E, uint16_t(r(12) | (rng() & 0xFF00)));
      if (b.pc == 0x17C6F7) {
        s.x = uint16_t(r(67));
        put8(s, 0x02, 0x5F);
        put8(s, 0x05, uint8_t(r(2) ? 0x5F : 0x17));
      }
      std::vector<uint8_t> pal(0x40);
      for (auto& v : pal) v = uint8_t(rng());
      s.mem.push_back({0x702190, pal});
      break;
    }
    case 0x17BF7C:
      put8(s, 0x97, uint8_t(r(4) ? r(7) : r(2) ? 0x80 + r(6) : rng()));
      break;
    case 0x178649:
      put8(s, 0x0201, uint8_t(r(2)));
      break;
    case 0x178F9C:
      put8(s, 0x0057, uint8_t(r(16)));
      break;
    case 0x17942D: {
      static const uint8_t kSrc[] = {0, 11, 12, 127, 0x80, 0xFF, 35, 36};
      for (uint32_t a : {0x702F80u, 0x702F81u, 0x702F90u}) put8(s, a, r(2) ? kSrc[r(8)] : uint8_t(rng()));
      break;
    }
    default:
      break;
  }
  return s;
}

// A body's comparison options. bank_17_9777's scan leaves for
// bank_17_9791 by a taken branch (a tail jump into that body) or by one not
// taken (falling into its code inline), which the reference cannot tell
// apart: its run is compared without the tail-jump probe.
Options menu_options(const BodyInfo& b) {
  Options opt = options_for(b);
  if (b.pc == 0x179777) opt.code.clear();
  return opt;
}

// The routines returning with RTL; the rest are near routines.
bool is_long(uint32_t pc) {
  static const uint32_t far[] = {0x17CD0B, 0x17D0C9, 0x17D2B3, 0x17D523, 0x17DC23, 0x17E642};
  return std::find(std::begin(far), std::end(far), pc) != std::end(far);
}

// The world map's RAM drawn from the seed: a world and its levels' flags,
// results and slot bytes, the cursor, tab and step state, the pads, the
// slot and entry lists, the staging and transfer queues' fill points.
StartState state_for(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  auto r = [&](unsigned n) { return unsigned(rng() % n); };
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  s.kind = is_long(b.pc) ? 3 : 2;
  s.caller = s.kind == 2 ? 0x17FF00 : 0x00F000;
  s.db = 0x17;
  s.a = uint16_t(rng());
  s.x = uint16_t(rng());
  s.y = uint16_t(rng());
  const unsigned world = r(6);
  put16(s, 0x0218, uint16_t(2 * world));
  put16(s, 0x021A, uint16_t(kFirstLevel[world] + r(12)));
  std::vector<uint8_t> flags(0x90), scores(0x90), slots(0x90);
  static const uint8_t kScores[] = {0, 0, 5, 29, 30, 99, 100, 100, 101, 200};
  for (auto& v : flags) v = uint8_t(r(3) ? (r(2) ? 0x80 : 0) | r(4) : 0);
  for (auto& v : scores) v = kScores[r(10)];
  for (auto& v : slots) v = uint8_t(r(4) ? (r(3) ? 0 : 0x80) | (1 + r(8)) : (r(2) ? 0 : 0xFF));
  s.mem.push_back({0x000222, flags});
  s.mem.push_back({0x0002B8, scores});
  s.mem.push_back({0x00030F, slots});
  // Slot lists (low nibble zero now and then; the walks always find one).
  std::vector<uint8_t> lists(0x200);
  for (auto& v : lists) v = uint8_t(r(4) ? 1 + r(15) : 0x10 * r(16));
  s.mem.push_back({0x001A80, lists});
  std::vector<uint8_t> entries(0x30);
  for (auto& v : entries) v = uint8_t(r(3) ? 0 : r(4) ? (r(2) ? 0x80 : 0) | (1 + r(8)) : 0xFF);
  s.mem.push_back({0x001D00, entries});
  // Mode scratch $1100-$1198.
  std::vector<uint8_t> mode(0x98);
  for (auto& v : mode) v = uint8_t(rng());
  s.mem.push_back({0x001100, mode});
  put8(s, 0x1106, uint8_t(r(3)));
  put8(s, 0x1107, uint8_t(r(2) ? 0 : 4 * r(20)));
  put8(s, 0x1108, uint8_t(r(2) ? 0 : rng()));
  put8(s, 0x110B, uint8_t(r(12)));
  put16(s, 0x110C, r(2) ? 0 : uint16_t(rng()));
  put8(s, 0x1112, uint8_t(r(12)));
  put8(s, 0x1113, uint8_t(1 + r(3)));
  put8(s, 0x1114, uint8_t(r(14)));
  put8(s, 0x1117, uint8_t(b.pc == 0x17E458 ? 2 + 2 * r(6) : r(2) ? 0 : 2 + 2 * r(6)));
  put8(s, 0x1118, uint8_t(r(3) ? r(4) : r(0x60)));
  put16(s, 0x1119, uint16_t(r(2) ? 0 : 1 + r(8)));
  put8(s, 0x111A, uint8_t(r(2) ? 0 : 1));
  put8(s, 0x111B, uint8_t(rng()));
  put8(s, 0x111C, uint8_t(r(2) ? 0 : r(0x12)));
  put16(s, 0x111F, uint16_t(r(9) | (r(4) ? 0 : 0x100)));
  put8(s, 0x1121, uint8_t(r(2) ? 0 : rng()));
  put8(s, 0x1122, uint8_t(r(2) ? 0 : rng()));
  put8(s, 0x1128, uint8_t(r(4) ? 1 : 0));
  put16(s, 0x112D, uint16_t(r(2)));
  put16(s, 0x114E, uint16_t(r(16)));
  put16(s, 0x1150, uint16_t(r(8)));
  put8(s, 0x118E, uint8_t(2 * r(6)));
  for (uint32_t a : {0x0990u, 0x0992u, 0x0994u}) put8(s, a, uint8_t(r(2) ? r(4) : rng()));
  put8(s, 0x0979, uint8_t(r(2) ? 0 : 0x80));
  // Pads: the held bits include the newly pressed ones.
  const uint16_t pressed = uint16_t(r(3) ? (1u << r(16)) : r(2) ? rng() & 0xFFF0 : 0);
  put16(s, 0x0037, pressed);
  put16(s, 0x0035, uint16_t(pressed | (r(2) ? rng() & 0xFFF0 : 0)));
  put8(s, 0x093D, uint8_t(r(4) ? 0 : 0x20));
  put8(s, 0x0093, uint8_t(r(4) ? 0 : 1));
  put8(s, 0x0030, uint8_t(rng()));
  put8(s, 0x0057, uint8_t(r(8)));
  put16(s, 0x6092, uint16_t(8 * r(64)));
  put16(s, 0x7E4800, uint16_t(0x4802 + 12 * r(4)));
  // Direct page scratch: pointers into the buffers where a routine takes
  // them from its caller.
  const uint16_t at = uint16_t(kIconAddr[r(12)] + (r(2) ? 0x380 : 0));
  put16(s, 0x00, at);
  put16(s, 0x02, uint16_t(at + 0x40));
  put16(s, 0x04, uint16_t(at + 0x80));
  put16(s, 0x06, uint16_t(rng() & 0x1C00));
  put16(s, 0x0A, at);
  put16(s, 0x0C, uint16_t(at + 0x40));
  put16(s, 0x0E, uint16_t(r(2) ? 0 : 0x380));
  put16(s, 0x10, uint16_t(r(12)));
  switch (b.pc) {
    case 0x17CFA2:
      s.x = uint16_t(2 * r(12));
      break;
    case 0x17D287:
    case 0x17D29D:
      s.y = uint16_t(b.widths & 2 ? r(6) : 2 * r(3));
      break;
    case 0x17DC09:
    case 0x17DC23:
      put16(s, 0x00, uint16_t(rng() & 0x3FF));
      put16(s, 0x0E, uint16_t(at + 0x80));
      break;
    case 0x17D554:
      s.x = uint16_t(2 * r(2));
      break;
    case 0x17D59E:
      s.x = uint16_t(2 * r(9));
      put16(s, 0x10, uint16_t(r(2) ? 0x1C00 : 0x0C01));
      break;
    case 0x17E1A6:
      s.x = r(12);
      put8(s, 0x36, uint8_t(r(3) + 1));
      break;
    case 0x17E71E:
      s.y = uint16_t(1 + r(3));
      break;
    case 0x17E7FB:
      put8(s, 0x00, uint8_t(r(17)));
      break;
    default:
      break;
  }
  return s;
}

// The world-map bodies' comparisons, in the map's image, with the body's
// code and hand-over sites: the reference resolves the body's own returns
// and tail jumps as the body does.
void map_compare(Harness& h, const BodyInfo& b, Tally& t) {
  const Options opt = options_for(b);
  for (unsigned seed = 0; seed < 3; seed++)
    t += h.Compare(b.body, b.pc, state_for(b, seed), opt) << b.name << " seed " << seed;
}

// The unit whose image is loaded (the plan loads the map's first).
std::string g_loaded;

// The row harness's plan for bank 17: each body in the image of its unit.
BankPlan bank_plan() {
  return {"bank17_map",
          [] {
            g_loaded = "bank17_map";
            size_t n = 0;
            const DispatchEntry* rows = bank17_rows(&n);
            return std::vector<DispatchEntry>(rows, rows + n);
          },
          [](Harness& h, const BodyInfo& b, Tally& t) {
            const char* want = menu_body(b.pc) ? "bank17_menu" : "bank17_map";
            if (g_loaded != want) {
              size_t n = 0;
              const DispatchEntry* rows = bank17_rows(&n);
              h.Unload();
              if (!h.Load(want, rows, n)) {
                g_loaded.clear();
                t += CheckResult::Fail("the unit's image does not load");
                return;
              }
              h.SetBounds(1000, 2000000);
              g_loaded = want;
            }
            if (g_loaded == "bank17_map") {
              map_compare(h, b, t);
              return;
            }
            for (unsigned seed = 0; seed < 3; seed++)
              t += h.Compare(b.body, b.pc, menu_state(b, seed), menu_options(b)) << b.name << " seed " << seed;
          }};
}

}  // namespace plan17

}  // namespace b00test

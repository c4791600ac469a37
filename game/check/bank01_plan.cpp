// Bank 01's plan for the row harness: per-routine fixtures (the scenes'
// frame words, the egg list, the menus' states), the bank's table with the
// bank-00 row of the inline-argument service, six seeds per body.
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/bank01.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "runtime/bus/cpu_bus.h"

namespace b00test {

namespace plan01 {


using Prep = std::function<void(StartState&, std::mt19937&)>;
// Says how start_for sets up one routine. Kind 2 stands for a routine reached by JSR and also
// moves the caller into bank 01. free_dp allows one seed to run with a shifted direct page, so a
// fixture that sets it must compute its direct-page addresses from s.dp. prepare may be empty,
// which leaves the registers random and adds no memory.
struct Fixture {
  uint8_t kind = 3;
  bool free_dp = false;
  Prep prepare;
};

// Eggs in the list: count (entries x 2) and one slot per entry, each slot's ID.
void eggs(StartState& s, std::mt19937& rng, unsigned n) {
  // The leading word is the list's length in bytes, two per entry. With two entries in slots 0x08
  // and 0x14 the list reads 04 00 08 r 14 r, where r is a random byte.
  std::vector<uint8_t> list = w16(uint16_t(2 * n));
  std::vector<uint8_t> ids(0x60 + 2);
  for (unsigned k = 0; k < n; k++) {
    // Slots are multiples of 4 from 0 to 0x5C, so slot + 1 stays inside the 0x62 bytes of ids. Two
    // entries may draw the same slot; the later one then overwrites the ID.
    const uint8_t slot = uint8_t(4 * (rng() % 24));
    list.push_back(slot);
    list.push_back(uint8_t(rng()));
    ids[slot] = uint8_t(rng());
    ids[slot + 1] = uint8_t(rng() % 2);
  }
  s.mem.push_back({0x007DF6, list});
  s.mem.push_back({0x007360, ids});
}

// The braced list is built before the choice, so an rng() inside it is drawn even when another
// value wins, and the number of draws does not depend on the outcome. The list must not be empty,
// since its size is the divisor.
uint16_t pick(std::mt19937& rng, std::initializer_list<uint16_t> v) { return v.begin()[rng() % v.size()]; }
// Colour animations and scene steps run with DB = $01, as the game runs them.
void add_scene_fixtures(std::map<std::string, Fixture>& m) {
  // Elements of a braced list are evaluated from left to right, so adding or moving an entry that
  // draws from rng changes the values after it for the same seed. The assignment to s.mem also
  // replaces whatever was there, unlike the push_back used by eggs and slot.
  auto frame = [](StartState& s, std::mt19937& rng) {
    s.db = 0x01;
    s.mem = {{0x007974, w16(uint16_t(rng()))},
             {0x000136, w16(pick(rng, {0, 1, 8, 0x0B, 0x10, uint16_t(rng())}))},
             {0x00013C, w16(uint16_t(rng()))},
             {0x000B73, {uint8_t(rng())}}};
  };
  for (const char* n :
       {"CODE_01C5C1", "CODE_01C5F2", "CODE_01C611", "CODE_01C644", "CODE_01C702", "CODE_01C84E", "CODE_01C85D"})
    m[n] = {2, false, frame};
  m["CODE_01C4D9"] = {2, false, [](StartState& s, std::mt19937& rng) {
                        s.db = 0x01;
                        const uint8_t ref = uint8_t(rng());
                        // Makes the two bytes equal in at least half of the runs. Two independent
                        // draws would agree about once in 256, and six seeds would then rarely
                        // reach the equal case.
                        const uint8_t px = rng() % 2 ? ref : uint8_t(rng());
                        s.mem = {{0x00608C, {px}},
                                 {0x007E12, {ref}},
                                 {0x0060A8, w16(rng() % 2 ? 0 : uint16_t(rng()))},
                                 {0x000B73, w16(pick(rng, {0, 1, 2, 3, 0x0101}))},
                                 {0x000B75, {uint8_t(rng())}},
                                 {0x007970, w16(uint16_t(rng()))}};
                      }};
  m["CODE_01C8CB"] = {2, false, [](StartState& s, std::mt19937& rng) {
                        s.db = 0x01;
                        s.mem = {{0x000B77, w16(pick(rng, {0, 1, 0x7F, 0x80, 0xFFFF, uint16_t(rng())}))},
                                 {0x000030, w16(uint16_t(rng()))},
                                 {0x000F42, {uint8_t(rng())}},
                                 {0x000B73, {uint8_t(rng())}}};
                      }};
  m["CODE_01C912"] = {
      2, false, [](StartState& s, std::mt19937& rng) {
        s.db = 0x01;
        s.mem = {{0x000B79, w16(pick(rng, {0, 0x0319, 0x0320, 0x0399, 0x0400, 0x0499, 0x0519, 0x0520, 0x9999}))},
                 {0x000000, w16(uint16_t(0xC000 + rng() % 0x100))},
                 {0x00096C, w16(uint16_t(rng()))}};
      }};
  m["CODE_01C9CF"] = {
      2, false, [](StartState& s, std::mt19937& rng) {
        s.db = 0x01;
        s.mem = {{0x000000, w16(uint16_t(0xC000 + rng() % 0x1000))}, {0x00000E, {uint8_t(rng() % 0x22)}}};
      }};
  m["CODE_01CAD6"] = {2, true, [](StartState& s, std::mt19937& rng) {
                        s.db = 0x01;
                        // The address follows s.dp because this fixture sets free_dp: with the
                        // direct page at 0x0001 the word goes to 0x000031, not 0x000030.
                        s.mem = {{uint32_t(s.dp + 0x30), w16(uint16_t(rng()))}};
                      }};
  m["CODE_01BEE4"] = {2, false, [](StartState& s, std::mt19937& rng) {
                        s.db = 0x01;
                        s.mem = {{0x000B57, {uint8_t(0x38 + rng() % 12)}},
                                 {0x000B5B, w16(pick(rng, {0, 3, 6}))},
                                 {0x000B5D, {uint8_t(rng() % 2 ? 0 : rng())}},
                                 {0x000F1E, {0x00, 0x00}}};
                      }};
  m["CODE_01E1F9"] = {2, false, [](StartState& s, std::mt19937& rng) {
                        s.db = 0x01;
                        s.mem = {{0x7E4000, w16(uint16_t(2 * (rng() % 0x80)))},
                                 {0x000041, w16(uint16_t(rng()))},
                                 {0x000043, w16(uint16_t(rng()))},
                                 {0x000030, w16(uint16_t(rng()))},
                                 {0x704073, w16(pick(rng, {0x0F, 0x51, 0xFF, 0x50, uint16_t(rng())}))},
                                 {0x70406E, w16(pick(rng, {0, 1, 2, 0x8000}))}};
                      }};
  m["bank_01_E2A7"] = {2, false, [](StartState& s, std::mt19937& rng) {
                         s.db = 0x01;
                         s.mem = {{0x000146, w16(pick(rng, {9, 8, 0x0109}))},
                                  {0x702000, w16(uint16_t(rng()))},
                                  {0x000B57, {uint8_t(rng())}}};
                       }};
  m["CODE_01E2F0"] = {2, false, [](StartState& s, std::mt19937& rng) {
                        s.db = 0x01;
                        s.mem = {{0x000D1F, {uint8_t(pick(rng, {0, 1, 2, 3, 4, 8, 9, 10, 0xFF}))}},
                                 {0x000B4E, {uint8_t(2 * (rng() % 2))}},
                                 {0x000F50, {uint8_t(8 * (rng() % 4)), 0}}};
                      }};
  // Shared by two routines. The words at 0x000D23 and 0x000D25 are multiples of 4 from 0 to 0x37C,
  // the latter from 4 x 0xDF.
  auto band = [](StartState& s, std::mt19937& rng) {
    s.db = 0x01;
    s.mem = {{0x000B4E, w16(uint16_t(rng() % 4))},
             {0x000D21, w16(uint16_t(rng()))},
             {0x000D23, w16(uint16_t(4 * (rng() % 0xE0)))},
             {0x000D25, w16(uint16_t(4 * (rng() % 0xE0)))},
             {0x000F50, {0x00, 0x00}},
             {0x00094A, {uint8_t(rng())}}};
  };
  m["CODE_01E3AF"] = {2, false, band};
  m["bank_01_E4A0"] = {2, false, band};
  m["bank_01_E442"] = {2, false, [](StartState& s, std::mt19937& rng) {
                         s.db = 0x01;
                         s.mem = {{0x000F50, {0x00, 0x00}}, {0x000B57, {uint8_t(rng())}}};
                       }};
}

// The item menu: a list with gaps and high bits, the cursor and scroll,
// the pad bits, and the item routines' memory.
void menu(StartState& s, std::mt19937& rng) {
  s.db = 0x01;
  std::vector<uint8_t> list(28);
  const unsigned n = rng() % 28;
  // Byte 0 stays zero and entries start at 1, with n at most 27, so the last index still fits the
  // 28 bytes. About one entry in five is a gap of zero; the others have a low digit of 1 to 9
  // under random high bits, for example 0xA5.
  for (unsigned k = 1; k <= n; k++) list[k] = uint8_t(rng() % 5 ? (rng() & 0xF0) | (1 + rng() % 9) : 0);
  const uint8_t used = uint8_t(rng() % 4 ? 0 : 1 + rng() % 9);
  const uint8_t counter = uint8_t(pick(rng, {0, 1, 0xFF, uint16_t(rng() & 0xFF)}));
  s.mem = {{0x000356, list},
           {0x000CF4, {uint8_t(rng() % 4), uint8_t(rng() % 26), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())}},
           {0x000037, {uint8_t(rng()), uint8_t(rng() % 4)}},
           {0x000398, {used, 0x00, uint8_t(rng() % 2), 0x00}},
           {0x000396, {uint8_t(rng() % 2 ? 0 : rng()), 0x00}},
           {0x000B48, {uint8_t(rng() % 4 ? 0 : 1)}},
           {0x000B0F, {counter, uint8_t(rng() % 2)}},
           {0x000057, {uint8_t(2 * (rng() % 4))}},
           {0x000F1E, {0x00, 0x00}},
           {0x000F00, {uint8_t(rng() % 2), 0, 0x10}}};
}
void add_menu_fixtures(std::map<std::string, Fixture>& m) {
  for (const char* n : {"pause_next_state", "pause_write_item_cursor", "pause_handle_item_menu", "CODE_01DCC6",
                        "pause_draw_arrows", "CODE_01DD8B", "pause_animate_item_box", "CODE_01DE0A"})
    m[n] = {2, false, menu};
  // Unlike the other menu routines, this one starts with DB = $7E, and it gets no prepared memory.
  m["pause_draw_item_boxes"] = {2, true, [](StartState& s, std::mt19937&) { s.db = 0x7E; }};
}

const std::map<std::string, Fixture>& fixtures() {
  // Built once, on the first call, and then shared by reference for the rest of the run. The keys
  // must equal BodyInfo's label exactly, because bank_plan looks them up by it. Assigning a label
  // a second time silently replaces the earlier fixture.
  static const std::map<std::string, Fixture> f = [] {
    std::map<std::string, Fixture> m;
    auto slot = [](StartState& s, std::mt19937& rng) {
      s.mem.push_back({uint32_t(s.dp + 0x12), {uint8_t(4 * (rng() % 24))}});
    };
    m["CODE_01819F"] = {2, true, slot};
    m["CODE_019291"] = {2, true, slot};
    m["CODE_01ACF9"] = {3, true, [](StartState& s, std::mt19937& rng) {
                          s.a = uint16_t(rng() % 8);
                          s.x = uint16_t(4 * (rng() % 24));
                          s.mem = {{uint32_t(s.dp), {uint8_t(rng() % 8)}}};
                        }};
    m["CODE_01AE1E"] = {3, false, [](StartState& s, std::mt19937& rng) {
                          static const uint16_t kSpeed[] = {0, 1, 0x0100, 0xFF00, 0x8001};
                          // X has to be chosen before the memory list, which uses it to place the
                          // three words: X = 0x10 puts them at 0x7230, 0x70F2 and 0x7192. The
                          // largest value, 0x5C, fits in 8 bits, so the later trimming in
                          // start_for cannot separate X from these addresses.
                          s.x = uint16_t(4 * (rng() % 24));
                          s.mem = {{0x000F04, {uint8_t(4 * (rng() % 16))}},
                                   {uint32_t(0x7220 + s.x), w16(kSpeed[rng() % 5])},
                                   {uint32_t(0x70E2 + s.x), w16(uint16_t(rng()))},
                                   {uint32_t(0x7182 + s.x), w16(uint16_t(rng()))}};
                        }};
    m["prepare_in_level_states"] = {3, true, nullptr};
    m["CODE_01B25E"] = {3, true, [](StartState& s, std::mt19937& rng) {
                          s.mem = {{0x000203, {uint8_t(rng() % 20), 0, uint8_t(rng() % 2 ? 0 : 9)}}};
                        }};
    m["CODE_01B27B"] = {3, true, nullptr};
    m["CODE_01B292"] = {2, true, [](StartState& s, std::mt19937& rng) {
                          // Random contents let a byte copied to the wrong place show up, which a
                          // uniform fill would hide. The length word 4 at 0x007DF6 means two
                          // entries, in the format that eggs writes.
                          std::vector<uint8_t> snap(0x218);
                          for (auto& b : snap) b = uint8_t(rng());
                          s.mem = {{0x7E79A6, snap}, {0x007DF6, {0x04, 0x00}}};
                        }};
    m["save_egg_inventory"] = {3, true, [](StartState& s, std::mt19937& rng) { eggs(s, rng, rng() % 7); }};
    m["CODE_01B2D6"] = {3, false, [](StartState& s, std::mt19937& rng) {
                          const unsigned n = rng() % 7;
                          std::vector<uint8_t> saved = w16(uint16_t(2 * n));
                          for (unsigned k = 0; k < n; k++) {
                            // One entry in four is forced to 0x0029, since a plain draw from 0x120
                            // values would give it about once in 288. The ID is stored low byte
                            // first, so a single such entry makes the saved list 02 00 29 00.
                            const uint16_t id = rng() % 4 ? uint16_t(rng() % 0x120) : 0x0029;
                            saved.push_back(uint8_t(id));
                            saved.push_back(uint8_t(id >> 8));
                          }
                          s.mem = {{0x7E5D98, saved},
                                   {0x000F00, {uint8_t(rng() % 4 ? 1 : 0), 0, uint8_t(4 * (rng() % 24))}},
                                   {0x00608C, w16(uint16_t(rng()))},
                                   {0x006090, w16(uint16_t(rng()))},
                                   {0x006126, w16(0x0030)}};
                        }};
    m["load_3d_sprite_graphic"] = {
        2, false, [](StartState& s, std::mt19937&) { s.setup = [] { cpu_write8(&g_cpu, 0, 0x2100, 0x80); }; }};
    // Text window steps and glyph routines: DB = $01, as the game runs them.
    auto window = [](StartState& s, std::mt19937& rng) {
      s.db = 0x01;
      s.mem = {{0x000B57, {uint8_t(2 * (rng() % 8))}},
               {0x00021A, {uint8_t(rng() % 8)}},
               {0x0002B8, {uint8_t(rng()), uint8_t(rng() % 100), uint8_t(rng() % 10), 100, 255, 99, 0, 10}},
               {0x000F1E, {0x00, 0x00}},
               {0x00095E, {uint8_t(rng())}}};
    };
    for (const char* n :
         {"CODE_01B5D1", "bank_01_B5E4", "bank_01_B6B9", "bank_01_B6C9", "bank_01_B95B", "bank_01_B9BA"})
      m[n] = {2, false, window};
    for (const char* n : {"CODE_01B785", "CODE_01B7A1", "CODE_01B7B3", "CODE_01B7C5"})
      m[n] = {2, true, [window](StartState& s, std::mt19937& rng) {
                window(s, rng);
                // Even values up to 0x1FE. For a body with 8-bit index registers start_for later
                // cuts this to the low byte, so 0x1FE arrives as 0xFE.
                s.x = uint16_t(2 * (rng() % 0x100));
                s.y = uint16_t(rng() % 24);
                s.mem.push_back({uint32_t(s.dp), w16(uint16_t(rng() & 0x2C00))});
              }};
    m["score_screen_write_number"] = {2, true, [](StartState& s, std::mt19937& rng) {
                                        s.x = uint16_t(2 * (rng() % 10));
                                        s.y = uint16_t(rng() % 3 ? rng() % 10 : 0);
                                        // Nine bytes from direct page + 0x10: the words 0x1000,
                                        // 0x1040, then 0x1080 or 0x10C0, then 0x10C0, and a last
                                        // byte limited to bits 4 and 5. A Y of zero is drawn more
                                        // often than the other digits.
                                        s.mem = {{uint32_t(s.dp + 0x10),
                                                  {0x00, 0x10, 0x40, 0x10, uint8_t(0x80 + rng() % 2 * 0x40), 0x10, 0xC0,
                                                   0x10, uint8_t(rng() & 0x30)}}};
                                      }};
    m["bank_01_D8B5"] = {2, true, [](StartState& s, std::mt19937& rng) {
                           s.mem = {{0x7036BA, {uint8_t(rng())}}, {0x00094A, {uint8_t(rng())}}};
                         }};
    m["CODE_01DEA2"] = {2, true, [](StartState& s, std::mt19937& rng) { s.mem = {{0x000D0F, {uint8_t(rng())}}}; }};
    // Item effects: phase, the amount, sprites with states and property words.
    auto items = [](StartState& s, std::mt19937& rng) {
      std::vector<uint8_t> states(0x60), props(0x60);
      for (int k = 0; k < 24; k++) {
        states[4 * k] = uint8_t(rng() % 0x14);
        // Sets the high byte of the slot's property word in about one slot out of four, to 0x20 or
        // 0x40, so the word reads 0x2000 or 0x4000. The remaining slots keep zero, which gives a
        // routine both kinds within one run.
        props[4 * k + 1] = uint8_t(rng() % 4 ? 0 : 0x20 << (rng() % 2));
      }
      s.mem = {{0x000396, {uint8_t(rng() % 2 ? 0 : rng()), 0x00, 0x01, 0x01, uint8_t(rng() % 2), 0x00}},
               {0x006F00, states},
               {0x006FA2, props},
               {0x0061B6, {uint8_t(4 * (rng() % 24)), 0x00}},
               {0x000057, {uint8_t(2 * (rng() % 4))}},
               {0x000F00, {uint8_t(rng() % 2), 0, 0x10}}};
    };
    for (const char* n : {"bank_01_DAC3", "bank_01_DAE6", "bank_01_DAEB", "bank_01_DB00", "bank_01_DB0E",
                          "bank_01_DB25", "bank_01_DB5C", "bank_01_DB79", "bank_01_DB7E"})
      m[n] = {2, true, items};
    m["setup_bg3_horiz_scroll_hdma"] = {2, true, [](StartState& s, std::mt19937& rng) {
                                          s.db = 0x01;
                                          s.x = uint16_t(2 * (rng() % 15));
                                        }};
    m["setup_special_hdma"] = {2, true, [](StartState& s, std::mt19937& rng) {
                                 s.db = 0x01;
                                 s.x = uint16_t(rng() % 2);
                               }};
    m["CODE_01BF38"] = {
        2, false, [](StartState& s, std::mt19937& rng) {
          s.db = 0x01;
          s.mem = {{0x000F40, {uint8_t(rng())}}, {0x000218, {uint8_t(rng() % 11)}}, {0x000379, {uint8_t(rng() % 3)}}};
        }};
    m["gm_retry_level_cutscene_select"] = {3, false, [](StartState& s, std::mt19937& rng) {
                                             s.db = 0x01;
                                             s.mem = {{0x00008F, {uint8_t(rng() % 2 ? 1 : rng())}},
                                                      {0x704094, {uint8_t(rng() % 2)}},
                                                      {0x00021A, {uint8_t(rng() % 2 ? 0x0B : 0x05)}},
                                                      {0x000203, {0x33}}};
                                           }};
    add_scene_fixtures(m);
    add_menu_fixtures(m);
    return m;
  }();
  return f;
}

// The bank's rows and, as in the program's whole table, the bank-00 row of
// the inline-argument service the scene steps call (without its body: the
// image holds a stand-in there), so that its callers resume past the bytes.
std::vector<DispatchEntry> Bank01Table() {
  size_t n = 0;
  const DispatchEntry* rows = bank01_rows(&n);
  std::vector<DispatchEntry> v(rows, rows + n);
  // The front is the right place: 0x00BE39 is below every bank 01 address, so the ascending order
  // is kept. The 8 must agree with the bank 00 row, or callers would resume at the wrong byte.
  v.insert(v.begin(), DispatchEntry{0x00BE39, {nullptr, nullptr, nullptr, nullptr}, 8});
  return v;
}

StartState start_for(const BodyInfo& b, const Fixture& f, unsigned seed) {
  // The seed and the entry address fix the whole random stream, so a failure reported with its
  // body and seed can be repeated exactly, while different routines get different values for the
  // same seed.
  std::mt19937 rng(seed * 7919u + b.pc);
  StartState s;
  const uint8_t m = b.widths >> 1, x = b.widths & 1;
  s.p = uint8_t((m << 5) | (x << 4) | (rng() & 0xC3));
  s.a = uint16_t(rng());
  s.x = uint16_t(rng());
  s.y = uint16_t(rng());
  s.kind = f.kind;
  if (f.kind == 2) s.caller = 0x01FF00;  // a JSR comes from bank 01
  // Has to come before prepare, which reads s.dp to place its memory. Seed 2 alone uses the
  // shifted page, so a plan with fewer than three seeds would never try it.
  if (f.free_dp && seed == 2) s.dp = 0x0001;
  if (f.prepare) f.prepare(s, rng);
  // Runs after prepare because a fixture may set wider values. With 8-bit index registers the
  // 65816 holds the high bytes of X and Y at zero. A is left whole, since its high byte survives
  // in 8-bit mode.
  if (x) {
    s.x &= 0xFF;
    s.y &= 0xFF;
  }
  return s;
}

// Every body against the interpreter, in the row harness (Rows.*): the
// bank's table, six seeds, the body's hand-over sites. The rows against the
// inventory: Inventory.*.
BankPlan bank_plan() {
  return {"bank01_core", [] { return Bank01Table(); },
          [](Harness& h, const BodyInfo& b, Tally& t) {
            auto it = fixtures().find(b.label);
            // A body without a fixture counts as a failure instead of being skipped, so a newly
            // translated routine cannot go untested unnoticed. The lookup uses the label, while
            // the messages for compared runs use the name.
            if (it == fixtures().end()) {
              t += CheckResult::Fail("no fixture for ") << b.label;
              return;
            }
            Options opt;
            // Filled once per body, since the hand-over sites do not depend on the seed; the start
            // state is made afresh for each run.
            take_handovers(opt, b.handovers, b.handover_count);
            for (unsigned seed = 0; seed < 6; seed++)
              t += h.Compare(b.body, b.pc, start_for(b, it->second, seed), opt) << b.name << " seed " << seed;
          }};
}

}  // namespace plan01

}  // namespace b00test

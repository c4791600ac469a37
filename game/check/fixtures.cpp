#include "game/check/fixtures.h"

#include <algorithm>

#include "game/bank03.h"
#include "game/check/bank_plans.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"
#include "snes/snes.h"

namespace b00test {

namespace {

using Mem = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

std::vector<uint8_t> ramp(size_t n, uint8_t start) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(start + i * 7);
  return v;
}

// Tile animation: D = $420B, DB = $00, X = the routine's table offset.
Fixture anim(uint16_t x) {
  Fixture f;
  f.image = "bank00_anim";
  f.kind = 2;
  f.prepare = [x](StartState& s, std::mt19937& rng) {
    s.dp = 0x420B;
    s.x = x;
    auto r = [&](unsigned n) { return uint16_t(rng() % n); };
    s.mem = {{0x007974, w16(r(0x100))}, {0x000148, w16(r(18))},   {0x000B6D, w16(r(12))},
             {0x000B67, w16(r(0x38))},  {0x000B69, w16(r(16))},   {0x000B6F, w16(r(8))},
             {0x000B6B, w16(r(16))},    {0x000B71, w16(r(8))},    {0x000CFB, w16(r(2))},
             {0x0061B0, w16(r(2))},     {0x007E08, w16(r(0x10000))}, {0x000146, w16(r(2) ? 0x0A : 1)},
             {0x000136, w16(r(2) ? 0x0A : 1)}};
    s.setup = [] {
      forced_blank();
      cpu_write8(&g_cpu, 0, 0x2115, 0x80);
      cpu_write8(&g_cpu, 0, 0x4300, 0x01);
      cpu_write8(&g_cpu, 0, 0x4301, 0x18);
      snes_refresh_charge();
    };
  };
  return f;
}

Fixture plain(uint8_t kind = 3, Mem mem = {}, bool free_dp = true) {
  Fixture f;
  f.kind = kind;
  f.free_dp = free_dp;
  f.prepare = [mem](StartState& s, std::mt19937&) { s.mem = mem; };
  return f;
}
Fixture with(uint8_t kind, std::function<void(StartState&, std::mt19937&)> prep) {
  Fixture f;
  f.kind = kind;
  f.prepare = std::move(prep);
  return f;
}

// One 12-byte VRAM transfer record.
std::vector<uint8_t> vram_record(uint16_t vmadd, uint32_t src, uint16_t count, uint16_t next) {
  return {uint8_t(vmadd), uint8_t(vmadd >> 8), 0x80, 0x01, 0x18, uint8_t(src), uint8_t(src >> 8),
          uint8_t(src >> 16), uint8_t(count), uint8_t(count >> 8), uint8_t(next), uint8_t(next >> 8)};
}

// Sprite code: D = the sprite direct page, DB = the routine's bank, X = the
// slot offset of a random slot; the slot's words drawn from the seed.
Fixture sprite(const char* image, uint8_t kind, uint8_t db, std::function<void(StartState&, std::mt19937&)> slot) {
  Fixture f;
  f.image = image;
  f.kind = kind;
  f.prepare = [db, slot](StartState& s, std::mt19937& rng) {
    s.dp = 0x7960;
    s.db = db;
    s.x = uint16_t(4 * (rng() % 24));
    s.caller = (uint32_t(db) << 16) | 0xF000;
    slot(s, rng);
  };
  return f;
}

void add_sprite_kinds(std::map<std::string, Fixture>& m) {
  auto init = [](StartState& s, std::mt19937& rng) {
    const uint16_t x = s.x;
    s.mem = {{0x0070E2u + x, w16(uint16_t(rng()))},       {0x007182u + x, w16(uint16_t(rng()))},
             {0x007400u + x, {uint8_t(2 * (rng() % 2)), 0x5A}}, {0x007222u + x, w16(uint16_t(rng()))}};
  };
  m["init_fang_flying"] = sprite("bank07_kinds", 3, 0x07, init);
  m["init_flutter"] = sprite("bank07_kinds", 3, 0x07, init);
  auto step = [](StartState& s, std::mt19937& rng) {
    static const uint16_t kSteps[] = {0, 8, 9, 10, 11, 0x0108};
    s.mem = {{0x0079D6, w16(kSteps[rng() % 6])}, {0x007400, {uint8_t(2 * (rng() % 4))}},
             {0x006090, w16(uint16_t(rng()))},  {0x00609C, w16(uint16_t(rng()))},
             {0x0061B2, w16(uint16_t(rng()))},  {0x007972, {uint8_t(4 * (rng() % 24))}}};
  };
  m["CODE_06C0BB"] = sprite("bank06_kinds", 3, 0x06, step);
  m["CODE_06BEDA"] = sprite("bank06_kinds", 3, 0x06, step);
  m["CODE_03D3F3"] = sprite("bank03_gen", 3, 0x03, [](StartState& s, std::mt19937& rng) {
    std::vector<uint8_t> pages(0x80);
    for (auto& b : pages) b = uint8_t(rng() % 3 ? rng() % 64 : 0x80 | (rng() % 64));
    s.mem = {{0x007964, w16(uint16_t(rng()))}, {0x000150, w16(uint16_t(rng() % 4))},
             {0x006CAA, pages}, {0x001400, ramp(0x200, uint8_t(rng()))}};
    s.a = uint16_t(rng());
  });
  m["CODE_03D5E4"] = sprite("bank03_gen", 3, 0x03, [](StartState& s, std::mt19937& rng) {
    std::vector<uint8_t> states(0x60), keys(0x60), words(0x60);
    for (size_t i = 0; i < 0x60; i++) {
      states[i] = uint8_t(rng() % 2 ? 0x10 : 0);
      keys[i] = uint8_t(rng() % 3 ? 2 * (rng() % 16) : 0xFF);
      words[i] = uint8_t(rng());
    }
    s.mem = {{0x006F00, states}, {0x007722, keys}, {0x007402, words}, {0x007ECC, w16(uint16_t(rng()))},
             {0x007ECE, ramp(0x20, 0x01)}};
  });
  // The player-hit response: the defeat state, the three protections, the
  // player state and height near their limits, and a listed mode index.
  m["player_hit_sprite"] = sprite("bank03_share2", 3, 0x00, [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    s.mem = {{0x007E04, w16(pick({0, 0, 0, 1}))},        {0x007972, {uint8_t(pick({0, 0x18, 0x5C}))}},
             {0x0061D6, w16(pick({0, 0, 0, 1}))},        {0x0061AE, w16(pick({0, 0, 0, 2}))},
             {0x0010DA, w16(pick({0, 0, 0, 0x80}))},     {0x0060AC, w16(pick({0, 2, 3}))},
             {0x0060B2, w16(pick({0xFFF0, 0xFFEF, 0x00D8, 0x00D9, 0x0040}))},
             {0x0060AE, {uint8_t(2 * (rng() % 10))}}};
  });
  // The contact effect: sprite and player positions (sums across $8000
  // included), the cool-down ready or running, the ambient slot handed back.
  auto effect = [](StartState& s, std::mt19937& rng) {
    const uint16_t x = s.x;
    s.mem = {{0x0070E2u + x, w16(uint16_t(rng()))}, {0x007182u + x, w16(uint16_t(rng()))},
             {0x00608C, w16(uint16_t(rng()))},      {0x006090, w16(uint16_t(rng()))},
             {0x000CCE, w16(uint16_t(rng() % 2 ? 0 : 1 + rng() % 16))},
             {0x000F38, {uint8_t(4 * (rng() % 16))}}};
  };
  for (const char* name : {"CODE_03B50B", "CODE_03B51F", "CODE_03B523"})
    m[name] = sprite("bank03_share2", 3, 0x00, effect);
  m["CODE_03B595"] = sprite("bank03_share2", 3, 0x00, effect);
  // Motion: speeds, targets and steps of either sign, near each other or
  // not; fractions near a carry.
  m["CODE_03B69D"] = sprite("bank03_share2", 3, 0x00, [](StartState& s, std::mt19937& rng) {
    const uint16_t x = s.x;
    auto r16 = [&] { return uint16_t(rng() % 3 ? rng() % 0x400 - 0x200 : rng()); };
    for (uint32_t base : {0x7220u, 0x75E0u, 0x7540u, 0x70E0u, 0x7180u, 0x70E2u, 0x7182u})
      for (int axis = 0; axis < 2; axis++) s.mem.push_back({base + x + 2 * axis, w16(r16())});
  });
  // The map point's two words, of either sign, a byte of them zero or not.
  m["CODE_03C640"] = sprite("bank03_share2", 3, 0x00, [](StartState& s, std::mt19937& rng) {
    auto word = [&] { return w16(uint16_t(rng() % 4 ? rng() : rng() & 0xFF00)); };
    s.mem = {{0x007900u + s.x, word()}, {0x007902u + s.x, word()}, {0x007965, {uint8_t(rng())}}};
  });
  // The key table with repeats, the key drawn from it or from $6EB5 only.
  m["CODE_03C878"] = sprite("bank03_share2", 3, 0x00, [](StartState& s, std::mt19937& rng) {
    std::vector<uint8_t> keys(7);
    for (auto& k : keys) k = uint8_t(rng() % 8);
    s.mem = {{0x006EB5, keys}, {0x007180u + s.x, w16(uint16_t(rng()))}};
    s.y = uint16_t(rng() % 9);
  });
  // The replacement: screen words at and around their limits, the current
  // slot the one defeated or another; the position bits choosing the ID.
  m["bank_03_C0AD"] = sprite("bank03_share2", 3, 0x03, [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    const uint16_t cur = uint16_t(4 * (rng() % 24));
    s.y = rng() % 2 ? cur : uint16_t(4 * (rng() % 24));
    s.mem = {{0x007960, w16(pick({0, 0, 0, 0x8000, 1}))},  {0x007A29, w16(pick({0, 0, 0, 1}))},
             {0x007680u + s.x, w16(pick({0x00F8, 0x00F9, 0xFFF8, 0xFFF7, 0x0010}))},
             {0x007682u + s.x, w16(pick({0x00CB, 0x00CC, 0x0020}))}, {0x007972, {uint8_t(cur)}},
             {0x0070E2u + cur, w16(uint16_t(rng()))},  {0x007182u + cur, w16(uint16_t(rng()))}};
    s.a = uint16_t(rng() % 2 ? 0 : rng());
  });
  // Knocking away: the player's speed of either sign (and $8000), the
  // finish-off flag set or clear.
  m["CODE_03A1D6"] = sprite("bank03_share2", 2, 0x03, [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    s.mem = {{0x0060A8, w16(pick({0x8000, 0x0400, 0xFC00, 0, 1, uint16_t(rng())}))},
             {0x007D96u + s.x, w16(pick({0, 0, 1}))}, {0x007972, {uint8_t(s.x)}},
             {0x000F38, {uint8_t(4 * (rng() % 16))}}};
  });
  // The handlers run the routines above for the current sprite [$12].
  auto handler = [knock = m["CODE_03A1D6"].prepare, hit = m["player_hit_sprite"].prepare](
                     StartState& s, std::mt19937& rng) {
    hit(s, rng);
    auto mem = s.mem;
    knock(s, rng);
    s.mem.insert(s.mem.end(), mem.begin(), mem.end());
    s.mem.push_back({0x007972, {uint8_t(4 * (rng() % 24))}});
  };
  for (const char* name : {"bank_03_A6D6", "CODE_03A789", "bank_03_A7A4", "bank_03_A806"}) {
    m[name] = sprite("bank03_share2", 2, 0x03, [](StartState&, std::mt19937&) {});
    m[name].prepare = handler;
  }
  m["CODE_03B716"] = sprite("bank03_share2", 3, 0x00, [](StartState& s, std::mt19937& rng) {
    const uint16_t x = s.x;
    auto flag = [&] { return uint8_t(rng() % 4 ? 0 : 1 + rng() % 255); };
    s.mem = {{0x0061B0, {flag()}}, {0x000B55, {flag()}}, {0x000398, {flag()}}};
    for (uint32_t t : {0x7A96u, 0x7A98u, 0x7AF6u, 0x7AF8u})
      s.mem.push_back({t + x, {uint8_t(rng() % 3), uint8_t(rng())}});
  });
  auto selector = [](StartState& s, std::mt19937& rng) {
    s.db = 0x13;
    s.caller = 0x13F000;
    const uint8_t w = uint8_t(1 + rng() % 4), hgt = uint8_t(1 + rng() % 4);
    s.mem = {{0x000028, {uint8_t(rng() % w), 0, w, 0, uint8_t(rng() % hgt), 0, hgt, 0}},
             {0x0000A1, {uint8_t(rng() % 0x5E)}}};
  };
  m["CODE_138645"] = with(2, selector);
  m["CODE_138645"].image = "bank13_objects";
  m["CODE_138666"] = with(2, selector);
  m["CODE_138666"].image = "bank13_objects";
  // The egg list's count word is twice its up to six entries: the saving
  // of the list that the exit calls counts down by two to zero.
  auto exit = [](StartState& s, std::mt19937& rng) {
    s.mem = {{0x00608C, w16(uint16_t(rng()))}, {0x006090, w16(uint16_t(rng()))},
             {0x007972, w16(uint16_t(rng()))}, {0x007DF6, w16(uint16_t(2 * (rng() % 7)))}};
  };
  auto spawns = [](StartState& s, std::mt19937& rng) {
    const bool full = rng() % 3 == 0;
    std::vector<uint8_t> states(0x60);
    for (size_t i = 0; i < 0x60; i += 4) states[i] = uint8_t(full || rng() % 2 ? 0x10 : 0);
    s.mem = {{0x006F00, states}, {0x007960, w16(uint16_t(rng()))}, {0x007962, w16(uint16_t(rng()))},
             {0x000218, w16(uint16_t(rng() % 6))},
             // Slot 0 as often as not: its zero offset is the one load whose flags tell
             // the last two loads before the player reset apart.
             {0x007972, {uint8_t(rng() % 2 ? 0 : 4 * (rng() % 24))}}};
  };
  for (const char* l : {"CODE_028922", "CODE_02E191", "CODE_02E19C", "CODE_02E1A6"})
    m[l] = sprite("bank02_sprites", 3, 0x02, spawns);
  m["CODE_02A4B5"] = sprite("bank02_sprites", 3, 0x02, exit);
  m["CODE_02A4CB"] = sprite("bank02_sprites", 3, 0x02, exit);
  // Ambient puffs and the item launch: ambient entries free or all busy, the
  // rotating index at and near its wrap; positions across $8000.
  auto ambient = [](StartState& s, std::mt19937& rng) {
    std::vector<uint8_t> busy(0x40, 0);
    const bool full = rng() % 3 == 0;
    for (size_t i = 0; i < 0x40; i += 4) busy[i] = uint8_t(full || rng() % 2 ? 1 : 0);
    s.mem = {{0x006EC0, busy},
             {0x007E4A, {uint8_t(4 * (rng() % 16)), 0x00}},
             {0x0070E2u + s.x, w16(uint16_t(rng()))},
             {0x007182u + s.x, w16(uint16_t(rng()))},
             {0x00608C, w16(uint16_t(rng()))},
             {0x006090, w16(uint16_t(rng() % 2 ? rng() % 0x20 : rng()))}};
  };
  for (const char* l : {"CODE_02808C", "CODE_0280AC", "CODE_02A4F4", "CODE_029AC6"})
    m[l] = sprite("bank02_sprites", 3, 0x02, ambient);
  // The star transformation: every state class, protected and exempt IDs,
  // the player holding something or not, the tied slot one of the walked.
  auto stars = [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    std::vector<uint8_t> st(0x60), prop(0x60), id(0x60), contact(0x60);
    for (size_t i = 0; i < 0x60; i += 4) {
      const uint16_t state = pick({0, 2, 6, 8, 0x0C, 0x0E, 0x10, 0x8000});
      const uint16_t p = pick({0, 0x2000, 0x4000, 0x6000, 0x9FFF});
      const uint16_t who = pick({0x00CD, 0x00CE, 0x0026, 0x0027, 0x01CD});
      st[i] = uint8_t(state), st[i + 1] = uint8_t(state >> 8);
      prop[i + 2] = uint8_t(p), prop[i + 3] = uint8_t(p >> 8);
      id[i] = uint8_t(who), id[i + 1] = uint8_t(who >> 8);
      contact[i + 2] = uint8_t(rng() % 2 ? 0 : 1 + rng() % 255);
    }
    s.mem = {{0x006F00, st}, {0x006FA0, prop}, {0x007360, id}, {0x007D36, contact},
             {0x006162, w16(pick({0, 0, 0x0100, 0x0001}))},
             {0x0061B6, {uint8_t(4 * (rng() % 24)), uint8_t(rng())}}};
    s.a = uint16_t(rng());
  };
  m["transform_enemies_stars"] = sprite("bank02_sprites", 3, 0x02, stars);
  m["bank_02_94B7"] = sprite("bank02_sprites", 3, 0x02, stars);
  // The egg list: up to six entries of every handled ID (and aliases, and
  // IDs past the table), links 1-$7F, sprite slots and ambient entries free
  // or busy.
  auto eggs = [stars, ambient](StartState& s, std::mt19937& rng) {
    stars(s, rng);
    auto star_mem = s.mem;
    ambient(s, rng);
    s.mem.insert(s.mem.begin(), star_mem.begin(), star_mem.end());
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    const unsigned n = rng() % 7;
    std::vector<uint8_t> list(16, 0);
    for (unsigned k = 0; k < n; k++) {
      const uint16_t slot = uint16_t(4 * (rng() % 24));
      list[2 * k] = uint8_t(slot);
      const uint16_t who = uint16_t(pick({0x22, 0x23, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0xA2, 0x122, 0x2C, 0x21}));
      s.mem.push_back({0x007360u + slot, w16(who)});
      s.mem.push_back({0x0079D8u + slot, {uint8_t(k + 1), uint8_t(rng())}});
      s.mem.push_back({0x0070E2u + slot, w16(uint16_t(rng()))});
      s.mem.push_back({0x007182u + slot, w16(uint16_t(rng()))});
    }
    std::vector<uint8_t> states(0x60, 0x10);
    for (size_t i = 0x18; i < 0x60; i += 4) states[i] = uint8_t(rng() % 3 ? 0x10 : 0);
    s.mem.push_back({0x006F00, states});
    s.mem.push_back({0x007DF6, {uint8_t(2 * n), 0x00}});
    s.mem.push_back({0x007DF8, list});
    s.mem.push_back({0x007972, {uint8_t(4 * (rng() % 24))}});
    s.y = uint16_t(4 * (rng() % 24));
    s.mem.push_back({0x007360u + s.y, w16(uint16_t(pick({0x22, 0x26, 0x27, 0x28})))});
    s.mem.push_back({0x0079D8u + s.y, {uint8_t(1 + rng() % 0x7F), uint8_t(rng())}});
  };
  m["CODE_02A982"] = sprite("bank02_sprites", 3, 0x02, eggs);
  for (const char* l : {"bank_02_A981", "bank_02_A9CB", "bank_02_AA20", "bank_02_AA2A", "bank_02_AA36"})
    m[l] = sprite("bank02_sprites", 2, 0x02, eggs);
  // Defeat set-up: link bytes none, slot 0, other slots (and values that
  // are no slot + 1), slot 0's step 9 or another, positions near a carry.
  auto defeat = [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    const uint16_t x = s.x;
    const uint8_t link = uint8_t(pick({0, 1, 5, 0x5D, uint16_t(1 + 4 * (rng() % 24)), 0x02}));
    s.mem = {{0x0079D8u + x, {link, uint8_t(rng())}},
             {0x0070E2u + x, w16(uint16_t(rng()))},
             {0x007182u + x, w16(uint16_t(pick({0xFFF8, 0x7FFA, uint16_t(rng())})))},
             {0x0079D6, w16(pick({9, 8, 11}))},
             {0x007972, {uint8_t(4 * (rng() % 24))}}};
    for (uint32_t t : {0x6FA0u, 0x6FA2u, 0x7040u, 0x7042u, 0x74A0u, 0x7900u, 0x7978u, 0x7A38u, 0x7AF8u})
      s.mem.push_back({t + x, w16(uint16_t(rng()))});
    s.a = uint16_t(rng());
  };
  for (const char* l : {"CODE_02B2BB", "CODE_02AE7D"}) m[l] = sprite("bank02_sprites", 3, 0x02, defeat);
  for (const char* l : {"CODE_02B2AE", "CODE_02B13D", "CODE_02B657", "CODE_02B6B2"})
    m[l] = sprite("bank02_sprites", 2, 0x02, defeat);
  m["CODE_02BC22"] = plain();
  m["CODE_02BC22"].image = "bank02_sprites";
  m["CODE_13AC04"] = with(2, [](StartState& s, std::mt19937& rng) {
    s.db = 0x13;
    s.caller = 0x13F000;
    const uint16_t tile = uint16_t(rng());
    s.mem = {{0x000012, w16(tile)}, {0x001A62, w16(rng() % 2 ? uint16_t(tile & 0xFF00) : uint16_t(rng()))}};
  });
  m["CODE_13AC04"].image = "bank13_objects";
  // Level-object callbacks: D = 0, DB = $13, the object's cell words, a
  // screen page table (some screens without a page) and a map region.
  auto cell = [](StartState& s, std::mt19937& rng) {
    s.db = 0x13;
    s.caller = 0x12F000;
    std::vector<uint8_t> pages(0x80);
    for (auto& b : pages) b = uint8_t(rng() % 4 ? rng() % 4 : 0x80);
    const uint8_t w = uint8_t(1 + rng() % 4), hgt = uint8_t(1 + rng() % 6);
    const uint16_t pos = uint16_t(rng() & 0x7FFF);
    s.mem = {{0x000012, w16(uint16_t(rng() % 2 ? 0x9214 : rng()))},
             {0x00001B, w16(pos)},
             {0x00001D, w16(uint16_t(2 * (rng() % 0x400)))},
             {0x000028, {uint8_t(rng() % w), 0, w, 0, uint8_t(rng() % hgt), 0, hgt, 0}},
             {0x006CAA, pages},
             {0x7F8000, ramp(0x800, uint8_t(rng()))}};
  };
  m["CODE_13958C"] = with(3, [cell](StartState& s, std::mt19937& rng) {
    cell(s, rng);
    // Styles 0-12, and selectors the head table does not hold.
    static const uint8_t kStyles[] = {0, 2, 4, 6, 8, 10, 12, 14, 1};
    s.mem.push_back({0x0000A1, {kStyles[rng() % 9], 0}});
  });
  for (const char* l : {"bank_13_95CE", "bank_13_95EA"})
    m[l] = with(2, [cell](StartState& s, std::mt19937& rng) {
      cell(s, rng);
      s.mem.push_back({0x00002C, {uint8_t(rng() % 4), 0}});
      s.y = uint16_t(2 * (rng() % 4));
    });
  m["bank_13_907E"] = with(2, [cell](StartState& s, std::mt19937& rng) {
    cell(s, rng);
    s.a = rng() % 4 ? 0x9500 : uint16_t(rng());
    s.x = uint16_t(2 * (rng() % 2));
  });
  for (const char* l : {"CODE_13958C", "bank_13_95CE", "bank_13_95EA", "bank_13_907E"})
    m[l].image = "bank13_objects";
  m["bank_03_E2CC"] = sprite("bank03_gen", 2, 0x03, [](StartState& s, std::mt19937& rng) {
    s.y = uint16_t(2 * (rng() % 4));
    s.mem = {{0x000C3E, w16(uint16_t(rng() % 2 ? 0 : rng()))}, {0x000039, w16(uint16_t(rng()))},
             {0x000C0Cu + s.y, {uint8_t(rng())}}, {0x000C04u + s.y, w16(0x0001)}, {0x7028CA, ramp(0x100, 0x01)}};
  });
  m["bank_03_E190"] = sprite("bank03_gen", 2, 0x03, [](StartState& s, std::mt19937& rng) {
    s.y = uint16_t(2 * (rng() % 4));
    std::vector<uint8_t> list(8), rel(0xC0);
    for (int k = 0; k < 4; k++) list[2 * k] = uint8_t(4 * (rng() % 24));
    // Relative positions near (-256 ... +511) or far, edges included.
    static const uint16_t kRel[] = {0xFF00, 0x01FF, 0x0200, 0xFEFF, 0x0000, 0x8000};
    for (size_t i = 0; i < rel.size(); i += 2) {
      const uint16_t v = kRel[rng() % 6];
      rel[i] = uint8_t(v);
      rel[i + 1] = uint8_t(v >> 8);
    }
    s.mem = {{0x000FEF, list},
             {0x000FF7, {uint8_t(2 + 2 * (rng() % 4)), 0x00}},
             {0x007680, rel},
             {0x000C0Cu + s.y, {uint8_t(rng())}},
             {0x000C04u + s.y, w16(0x0001)},
             {0x7028CA, ramp(0x100, 0x01)}};
  });
  // The periodic generators: enable words off now and then, freeze bytes
  // (high bytes included), countdowns and counts at their limits, sprite
  // slots free or all busy, random_number and the screen drawn from the seed.
  auto generator = [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    auto flag = [&] { return w16(rng() % 5 ? 0 : pick({0x0001, 0x0100, 0x8000})); };
    s.y = uint16_t(2 * (rng() % 4));
    std::vector<uint8_t> states(0x60, 0x10);
    if (rng() % 4)
      for (size_t i = 0x18; i < 0x60; i += 4) states[i] = uint8_t(rng() % 2 ? 0 : 0x10);
    s.mem = {{0x006F00, states},
             {0x0061B0, flag()},
             {0x000B55, flag()},
             {0x000398, flag()},
             {0x000039, w16(uint16_t(rng()))},
             {0x00003B, w16(uint16_t(rng()))},
             {0x000073, w16(pick({0, 2}))},
             {0x007970, w16(uint16_t(rng()))},
             {0x00608C, w16(uint16_t(rng()))},
             {0x0060A8, w16(pick({0, 0, 0x0100, 0xFF00, 0x8000}))},
             {0x0060C4, w16(pick({0, 2}))},
             {0x000FED, w16(pick({0x000B, 0x000C, 0x8000, 0xFFFF, 0}))},
             {0x000C0Cu + s.y, {uint8_t(rng())}},
             {0x000C04u + s.y, w16(0x0001)},
             {0x7028CA, ramp(0x100, 0x01)}};
    for (uint32_t enable : {0x0C3Au, 0x0C48u, 0x0C6Au, 0x0C74u})
      s.mem.push_back({enable, w16(rng() % 6 ? pick({1, 0x8000}) : 0)});
    for (uint32_t count : {0x0CD2u, 0x0CD4u, 0x0CDAu, 0x0CE2u})
      s.mem.push_back({count, w16(rng() % 3 ? 0 : pick({1, 0x30}))});
    s.mem.push_back({0x000C4A, w16(pick({0, 2, 3, 0xFFFF}))});
    s.mem.push_back({0x000C6C, w16(pick({0, 3, 4, 0x8000}))});
  };
  for (const char* l : {"bank_03_D9E6", "bank_03_DA80", "bank_03_DDDA", "bank_03_E0BF"})
    m[l] = sprite("bank03_gen", 2, 0x03, generator);
  // The row spawner: the screen near the reference or beyond 32 pixels, the
  // countdown run out or not, rows taken, up to eight in play.
  m["bank_03_E30E"] = sprite("bank03_gen", 2, 0x03, [generator](StartState& s, std::mt19937& rng) {
    generator(s, rng);
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    const uint16_t sx = uint16_t(rng());
    s.mem.push_back({0x000039, w16(sx)});
    s.mem.push_back({0x000C44, w16(uint16_t(sx + pick({0x0000, 0x0020, 0xFFE0, 0xFFDF, 0x0021, 0x1234})))});
    s.mem.push_back({0x000C3E, w16(rng() % 6 ? 1 : 0)});
    s.mem.push_back({0x000C40, w16(pick({0, 7, 8}))});
    s.mem.push_back({0x000C42, w16(uint16_t(rng() % 2 ? 0 : rng() & 0xFF))});
    s.mem.push_back({0x000CEA, w16(rng() % 2 ? 0 : 0x0010)});
  });
  // The wave step: enabled (1) or not, a freeze now or just ended, a sound
  // request, set offsets near and past the tables' ends.
  m["bank_03_DCEC"] = sprite("bank03_gen", 2, 0x03, [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    auto flag = [&] { return w16(rng() % 5 ? 0 : pick({0x0001, 0x0100})); };
    s.mem = {{0x000C54, w16(pick({1, 1, 1, 0, 2, 0x0101}))},
             {0x0061B0, flag()},
             {0x000B55, flag()},
             {0x000398, flag()},
             {0x000C56, w16(rng() % 4 ? 0 : 1)},
             {0x000C66, w16(rng() % 2 ? 0 : 1)},
             {0x000C5C, w16(uint16_t(rng() % 8))},
             {0x000C50, w16(pick({0, 8, 16, 24, 0x00F8}))},
             {0x000057, {uint8_t(2 * (rng() % 8)), 0x00}}};
  });
  m["CODE_06A8C8"] = sprite("bank06_kinds", 2, 0x06, [](StartState& s, std::mt19937& rng) {
    s.mem = {{0x007902u + s.x, {uint8_t(rng() % 11)}}, {0x007972, {uint8_t(4 * (rng() % 24))}}};
  });
}

// The lower share of bank 03: the defeat exemption test over the exempt
// IDs and others, the contact dispatch over the table's indexes.
void add_bank03_share1(std::map<std::string, Fixture>& m) {
  m["CODE_03B24B"] = sprite("bank03_share1", 3, 0x03, [](StartState& s, std::mt19937& rng) {
    static const uint16_t kIds[] = {0x001E, 0x0133, 0x012A, 0x009B, 0x0074, 0x0156, 0x0155, 0x0000};
    s.mem = {{0x007360u + s.x, w16(rng() % 4 ? kIds[rng() % 8] : uint16_t(rng()))},
             {0x007972, {uint8_t(4 * (rng() % 24))}}};
  });
  m["CODE_03B133"] = sprite("bank03_share1", 3, 0x03, [](StartState& s, std::mt19937& rng) {
    // Even indexes: an odd one takes its word across two entries, which
    // names no routine of this image.
    s.mem = {{0x007D36u + s.x, {uint8_t(rng())}}, {0x000F62, {uint8_t(2 * (rng() % 4))}}, {0x000F64, {0x00}}};
  });
  m["CODE_03B20B"] = sprite("bank03_share1", 3, 0x03, [](StartState& s, std::mt19937& rng) {
    s.mem = {{0x0060D4, {uint8_t(rng())}}, {0x000F66, {uint8_t(rng())}}};
  });
  // Clearing every slot: the ten lowest families filled from the seed.
  m["clear_all_sprites"] = sprite("bank03_share1", 3, 0x03, [](StartState& s, std::mt19937& rng) {
    std::vector<uint8_t> t(10 * 0xA0);
    for (auto& b : t) b = uint8_t(rng());
    s.mem = {{0x006EC0, t}};
  });
  // Spawning: slot states free or taken (all taken now and then), the six
  // set codes, starting slots of the Y-taking entries, IDs of the whole
  // range and $0108 with or without its own property word.
  auto spawn = [](StartState& s, std::mt19937& rng) {
    const bool full = rng() % 4 == 0;
    std::vector<uint8_t> states(0x60);
    for (size_t i = 0; i < 0x60; i += 4) {
      states[i] = uint8_t(full || rng() % 2 ? 0x10 : 0);
      states[i + 1] = uint8_t(rng() % 8 ? 0 : 1);
    }
    std::vector<uint8_t> codes(6), fill(0x60);
    for (auto& b : codes) b = uint8_t(rng() % 8 ? rng() : 0x58);
    for (auto& b : fill) b = uint8_t(rng());
    const uint16_t id = uint16_t(rng() % 4 ? rng() % 0x1FF : 0x0108);
    s.a = id;
    s.y = uint16_t(4 * (1 + rng() % 23));
    s.mem = {{0x006F00, states}, {0x006EB6, codes}, {0x007900, fill}, {0x007360u + s.x, w16(id)},
             {0x007360u + s.y, w16(id)}, {0x007862u + s.x, w16(uint16_t(rng()))},
             {0x007040u + s.x, w16(uint16_t(rng()))}};
  };
  for (const char* l : {"spawn_sprite_init", "CODE_03A34E", "spawn_sprite_active", "spawn_sprite_active_y",
                        "spawn_sprite", "CODE_039D68"})
    m[l] = sprite("bank03_share1", 3, 0x03, spawn);
  // Removal: spawn-list indexes, graphics keys with and without a slot, the
  // player's tie to this slot (its low byte only) or to another.
  auto remove = [](StartState& s, std::mt19937& rng) {
    const uint16_t x = s.x;
    const uint8_t tie = rng() % 2 ? uint8_t(x) : uint8_t(4 * (rng() % 24));
    s.mem = {{0x0074A0u + x, {uint8_t(rng() % 3 ? rng() % 0x40 : 0xFF), uint8_t(rng())}},
             {0x007722u + x, {uint8_t(rng() % 3 ? 2 * (rng() % 16) : 0x80 | rng()), uint8_t(rng())}},
             {0x0061B6, {tie, uint8_t(rng() % 2)}},
             {0x007ECC, w16(uint16_t(rng()))},
             {0x007ECE, ramp(0x20, uint8_t(rng()))},
             {0x7028CA, ramp(0x100, 0x01)}};
  };
  m["despawn_sprite_stage_ID"] = sprite("bank03_share1", 3, 0x03, remove);
  m["despawn_sprite_free_slot"] = sprite("bank03_share1", 3, 0x03, remove);
  // The hit effect: the cooldown ready or running, pair tables and
  // distances of either sign (and $FFFF), positions whose sums wrap.
  auto hit = [](StartState& s, std::mt19937& rng) {
    const uint16_t x = s.x;
    auto any = [&] { return w16(uint16_t(rng() % 4 ? rng() : 0xFFFF)); };
    s.mem = {{0x000CCE, w16(uint16_t(rng() % 3 ? 0 : 1 + rng() % 16))},
             {0x000057, {uint8_t(rng() % 0x20), 0x00}},
             {0x000F38, {uint8_t(4 * (rng() % 16))}},
             {0x007C16u + x, any()}, {0x007C18u + x, any()}, {0x007C76u + x, any()}, {0x007C78u + x, any()},
             {0x007CD6u + x, any()}, {0x007CD8u + x, any()}, {0x00608C, any()}, {0x006090, any()},
             {0x006122, any()}};
  };
  for (const char* l : {"CODE_03A0A1", "CODE_03A0E5", "CODE_03A0E7"}) m[l] = sprite("bank03_share1", 3, 0x03, hit);
  // Contact types of either sign, the table's even indexes and 1 (its word
  // taken across two entries names a routine of the image).
  m["CODE_03A1BE"] = sprite("bank03_share1", 3, 0x03, [](StartState& s, std::mt19937& rng) {
    static const uint8_t kIndex[] = {0, 1, 2, 4, 6};
    s.mem = {{0x007D36u + s.x, {uint8_t(rng())}}, {0x000F62, {kIndex[rng() % 5]}}, {0x000F6A, {0x00}}};
  });
}

// Callers of ours in the share2 image ($03:F100): a sprite routine calling
// the contact dispatcher, and a dispatcher-like frame calling the riding
// handler; each clears $0F5E when it resumes and returns.
int share2_sprite_routine(CpuState* cpu) {
  KIT_ENTER("share2_sprite_routine", 0x03);
  kit::charge(cpu, F, KIT_COST(0, 1, {0x22, 0xB7, 0xA5, 0x03}));
  static const kit::Bodies kDispatch = {{nullptr, CODE_03A5B7_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsl(cpu, F, 0x03F100, 0x03A5B7, kDispatch));
  kit::block(cpu, F, KIT_COST(0, 1, {0x9C, 0x5E, 0x0F}, {0x6B}));
  kit::wr16(cpu, kit::abs(cpu, 0x0F5E), 0);
  return kit::rtl(cpu, F, 0x03F107);
}
int share2_dispatch_frame(CpuState* cpu) {
  KIT_ENTER("share2_dispatch_frame", 0x03);
  kit::charge(cpu, F, KIT_COST(0, 1, {0x20, 0xF5, 0xA6}));
  static const kit::Bodies kRide = {{nullptr, bank_03_A6F5_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsr(cpu, F, 0x03F108, 0x03A6F5, kRide));
  kit::block(cpu, F, KIT_COST(0, 1, {0x9C, 0x5E, 0x0F}, {0x6B}));
  kit::wr16(cpu, kit::abs(cpu, 0x0F5E), 0);
  return kit::rtl(cpu, F, 0x03F10E);
}
int share2_defeat_frame(CpuState* cpu) {
  KIT_ENTER("share2_defeat_frame", 0x03);
  kit::charge(cpu, F, KIT_COST(0, 1, {0x20, 0xC2, 0xB3}));
  static const kit::Bodies kDrop = {{nullptr, CODE_03B3C2_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsr(cpu, F, 0x03F10F, 0x03B3C2, kDrop));
  kit::block(cpu, F, KIT_COST(0, 1, {0x9C, 0x5E, 0x0F}, {0x6B}));
  kit::wr16(cpu, kit::abs(cpu, 0x0F5E), 0);
  return kit::rtl(cpu, F, 0x03F115);
}

// Bank 03 from $03:9F91: the contact dispatch and its handlers over the
// contact types, the vertical band's edges, the player's speed around the
// knock-away limit, every property kind, and the carrying states.
void add_bank03_share2(std::map<std::string, Fixture>& m) {
  auto contact = [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    const uint16_t x = s.x;
    const uint16_t cur = rng() % 4 ? x : uint16_t(4 * (rng() % 24));
    const uint16_t other = uint16_t(4 * (rng() % 24));
    s.mem = {{0x007D36u + x, {uint8_t(pick({0, 0x7F, 0x80, 0xFF, 0xC3}))}},
             {0x007D96u + x, w16(pick({0, 0, 0, 0, 1}))},
             {0x007C18u + x, w16(pick({0xFFF6, 0xFFF5, 0x0000, 0xFFFF, uint16_t(rng())}))},
             {0x007BB8u + x, w16(pick({0, 0, 4}))},
             {0x006122, w16(pick({0, 0, 0xFFFC}))},
             {0x0060AA, w16(pick({0, 0x0100, 0x8000, 0xFC00}))},
             {0x006FA0u + x, w16(uint16_t(rng()))},
             {0x006FA2u + x, w16(uint16_t(rng() % 2 ? rng() & 0x9FFF : rng()))},
             {0x0060D8, w16(pick({0, 0, 1}))},
             {0x0060A8, w16(pick({0x03FF, 0x0400, 0x8000, 0xFC01, 0xFC00, 0}))},
             {0x0061B6, {uint8_t(pick({x, 0, other})), uint8_t(rng())}},
             {0x007972, {uint8_t(cur)}},
             {0x0060C0, w16(pick({0, 8}))},
             {0x007C16u + cur, w16(uint16_t(rng()))},
             {0x000146, {uint8_t(pick({9, 9, 0x0D, 0x109}))}},
             {0x0060D4, w16(pick({0, 0, 1}))},
             {0x000D94, w16(pick({0, 0, 0, 1}))},
             {0x0060FC, w16(pick({0, 0x0008, 0x0010, 0x0021, 0x0042, 0x0001}))},
             {0x006090, w16(uint16_t(rng()))},
             {0x006EBE, w16(uint16_t(rng()))},
             {0x00608C, w16(uint16_t(rng()))},
             {0x0061B4, w16(uint16_t(rng()))},
             {0x000CCE, w16(pick({0, 3}))},
             {0x000F38, {uint8_t(4 * (rng() % 16))}},
             {0x000F5E, w16(0xFFFF)}};
    for (uint16_t slot : {x, cur})
      for (uint32_t a : {0x7C18u, 0x7BB8u, 0x7182u, 0x7222u, 0x72C0u, 0x70E2u, 0x6FA0u, 0x6FA2u})
        if (slot != x || (a != 0x7C18u && a != 0x7BB8u && a != 0x6FA0u && a != 0x6FA2u))
          s.mem.push_back({a + slot, w16(a == 0x7222u || a == 0x72C0u ? uint16_t(rng() % 0x400 - 0x200) : uint16_t(rng()))});
    s.mem.push_back({0x006FA0u + cur, w16(uint16_t(rng()))});
    // The hit response's words: mostly reachable.
    s.mem.push_back({0x0060B2, w16(0x0040)});
    s.mem.push_back({0x0060AE, {uint8_t(2 * (rng() % 10))}});
  };
  m["CODE_03A5B7"] = sprite("bank03_share2", 3, 0x03, contact);
  m["CODE_03A5B7"].outer = share2_sprite_routine;
  m["CODE_03A5B7"].outer_pc = 0x03F100;
  m["bank_03_A6F5"] = sprite("bank03_share2", 3, 0x03, contact);
  m["bank_03_A6F5"].outer = share2_dispatch_frame;
  m["bank_03_A6F5"].outer_pc = 0x03F108;
  m["bank_03_A66D"] = sprite("bank03_share2", 2, 0x03, contact);
  // The egg list: empty to full, trailing eggs of IDs $27 and $29, a stale
  // high byte of the count and of dp $13; the egg to remove listed (its link
  // valid) or not (0, bit 7 set).
  // Returns the listed slots.
  auto eggs = [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    std::vector<uint8_t> slots(24);
    for (size_t i = 0; i < 24; i++) slots[i] = uint8_t(4 * i);
    std::shuffle(slots.begin(), slots.end(), rng);
    const unsigned n = rng() % 7;
    const uint16_t x = s.x;
    std::vector<uint8_t> list(12, 0), listed;
    for (unsigned i = 0; i < n; i++) {
      const uint8_t e = slots[i] == x ? slots[23] : slots[i];
      list[2 * i] = e;
      listed.push_back(e);
      s.mem.push_back({0x007360u + e, w16(pick({0x27, 0x29, 0x28, 0x0100}))});
      s.mem.push_back({0x0079D8u + e, w16(uint16_t(2 * i + 2))});
      s.mem.push_back({0x0077C2u + e, {uint8_t(pick({0, 2}))}});
    }
    s.mem.push_back({0x007DF8, list});
    s.mem.push_back({0x007DF6, {uint8_t(2 * n), uint8_t(rng() % 3 ? 0 : rng())}});
    s.mem.push_back({0x007972, {uint8_t(x), uint8_t(rng() % 2 ? 0 : rng())}});
    s.mem.push_back({0x000146, {uint8_t(pick({0x0D, 0x0C}))}});
    for (uint32_t a : {0x6FA0u, 0x6FA2u, 0x7040u, 0x7360u}) s.mem.push_back({a + x, w16(uint16_t(rng()))});
    if (rng() % 3) s.mem.push_back({0x007360u + x, w16(pick({0x27, 0x28, 0x29, 0x2A}))});
    return listed;
  };
  // The drops: three of the four IDs and others whose doubled difference
  // has a low byte below 8 (from 8 on the interpreter makes the call through
  // the bytes after the table), the counter around 300, free slots for 0 to
  // 5 items, any count of items (0 runs until the slots run out). ID $25's
  // removal routine has no body yet: run by the interpreter tier it drops
  // the two return addresses and calls on, and the tier takes the return of
  // that call for the end of its frame, so the native run does not follow
  // the game there.
  auto drops = [](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    const uint16_t x = s.x;
    const uint16_t id = pick({0x22, 0x23, 0x24, 0x0122, 0x0124, 0x0322, 0x8023});
    s.mem = {{0x007360u + x, w16(id)},
             {0x0070E2u + x, w16(uint16_t(rng()))},
             {0x007182u + x, w16(uint16_t(rng()))},
             {0x007042u + x, w16(uint16_t(rng()))},
             {0x0003B6, w16(pick({0, 289, 290, 299, 300, 1000}))},
             {0x000F60, {uint8_t(pick({0, 0x18, 0x1C, 0x24, 0x5C}))}},
             {0x007970, w16(uint16_t(rng()))},
             {0x000F5C, w16(uint16_t(rng()))},
             {0x000000, w16(uint16_t(rng()))},
             {0x000002, w16(uint16_t(rng()))},
             {0x007968, w16(pick({0, 1, 2, 5}))},
             {0x007972, {uint8_t(4 * (rng() % 24))}},
             {0x000F5E, w16(0xFFFF)}};
    s.y = uint16_t(4 * (rng() % 24));
    s.a = pick({0, 290, 299, 300, uint16_t(rng())});
  };
  m["CODE_03B3C2"] = sprite("bank03_share2", 3, 0x00, drops);
  m["CODE_03B3C2"].outer = share2_defeat_frame;
  m["CODE_03B3C2"].outer_pc = 0x03F10F;
  m["bank_03_B42A"] = sprite("bank03_share2", 2, 0x03, drops);
  m["make_star_or_coin"] = sprite("bank03_share2", 2, 0x03, drops);
  m["pop_stars_spawn_loop"] = sprite("bank03_share2", 3, 0x00, drops);
  // The defeat: every ID the choice names and its edges (ID $25 left out,
  // as for the drops), the target speed and step around their limits, the
  // hand-over's timer, the coin's bit and sound counter, the current sprite
  // the one defeated or another with the IDs that matter, its direction.
  auto defeat = [drops](StartState& s, std::mt19937& rng) {
    auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
    drops(s, rng);
    const uint16_t x = s.x;
    const uint16_t cur = rng() % 3 ? x : uint16_t(4 * (rng() % 24));
    s.mem.push_back({0x007360u + x, w16(pick({0x22, 0x23, 0x24, 0x26, 0x27, 0x28, 0x29, 0x2B, 0x2C, 0x0107,
                                              0x0115, 0x0100, 0x01A5, 0x01A9, 0x01AA, 0x0050, 0x0021}))});
    if (cur != x) s.mem.push_back({0x007360u + cur, w16(pick({0x0107, 0x0199, 0x0050}))});
    s.mem.push_back({0x007972, {uint8_t(cur)}});
    s.mem.push_back({0x0075E2u + x, w16(pick({0x0400, 0x0401}))});
    s.mem.push_back({0x007542u + x, w16(pick({0x003F, 0x0040}))});
    s.mem.push_back({0x007A98u + x, w16(pick({0, 0, 1}))});
    s.mem.push_back({0x0003B4, {uint8_t(pick({19, 20, 147, 148, 255, 0}))}});
    s.mem.push_back({0x007C76u + cur, w16(pick({0, 1, 0xFFFF, uint16_t(rng())}))});
    s.mem.push_back({0x0061B6, {uint8_t(rng() % 2 ? x : cur ^ 4), 0}});
    s.mem.push_back({0x007978u + x, w16(uint16_t(rng()))});
  };
  for (const char* name : {"CODE_03B25B", "CODE_03B273", "CODE_03B288"})
    m[name] = sprite("bank03_share2", 3, 0x00, defeat);
  m["CODE_039F91"] = sprite("bank03_share2", 3, 0x00, [](StartState& s, std::mt19937& rng) {
    s.mem = {{0x000F46, w16(uint16_t(rng()))}, {0x000F4E, w16(uint16_t(rng()))}};
  });
  m["CODE_03BEB9"] = sprite("bank03_share2", 3, 0x00, [eggs](StartState& s, std::mt19937& rng) { eggs(s, rng); });
  m["CODE_03BF87"] = sprite("bank03_share2", 3, 0x00, [eggs](StartState& s, std::mt19937& rng) {
    const std::vector<uint8_t> listed = eggs(s, rng);
    uint16_t link = uint16_t(rng() % 2 ? 0 : 0x80 | rng());
    if (!listed.empty() && rng() % 4) {
      const size_t i = rng() % listed.size();
      s.x = listed[i];
      link = uint16_t(2 * i + 2);
    }
    s.mem.push_back({0x0079D8u + s.x, w16(link)});
  });
}

// Bank-13 terrain writers: D = 0, DB = $13, the object's cell words, a screen
// page table (some screens without a page), and tile words drawn from one
// small set for the surface words at $1C40-$1D3F, the map and the current
// tile, so that the routines' comparisons meet equal words; the scripted
// random byte and the results of the interpreted helpers from the seed.
void add_bank13_terrain(std::map<std::string, Fixture>& m) {
  auto terrain = [](StartState& s, std::mt19937& rng, uint8_t kind) {
    s.kind = kind;
    s.db = 0x13;
    s.caller = kind == 2 ? 0x13F000 : 0x12F000;
    auto tile = [&] { return uint16_t(0x0120 + rng() % 6); };
    std::vector<uint8_t> pages(0x80), words(0x100), map(0x800);
    for (auto& b : pages) b = uint8_t(rng() % 4 ? rng() % 4 : 0x80);
    for (size_t i = 0; i < words.size(); i += 2) {
      const uint16_t t = tile();
      words[i] = uint8_t(t);
      words[i + 1] = uint8_t(t >> 8);
    }
    for (size_t i = 0; i < map.size(); i += 2) {
      const uint16_t t = rng() % 4 ? tile() : uint16_t(rng());
      map[i] = uint8_t(t);
      map[i + 1] = uint8_t(t >> 8);
    }
    const uint8_t w = uint8_t(1 + rng() % 4), hgt = uint8_t(1 + rng() % 6);
    s.mem = {{0x000012, w16(rng() % 8 ? tile() : uint16_t(rng()))},
             {0x000015, {uint8_t(rng()), 0x00}},
             {0x00001B, w16(uint16_t(rng() & 0x7FFF))},
             {0x00001D, w16(uint16_t(2 * (rng() % 0x400)))},
             {0x000028, {uint8_t(rng() % w), 0, w, 0, uint8_t(rng() % hgt), 0, hgt, 0}},
             {0x001C40, words},
             {0x001FF4, {uint8_t(rng())}},
             {0x001FFE, {uint8_t(rng())}},
             {0x006CAA, pages},
             {0x7F8000, map}};
  };
  auto at = [terrain](uint8_t kind) {
    return [terrain, kind](StartState& s, std::mt19937& rng) { terrain(s, rng, kind); };
  };
  for (const char* l : {"CODE_1380B4", "CODE_138231"}) m[l] = with(3, at(3));
  for (const char* l : {"CODE_138131", "CODE_138073"}) m[l] = with(2, at(2));
  // The right neighbour's word with its flags: zero or negative, unlike its offset.
  m["CODE_13FD61"] = with(2, [terrain](StartState& s, std::mt19937& rng) {
    terrain(s, rng, 2);
    std::vector<uint8_t> map(0x800);
    for (size_t i = 0; i < map.size(); i += 2) map[i + 1] = uint8_t(rng() % 3 == 0 ? 0 : 0x80 | rng());
    s.mem.push_back({0x7F8000, map});
  });
  m["CODE_13816F"] = with(2, [terrain](StartState& s, std::mt19937& rng) {
    terrain(s, rng, 2);
    s.mem.push_back({0x000002, w16(uint16_t(rng()))});
  });
  m["CODE_1382B8"] = with(2, [terrain](StartState& s, std::mt19937& rng) {
    terrain(s, rng, 2);
    s.mem.push_back({0x00000A, w16(uint16_t(rng() % 2))});
  });
  // The two-variant fill: current tiles and tiles above among the ones it
  // converts, variants 0 and 1.
  m["CODE_1396B2"] = with(3, [terrain](StartState& s, std::mt19937& rng) {
    terrain(s, rng, 3);
    static const uint16_t kTiles[] = {0x9B00, 0x9B03, 0x9B04, 0x960F, 0x961C, 0x9200, 0x920E,
                                      0x920F, 0x9213, 0x92FF, 0x963B, 0x1234};
    static const uint16_t kAbove[] = {0x963B, 0x963C, 0x960E, 0x961D, 0x9B05};
    s.mem.push_back({0x000012, w16(kTiles[rng() % 12])});
    s.mem.push_back({0x0000A1, w16(uint16_t(rng() % 3 ? 0 : 2 * (rng() % 4)))});
    std::vector<uint8_t> map(0x800);
    for (size_t i = 0; i < map.size(); i += 2) {
      const uint16_t t = kAbove[rng() % 5];
      map[i] = uint8_t(t);
      map[i + 1] = uint8_t(t >> 8);
    }
    s.mem.push_back({0x7F8000, map});
  });
  // Row lists: variants 0-14 (an odd one now and then), rows past the lists.
  for (const char* l : {"CODE_13F7DF", "CODE_13F9B7"})
    m[l] = with(3, [terrain](StartState& s, std::mt19937& rng) {
      terrain(s, rng, 3);
      const uint8_t hgt = uint8_t(1 + rng() % 16);
      s.mem.push_back({0x00002C, {uint8_t(rng() % hgt), 0, hgt, 0}});
      s.mem.push_back({0x0000A1, w16(uint16_t(rng() % 5 ? 2 * (rng() % 8) : rng() % 16))});
    });
  m["CODE_13F654"] = with(2, [terrain](StartState& s, std::mt19937& rng) {
    terrain(s, rng, 2);
    s.mem.push_back({0x000000, w16(uint16_t(rng() % 4 ? 2 * (rng() % 10) : rng()))});
  });
  // The edge writer: widths of either sign, its table in ROM or work RAM.
  m["CODE_13C969"] = with(2, [terrain](StartState& s, std::mt19937& rng) {
    terrain(s, rng, 2);
    const int w = 1 + int(rng() % 4), hgt = 1 + int(rng() % 4);
    const bool back = rng() % 2;
    const uint16_t col = uint16_t(back ? -int(rng() % w) : int(rng() % w));
    const uint16_t width = uint16_t(back ? -w : w);
    s.mem.push_back({0x000028, {uint8_t(col), uint8_t(col >> 8), uint8_t(width), uint8_t(width >> 8),
                                uint8_t(rng() % hgt), 0, uint8_t(hgt), 0}});
    s.mem.push_back({0x000000, w16(rng() % 2 ? 0x8784 : 0x1E00)});
    s.mem.push_back({0x001E00, ramp(0x20, 0x41)});
  });
  // The nine-region chooser: the tile class matching or not, the
  // refinement's selector within the corner ranges or past them.
  m["CODE_13AAF0"] = with(2, [terrain](StartState& s, std::mt19937& rng) {
    terrain(s, rng, 2);
    const uint16_t t = uint16_t(rng() % 2 ? 0x4400 | (rng() % 0x20) : rng());
    s.mem.push_back({0x000012, w16(t)});
    s.mem.push_back({0x001A62, w16(rng() % 3 ? uint16_t(t & 0xFF00) : uint16_t(rng()))});
    s.mem.push_back({0x001FF0, w16(uint16_t(rng() % 4 ? rng() % 16 : rng()))});
    s.mem.push_back({0x001FF2, {uint8_t(2 * (rng() % 31))}});
    s.y = uint16_t(rng() % 3 ? 2 * (rng() % 31) : 0);
  });
  for (const char* l : {"CODE_1380B4", "CODE_138231", "CODE_138131", "CODE_13FD61", "CODE_138073", "CODE_13816F",
                        "CODE_1382B8", "CODE_1396B2", "CODE_13F7DF", "CODE_13F9B7", "CODE_13F654", "CODE_13C969",
                        "CODE_13AAF0"})
    m[l].image = "bank13_objects";
}


// The lower share of bank 03, second unit: counts near the award's limit,
// speeds on both sides of their tests, held sprites and free or taken
// graphics slots, and the stack the returns past their caller read.
void add_bank03_share1b(std::map<std::string, Fixture>& m) {
  auto pick = [](std::mt19937& rng, std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
  auto award = [pick](StartState& s, std::mt19937& rng) {
    const uint16_t x = s.x;
    s.mem = {{0x000379, w16(pick(rng, {3, 0xFFFF, uint16_t(rng())}))},
             {0x00037F, w16(pick(rng, {0, 0xFFFE, uint16_t(rng())}))},
             {0x00037B, w16(pick(rng, {0, 98, 99, 100, 0xFFFF}))},
             {0x000000, w16(uint16_t(rng()))}, {0x000002, w16(uint16_t(rng()))},
             {0x000F38, {uint8_t(4 * (rng() % 16))}}, {0x0070E2u + x, w16(uint16_t(rng()))},
             {0x007182u + x, w16(uint16_t(rng()))}, {0x000057, {uint8_t(rng() % 16), 0}}};
    s.a = pick(rng, {1, 3, 0, uint16_t(rng())});
  };
  for (const char* n : {"CODE_03A4A2", "CODE_03A4A5", "CODE_03A4E9", "CODE_03A520"})
    m[n] = sprite("bank03_share1b", 3, 0x03, award);
  // Contact handlers: X is the dispatcher's table index, dp $12 the sprite.
  auto contact = [pick](StartState& s, std::mt19937& rng) {
    const uint16_t cur = uint16_t(4 * (rng() % 24));
    auto speed = [&] { return pick(rng, {0, 0x0100, 0x0200, 0xFF00, 0xFE00, 0x8000, uint16_t(rng())}); };
    s.x = uint16_t(2 * (rng() % 14));
    s.mem = {{0x007972, {uint8_t(cur)}},          {0x0060A8, w16(speed())},
             {0x007220u + cur, w16(speed())},     {0x007222u + cur, w16(uint16_t(rng()))},
             {0x007C16u + cur, w16(pick(rng, {0x0010, 0xFFF0, uint16_t(rng())}))},
             {0x006F00u + cur, w16(uint16_t(rng()))}, {0x000F22, {0, 0}},
             // Where the returns past the dispatcher land: no routine there.
             {0x0001F1, {0x02, 0xF0, 0x03}}};
  };
  for (const char* n : {"bank_03_A6B5", "bank_03_A7AB", "bank_03_A80B", "bank_03_A79B"})
    m[n] = sprite("bank03_share1b", 2, 0x03, contact);
  // Hit responses: the speed test at its edges, the words that skip it, a
  // held sprite with its table index, a bounce timer running or not.
  auto hit = [pick](StartState& s, std::mt19937& rng) {
    const uint8_t held = uint8_t(rng() % 2 ? 0 : 4 * (1 + rng() % 23));
    s.x = uint16_t(2 * (rng() % 10));
    s.mem = {{0x0061B2, w16(pick(rng, {0, 0, 0x8000, 0x0040}))},
             {0x000390, w16(pick(rng, {0, 0, 0xFFFF, 0x0100}))},
             {0x0060A8, w16(pick(rng, {0x02C0, 0x02C1, 0xFD40, 0xFD3F, 0, 0x8000, uint16_t(rng())}))},
             {0x007972, {held}}, {0x0077C2u + held, {uint8_t(2 * (rng() % 2))}},
             {0x0060AE, {uint8_t(2 * (rng() % 10))}}, {0x0060C0, w16(pick(rng, {0, 0, 5}))},
             {0x006180, w16(pick(rng, {0, 0x0010}))}, {0x0060B4, w16(uint16_t(rng()))}};
  };
  for (const char* n : {"bank_03_A8AE", "bank_03_A8C1", "bank_03_A8CF", "bank_03_A8D3", "bank_03_A8FC",
                        "bank_03_A901", "bank_03_A936", "bank_03_A940", "bank_03_A94A", "bank_03_A94B"})
    m[n] = sprite("bank03_share1b", 2, 0x03, hit);
  auto slots = [pick](StartState& s, std::mt19937& rng) {
    s.mem = {{0x007ECC, w16(pick(rng, {0, 0, 0xFFFF, 0x0010, uint16_t(rng())}))},
             {0x007722u + s.x, {uint8_t(rng() % 3 ? 2 * (rng() % 16) : 0x80 | rng()), uint8_t(rng())}},
             {0x007ECE, ramp(0x20, uint8_t(rng()))}};
  };
  m["CODE_03ADFE"] = sprite("bank03_share1b", 3, 0x03, slots);
  m["CODE_03AF0D"] = sprite("bank03_share1b", 3, 0x03, slots);
  auto drop = [](StartState& s, std::mt19937& rng) {
    s.y = uint16_t(4 * (rng() % 24));
    s.mem = {{0x0070E2u + s.x, w16(uint16_t(rng()))}, {0x007182u + s.x, w16(uint16_t(rng()))},
             {0x0070E2u + s.y, w16(uint16_t(rng()))}, {0x007182u + s.y, w16(uint16_t(rng()))},
             {0x007042u + s.y, w16(uint16_t(rng()))}, {0x000057, {uint8_t(rng() % 16), 0}},
             {0x000F38, {uint8_t(4 * (rng() % 16))}}, {0x007972, {uint8_t(4 * (rng() % 24))}},
             // The drop dispatcher's and the defeat routine's return addresses
             // above the drop's own: where the defeat routine's return lands.
             {0x0001F1, {0x00, 0xB4, 0x02, 0xF0, 0x03}}};
  };
  for (const char* n : {"CODE_03B212", "CODE_03B4D6"}) m[n] = sprite("bank03_share1b", 3, 0x03, drop);
  for (const char* n : {"bank_03_B3F1", "bank_03_B3FA", "init_coin_timers", "bank_03_B41D"})
    m[n] = sprite("bank03_share1b", 2, 0x03, drop);
}
}  // namespace

const std::map<std::string, Fixture>& fixtures() {
  static const std::map<std::string, Fixture> f = [] {
    std::map<std::string, Fixture> m;
    m["run_current_gamemode"] = with(3, [](StartState& s, std::mt19937& rng) {
      // Modes whose handlers have bodies (the fades).
      s.mem = {{0x000118, {uint8_t(6 * (rng() % 11) + rng() % 4)}}, {0x000200, {0x83, 0x00, 0x00}}};
    });
    m["execute_ptr"] = with(3, [](StartState& s, std::mt19937& rng) {
      s.caller = 0x009000;
      s.a = uint16_t(rng() % 4);
    });
    m["disable_nmi"] = plain();
    m["enable_nmi"] = plain();
    m["dma_wram_gen_purpose"] = with(3, [](StartState& s, std::mt19937& rng) {
      s.mem = {{0x000020, {0x00, 0x30, 0x7F, 0x52, 0xE5, 0x00}}};
      s.a = uint16_t(1 + rng() % 64);
    });
    m["dma_init_gen_purpose"] = with(3, [](StartState& s, std::mt19937& rng) {
      s.mem = {{0x000020, {0x00, 0x30, 0x7F}}};
      s.a = uint16_t(1 + rng() % 64);
      s.y = uint16_t(rng() % 256);
    });
    m["CODE_0082D0"] = plain(3, {}, false);
    m["clear_basic_states"] = plain(3, {}, false);
    for (const char* n : {"gm1e_start_select_level_fade", "gm_fade_screen_in_out", "gm_fade_alt",
                          "gm16_world_end_cutscene_load"})
      m[n] = with(3, [](StartState& s, std::mt19937& rng) {
        s.mem = {{0x000200, {uint8_t(rng() % 16), uint8_t(rng() % 2), uint8_t(rng() % 3)}}};
      });
    m["random_number_gen"] = plain();
    m["push_sound_queue"] = with(3, [](StartState& s, std::mt19937& rng) {
      s.mem = {{0x000057, {uint8_t(rng()), 0x00}}};
    });
    m["push_sound_queue_pres_x"] = with(2, [](StartState& s, std::mt19937& rng) {
      s.mem = {{0x000057, {uint8_t(rng() % 0xA0)}}};
    });
    m["SPC700Upload"] = with(2, [](StartState& s, std::mt19937&) {
      // A stream of its own alone, in work RAM at $7F:8000, so that the
      // upload's work is the same whatever the image holds: 253 bytes to
      // $0500, one to $0600, then the sound program's start at $0300.
      std::vector<uint8_t> stream = {0xFD, 0x00, 0x00, 0x05};
      const std::vector<uint8_t> block = ramp(253, 0x00);
      stream.insert(stream.end(), block.begin(), block.end());
      stream.insert(stream.end(), {0x01, 0x00, 0x00, 0x06, 0x55, 0x00, 0x00, 0x00, 0x03});
      s.mem = {{0x000000, {0x00, 0x80, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}}, {0x000310, {0x00}}, {0x7F8000, stream}};
      // As the music loader enters it: the sound program asked back to its loader.
      s.setup = [] { cpu_write8(&g_cpu, 0, 0x2140, 0xFF); };
    });
    for (const char* n : {"set_level_music", "upload_music_data"})
      m[n] = with(3, [](StartState& s, std::mt19937& rng) {
        s.mem = {{0x00014E, {uint8_t(rng() % 4)}}, {0x000203, {0}}, {0x000207, {3, 6, 0xFF, 9}},
                 {0x00004D, std::vector<uint8_t>(14, 0x3C)}};
        s.x = uint16_t(rng() % 4);
      });
    m["spawn_ambient_sprite"] = with(3, [](StartState& s, std::mt19937& rng) {
      std::vector<uint8_t> states(64, 0);
      for (int k = 0; k < 16; k++)
        if (rng() % 2) states[k * 4] = 0x0E;
      s.a = uint16_t(rng() % 8);
      s.mem = {{0x006EC0, states}, {0x007E4A, {uint8_t(4 * (rng() % 16))}}, {0x006EB6, {0, 0x66, 0, 0, 0, 0}}};
    });
    for (const char* n : {"load_level_palettes", "CODE_00BAEA", "load_levelmode_0A_palettes"})
      m[n] = with(3, [](StartState& s, std::mt19937& rng) {
        s.mem = {{0x000130, {0x20, 0x00, 0x00, 0x00, uint8_t(rng() % 4), 0x00, 0x00, 0x00, uint8_t(rng() % 4), 0x00,
                             0x00, 0x00, uint8_t(rng() % 4), 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00}},
                 {0x000383, {0x02, 0x00}},
                 {0x000218, w16(rng() % 2 ? 0x000A : 0x0001)}};
        s.x = uint16_t(2 * (rng() % 2));
        s.db = 0x7E;
      });
    m["init_scene_regs"] = with(3, [](StartState& s, std::mt19937& rng) { s.x = uint16_t(2 * (rng() % 2)); });
    m["copy_division_lookup_to_sram"] = plain();
    m["CODE_00BE39"] = with(3, [](StartState& s, std::mt19937&) {
      s.mem = {{0x7E2004, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}}, {0x00096D, {0x10, 0x00}}};
      s.db = 0x7E;
      s.caller = 0x7E2000;
    });
    m["CODE_00BEA6"] = with(3, [](StartState& s, std::mt19937& rng) {
      s.mem = {{0x7E4800, {0x02, 0x48}}, {0x000000, {0x12, 0x7F}}};
      s.a = uint16_t(rng() % 0x100);
    });
    m["next_irq"] = plain(2, {{0x000125, {0x7F}}});
    m["CODE_00E507"] = with(2, [](StartState& s, std::mt19937& rng) {
      s.mem = {{0x000944, {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())}}};
    });
    m["process_vram_dma_queue"] = with(2, [](StartState& s, std::mt19937& rng) {
      s.mem = {{0x000129, {0, 0}}, {0x7E5000, ramp(0x40, 0x11)}};
      if (rng() % 2) {
        s.mem.push_back({0x7E4800, {0x0E, 0x48}});
        s.mem.push_back({0x7E4802, vram_record(0x1000, 0x7E5000, 0x0020, 0x480E)});
      } else {
        s.mem.push_back({0x7E4800, {0x02, 0x48}});
      }
      s.setup = forced_blank;
    });
    m["process_vram_dma_queue_l"] = m["process_vram_dma_queue"];
    m["process_vram_dma_queue_l"].kind = 3;
    m["prepare_tilemap_dma_queue"] = with(2, [](StartState& s, std::mt19937&) {
      s.mem = {{0x000127, {0, 0}}, {0x7E4000, {0x10, 0x00, 0x00, 0x80}}};
      s.setup = forced_blank;
    });
    m["prepare_tilemap_dma_queue_l"] = m["prepare_tilemap_dma_queue"];
    m["prepare_tilemap_dma_queue_l"].kind = 3;
    m["process_tilemap_dma_queue"] = with(2, [](StartState& s, std::mt19937&) {
      s.mem = {{0x7E4000, {0x10, 0x00, 0x00, 0x80}}};
      s.a = 0x7E;
      s.x = 0x4000;
      s.setup = forced_blank;
    });
    m["CODE_00D4C3"] = with(2, [](StartState& s, std::mt19937&) {
      s.mem = {{0x00096D, ramp(544, 0x03)}};
      s.setup = forced_blank;
    });
    auto strips = [](StartState& s, std::mt19937& rng) {
      s.mem = {{0x000077, {uint8_t(rng() % 2), 0x11, uint8_t(rng() % 2), 0x22}},
               {0x00007B, w16(0x1000)}, {0x00007F, w16(0x2020)}, {0x00007D, w16(0x3000)}, {0x000081, w16(0x3040)},
               {0x000085, w16(0x3100)}, {0x000089, w16(0x3200)}, {0x000083, w16(8)}, {0x000087, w16(56)},
               {0x006DAA, ramp(0x100, 0x31)}};
      s.setup = [] {
        forced_blank();
        cpu_write8(&g_cpu, 0, 0x4305, 0x00);
        cpu_write8(&g_cpu, 0, 0x4306, 0x00);
      };
    };
    m["CODE_00DB94"] = with(3, strips);
    m["CODE_00DBA9"] = with(2, [strips](StartState& s, std::mt19937& rng) {
      strips(s, rng);
      s.dp = 0x420B;
      s.x = 0x01;
      s.mem.push_back({0x004300, {0x01, 0x18}});
    });
    m["CODE_00E013"] = plain(3, {}, false);
    // Tile animation: the driver, its start-up and the table's routines.
    m["animate_bg_tilesets"] = anim(0x01);
    m["init_tileset_animation"] = anim(0x01);
    m["init_tileset_animation"].kind = 3;
    static const char* const kTable[18] = {
        "bank_00_D6EA", "bank_00_D713", "tile_animation_02", "bank_00_D7B4", "bank_00_D6E6", "bank_00_D7F1",
        "bank_00_D81E", "bank_00_D898", "bank_00_D92D", "bank_00_D977", "bank_00_D99C", "bank_00_D9F6",
        "bank_00_DA65", "bank_00_DAE4", "bank_00_DB06", "bank_00_DB1C", "bank_00_DB54", "bank_00_DB86"};
    for (int i = 0; i < 18; i++) m[kTable[i]] = anim(uint16_t(2 * i));
    add_sprite_kinds(m);
    add_bank03_share1(m);
    add_bank03_share1b(m);
    add_bank03_share2(m);
    add_bank13_terrain(m);
    return m;
  }();
  return f;
}

// Registers within the body's widths; N, V, Z, C (and D for routines without
// decimal-sensitive waits) drawn from the seed.
StartState start_for(const BodyInfo& b, const Fixture& f, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  StartState s;
  const uint8_t m = b.widths >> 1, x = b.widths & 1;
  s.p = uint8_t((m << 5) | (x << 4) | (rng() & 0xC3));
  s.a = uint16_t(rng());
  s.x = uint16_t(rng());
  s.y = uint16_t(rng());
  s.kind = f.kind;
  if (f.free_dp && seed == 2) s.dp = 0x0001;
  if (f.prepare) f.prepare(s, rng);
  if (x) {
    s.x &= 0xFF;
    s.y &= 0xFF;
  }
  return s;
}

Options options_for(const BodyInfo& b) {
  Options opt;
  take_handovers(opt, b.handovers, b.handover_count);
  const uint32_t bank = b.pc & 0xFF0000;
  for (uint16_t i = 0; i < b.code_count; i++)
    opt.code.push_back({bank | b.code[i].addr, bank | (b.code[i].addr + b.code[i].length)});
  return opt;
}

std::vector<uint8_t> drawn_bytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

bool plan_images_present(std::string* missing) {
  for (const char* name : {"bank0F_bosses", "bank0F_effects", "bank17_map", "bank17_menu"}) {
    if (test_image(name).empty()) {
      *missing = name;
      return false;
    }
  }
  return true;
}

const std::map<uint8_t, BankPlan>& bank_plans() {
  static const std::map<uint8_t, BankPlan> plans = {
      {0x01, plan01::bank_plan()}, {0x04, plan04::bank_plan()}, {0x0C, plan0C::bank_plan()},
      {0x0D, plan0D::bank_plan()}, {0x0E, plan0E::bank_plan()}, {0x0F, plan0F::bank_plan()},
      {0x10, plan10::bank_plan()}, {0x11, plan11::bank_plan()}, {0x12, plan12::bank_plan()},
      {0x17, plan17::bank_plan()},
  };
  return plans;
}

}  // namespace b00test

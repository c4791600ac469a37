// The banks' own plans for the row harness (bank_plans() in fixtures.h
// gathers them): per bank the image and table its bodies run in and the
// starting states each body is compared from. Below each plan, what the
// bank's own tests share with it: its tables, its state generators, its
// callers of ours.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "game/translation_info.h"
#include "runtime/bodies/dispatch.h"

namespace b00test {

// Whether the build's unit images that the plans read besides the image
// under check are there (bank 0F's and bank 17's tell by them which unit a
// body belongs to); false with the first missing one's name in `missing`.
bool plan_images_present(std::string* missing);

// `n` bytes drawn from `rng`, one call each.
std::vector<uint8_t> drawn_bytes(std::mt19937& rng, size_t n);

namespace plan01 {
BankPlan bank_plan();
// The bank's rows with the bank-00 row of the inline-argument service.
std::vector<DispatchEntry> Bank01Table();
}  // namespace plan01

namespace plan04 {
BankPlan bank_plan();
}  // namespace plan04

namespace plan0C {
BankPlan bank_plan();
// A caller of ours ($0C:F100 on) under which a routine that returns past
// its caller runs.
struct Outer {
  uint32_t pc;
  RecompBody body;
  uint32_t at;
};
const Outer* outer_of(uint32_t pc);
// The callers of ours of the shared exit's two entries, and the wait they
// run to.
struct Until {
  uint32_t pc, caller;
};
const Until* until_of(uint32_t pc);
constexpr uint32_t kWait = 0x0CF1F2;
StartState state_for(uint32_t pc, uint8_t widths, unsigned seed);
CheckResult compare(Harness& h, const BodyInfo& b, const StartState& s);
std::vector<DispatchEntry> rows();
}  // namespace plan0C

namespace plan0D {
BankPlan bank_plan();
// A caller of ours ($0D:FF00 on) and how it is entered (2 JSR, 3 JSL).
struct Outer {
  uint32_t pc;
  RecompBody body;
  uint32_t at;
  uint8_t kind;
};
const Outer* outer_of(uint32_t pc);
StartState state_for(uint32_t pc, uint8_t widths, unsigned seed);
// Both runs from `s`, under the body's caller of ours where it has one.
CheckResult compare(Harness& h, const BodyInfo& b, const StartState& s);
std::vector<DispatchEntry> rows();
}  // namespace plan0D

namespace plan0E {
BankPlan bank_plan();
// The caller of ours at $0E:FF00 of CODE_0ECCF9.
int outer_0ECCF9(CpuState* cpu);
// `list_drawn`: how many of the hopping list's bytes are drawn at random.
StartState state_for(uint32_t pc, uint8_t widths, unsigned seed, size_t list_drawn = 0x2A);
CheckResult compare(Harness& h, const BodyInfo& b, const StartState& s);
std::vector<DispatchEntry> rows();
}  // namespace plan0E

namespace plan0F {
BankPlan bank_plan();
constexpr uint16_t kSpriteDp = 0x7960;
// The bank's rows with those of the bank-00 and bank-03 routines whose real
// code the bosses' image holds.
std::vector<DispatchEntry> table();
}  // namespace plan0F

namespace plan0Feffects {
constexpr uint32_t kQueueEnd = 0x7E4800;
// A byte of bank $0F in the effects or the bosses image.
uint8_t rom0F(const std::vector<uint8_t>& img, uint32_t pc);
bool effects_body(uint32_t pc);
void effects_compare(Harness& h, const BodyInfo& b, Tally& t);
}  // namespace plan0Feffects

namespace plan0Fmorvath {
constexpr uint16_t kSpriteDp = 0x7960;
// The harness loaded with the unit's image (as it is when it already is).
bool load(Harness& h);
Options options(const BodyInfo& b);
bool holds(uint32_t pc);
void compare(Harness& h, const BodyInfo& b, Tally& t);
}  // namespace plan0Fmorvath

namespace plan10 {
BankPlan bank_plan();
const std::vector<DispatchEntry>& rows();
// Level data at $7E:2000: `recs` as given.
void level_data(StartState& s, const std::vector<uint8_t>& recs);
}  // namespace plan10

namespace plan10bonus {
constexpr char kImage[] = "bank10_bonus";
const std::vector<DispatchEntry>& rows();
// `n` bytes drawn from `rng` written at `addr`.
void fill(StartState& s, uint32_t addr, size_t n, std::mt19937& rng);
bool holds(uint32_t pc);
void compare(Harness& h, const BodyInfo& b, Tally& t);
}  // namespace plan10bonus

namespace plan11 {
BankPlan bank_plan();
const std::vector<DispatchEntry>& rows();
}  // namespace plan11

namespace plan12 {
BankPlan bank_plan();
}  // namespace plan12

namespace plan17 {
BankPlan bank_plan();
// The synthetic ROM tables of the map's image (game/bank17/map.s) that the
// states draw from.
constexpr uint16_t kIconAddr[12] = {0x0A4A, 0x0A58, 0x0A66, 0x0A74, 0x0B4A, 0x0B58,
                                    0x0B66, 0x0B74, 0x0C4A, 0x0C58, 0x0C66, 0x0C74};
constexpr uint8_t kFirstLevel[7] = {0, 12, 24, 36, 48, 60, 72};
// A byte of bank $17 in the map's or the menu's image.
uint8_t rom17(const std::vector<uint8_t>& img, uint32_t pc);
bool menu_body(uint32_t pc);
// The world map's states, and the menu's.
StartState state_for(const BodyInfo& b, unsigned seed);
StartState menu_state(const BodyInfo& b, unsigned seed);
Options menu_options(const BodyInfo& b);
}  // namespace plan17

}  // namespace b00test

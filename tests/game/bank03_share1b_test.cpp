// The lower share of bank 03, second unit: what the award and defeat
// effect, the contact handlers, the player's hit responses, the graphics
// slots and the star and coin drops must do, on the unit's synthetic image
// (our own code at each routine's address, stand-ins for what they call
// elsewhere, synthetic ROM words).
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "game/bank03.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;

// Processor status with M ($20) clear and X ($10) set. The M0X1 suffix of the bodies run here
// names the same widths, so other width bits would enter code meant for different operand sizes.
// The carry is bit $01 and starts clear unless a test ORs it in.
constexpr uint8_t kM0X1 = 0x10;
// The ambient slot the stand-in of spawn_ambient_sprite hands out first (the
// next call takes the next entry), and the current sprite kept in dp $12.
constexpr uint8_t kAmbient = 0x24;
// The contact tests start X at a different slot ($10 or $06), so finding $18 in X on return shows
// that it was loaded from dp $12 and not just left alone.
constexpr uint8_t kCurrent = 0x18;

using Words = std::vector<std::pair<uint16_t, uint16_t>>;

// The tests share one harness, h(), loaded once for the suite. Each run gets its own StartState,
// and what it left behind is read from the returned Outcome. The CallDirectly list outlives a run,
// so a test that fills it has to empty it again.
class Bank03Share1b : public HarnessSuite<Bank03Share1b> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank03_rows(&n);
    ASSERT_TRUE(h().Load("bank03_share1b", rows, n));
    h().SetBounds(1000, 2000000);
  }
  // Sprite code as the game runs it: D = $7960 (dp $12 is $7972), DB = $03,
  // 16-bit A and 8-bit index registers.
  static StartState Sprite(uint8_t kind, uint16_t x, const Words& words) {
    StartState s;
    s.p = kM0X1;
    // Kind 3 puts a three-byte return address on the stack below s.s, which is what the s.s - 3
    // checks further down count.
    s.kind = kind;
    s.dp = 0x7960;
    s.db = 0x03;
    s.caller = 0x03F000;
    s.x = x;
    // HitResponses appends a second entry for $7972 and counts on it replacing this one, so the
    // order of the entries matters.
    s.mem.push_back({0x7972, {kCurrent}});
    s.mem.push_back({0x0F38, {kAmbient}});
    // Words go in low byte first, as the 65816 stores them: $0300 at $60AA becomes $00 at $60AA
    // and $03 at $60AB.
    for (const auto& w : words) s.mem.push_back({w.first, {uint8_t(w.second), uint8_t(w.second >> 8)}});
    return s;
  }
};

// Reads a little-endian word from the memory a run left. Addresses from $6000 up index the sram
// image, so $7972 is sram[$1972] with its high byte at $1973 (addr - $5FFF is the offset plus
// one); lower addresses index wram directly.
uint16_t word(const Outcome& o, uint16_t addr) {
  if (addr >= 0x6000) return uint16_t(o.sram[addr - 0x6000] | (o.sram[addr - 0x5FFF] << 8));
  return uint16_t(o.wram[addr] | (o.wram[addr + 1] << 8));
}
// The body against the interpreter running its code from the same state.
::testing::AssertionResult matches(Harness& h, RecompBody body, const StartState& st) {
  // The table supplies the address the interpreter starts at and the comparison options, so a body
  // missing from it fails here instead of passing unnoticed. Agreement with the interpreter does
  // not say which result is wanted, so callers also run the body natively and check its words.
  size_t n = 0;
  const BodyInfo* bodies = bank03_bodies(&n);
  for (size_t i = 0; i < n; i++)
    if (bodies[i].body == body) return h.Compare(body, bodies[i].pc, st, b00test::options_for(bodies[i]));
  return ::testing::AssertionFailure() << "no such body";
}
// Uses EXPECT, so one run reports each wrong word with its case and address instead of stopping at
// the first.
void expect_words(const Outcome& o, const Words& want, const char* what) {
  for (const auto& w : want) EXPECT_EQ(word(o, w.first), w.second) << what << " $" << std::hex << w.first;
}

// ---- extra-life award and defeat effect ----

TEST_F(Bank03Share1b, AwardAndDefeatCount) {
  // Ambient slots are indexed in steps of 4, so a second effect in the same run lands in slot $28.
  const uint16_t e0 = kAmbient, e1 = kAmbient + 4;
  // a is the accumulator on entry. CODE_03A4A2 ignores it: $5555 still awards 1. CODE_03A4A5 takes
  // it as the amount: $FFFF + 3 wraps to $0002 and $FFFE + 3 to $0001, while $73C2 gets 3 / 2 = 1.
  // For the defeat effect it supplies bits of the $7002 word: $8001 gives $8227 and $0002 gives
  // $0226, as ORing with $0226 would.
  struct Case {
    const char* what;
    RecompBody body;
    // Starting values of $0379, $037F and $037B. A count of 99 becomes 100, which awards a life
    // and resets the count to 0; 200 ($00C8) does the same, so the test is for reaching 100, not
    // for equalling it.
    uint16_t a, lives, total, count;
    Words want;
    unsigned effects;  // ambient sprites started
    uint16_t y;        // Y on return
  } cases[] = {
      {"award of 1", CODE_03A4A2_M0X1, 0x5555, 3, 10, 7,
       {{0x0379, 4}, {0x037F, 11}, {0x037B, 7}, {uint16_t(0x73C2 + e0), 0}, {uint16_t(0x71E2 + e0), 0xFF00},
        {uint16_t(0x7782 + e0), 0x0040}, {uint16_t(0x7002 + e0), 0x01BF}, {uint16_t(0x70A2 + e0), 0x1234},
        {uint16_t(0x7142 + e0), 0x0567}},
       1, e0},
      {"award of 3 halves to 1; no upper bound, both words wrap", CODE_03A4A5_M0X1, 3, 0xFFFF, 0xFFFE, 7,
       {{0x0379, 0x0002}, {0x037F, 0x0001}, {uint16_t(0x73C2 + e0), 1}, {0x0004, 1}},
       1, e0},
      {"a plain defeat counts", CODE_03A520_M0X1, 0, 3, 10, 5, {{0x0379, 3}, {0x037B, 6}}, 0, 0x44},
      {"the 100th defeat awards one life at the caller's point", CODE_03A520_M0X1, 0, 3, 10, 99,
       {{0x0379, 4}, {0x037F, 11}, {0x037B, 0}, {uint16_t(0x71E2 + e0), 0xFE40},
        {uint16_t(0x70A2 + e0), 0x1234}, {uint16_t(0x7142 + e0), 0x0567}},
       1, e0},
      {"a count past 100 awards too and is cleared", CODE_03A520_M0X1, 0, 3, 10, 0x00C8,
       {{0x0379, 4}, {0x037B, 0}}, 1, e0},
      {"defeat effect at the sprite, its bits kept", CODE_03A4E9_M0X1, 0x8001, 3, 10, 5,
       {{0x0379, 3}, {0x037B, 6}, {0x0000, 0x0ABC}, {0x0002, 0x0DEF}, {uint16_t(0x7002 + e0), 0x8227},
        {uint16_t(0x71E2 + e0), 0xFE80}, {uint16_t(0x7782 + e0), 0x0040}, {uint16_t(0x70A2 + e0), 0x0ABC},
        {uint16_t(0x7142 + e0), 0x0DEF}},
       1, e0},
      {"the 100th through the defeat effect: two effects at the sprite", CODE_03A4E9_M0X1, 0x0002, 3, 10, 99,
       {{0x0379, 4}, {0x037B, 0}, {uint16_t(0x71E2 + e0), 0xFE80}, {uint16_t(0x7002 + e0), 0x0226},
        {uint16_t(0x71E2 + e1), 0xFE40}, {uint16_t(0x7002 + e1), 0x01BF}, {uint16_t(0x70A2 + e1), 0x0ABC},
        {uint16_t(0x7142 + e1), 0x0DEF}, {uint16_t(0x73C2 + e1), 0}},
       2, e1},
  };
  for (const Case& c : cases) {
    // The point in $0000/$0002 and the position of sprite $10 differ on purpose, so the position
    // words tell where an effect was placed. The defeat effect first overwrites $0000/$0002 with
    // the sprite's position, which is why the award that follows it appears at $0ABC/$0DEF and not
    // at $1234/$0567.
    StartState s = Sprite(3, 0x10, {{0x0379, c.lives}, {0x037F, c.total}, {0x037B, c.count},
                                    {0x0000, 0x1234}, {0x0002, 0x0567}, {0x70E2 + 0x10, 0x0ABC},
                                    {0x7182 + 0x10, 0x0DEF}, {0x0057, 2}});
    s.a = c.a;
    // A value no ambient slot here has: a plain defeat must hand it back, while a run that starts
    // an effect returns with Y as the last slot handed out.
    s.y = 0x44;
    EXPECT_TRUE(matches(h(), c.body, s)) << c.what;
    const Outcome o = h().RunNative(c.body, s);
    ASSERT_EQ(o.result, 0) << c.what;
    // The return address was pushed below s.s, so the stack pointer is back at s.s only if the
    // body returned with nothing extra left or taken.
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    expect_words(o, c.want, c.what);
    // $0F3A counts the ambient sprites handed out during the run.
    EXPECT_EQ(word(o, 0x0F3A), c.effects) << c.what;
    EXPECT_EQ(o.cpu.y, c.y) << c.what;
    EXPECT_EQ(o.cpu.x, 0x10) << c.what;
    // The award's sound $08, one per life awarded.
    const bool award = word(o, 0x0379) != c.lives;
    // $0057 is the number of queued sounds and the queue begins at $0059, so with 2 waiting the
    // new one goes to $005B and the number becomes 3. The case that adds 3 lives also queues a
    // single sound.
    EXPECT_EQ(word(o, 0x0057), award ? 3 : 2) << c.what;
    if (award) { EXPECT_EQ(o.wram[0x005B], 0x08) << c.what; }
  }
}

// ---- contact handlers ----

// The horizontal push by the signs of P (player), S (sprite) and D (the
// sprite's distance from the player), with the contact effect (sound $0C)
// unless both are at rest.
TEST_F(Bank03Share1b, HorizontalPush) {
  // p, s and d are signed words put in $60A8, $7220 and $7C16 of the current slot; $FF00 is
  // -$0100, and a d of $FFF0 (-16) with rightward speed means moving towards the sprite. player
  // and sprite are the speeds expected afterwards in $60A8 and $7220.
  struct Case {
    const char* what;
    uint16_t p, s, d, player, sprite;
  } cases[] = {
      {"both at rest", 0, 0, 0xFFF0, 0, 0},
      {"same way, towards it: the player takes the faster sprite's speed", 0x0100, 0x0200, 0xFFF0, 0x0200, 0x0200},
      {"same way leftward, the sprite faster: it stops", 0xFF00, 0xFE00, 0x0010, 0xFE00, 0},
      {"same way, equal speeds", 0x0100, 0x0100, 0xFFF0, 0x0100, 0x0100},
      {"same way, the player faster: its sign test keeps it", 0x0300, 0x0100, 0xFFF0, 0x0300, 0},
      {"opposite ways, towards it", 0x0100, 0xFF00, 0xFFF0, 0xFF00, 0xFF00},
      {"opposite ways, away: the sprite takes the player's speed", 0x0100, 0xFF00, 0x0010, 0x0100, 0x0100},
      {"same way, away, the player faster: it stops, the sprite takes its speed", 0x0200, 0x0100, 0x0010, 0,
       0x0200},
      {"same way, away, the sprite faster: the sprite keeps its speed", 0x0100, 0x0200, 0x0010, 0, 0x0200},
      {"the sprite alone moving, away: both keep theirs", 0, 0x0100, 0x0010, 0, 0x0100},
  };
  for (const Case& c : cases) {
    const uint16_t cur = kCurrent;
    StartState s = Sprite(2, 0x10, {{0x60A8, c.p}, {uint16_t(0x7220 + cur), c.s}, {uint16_t(0x7C16 + cur), c.d}});
    EXPECT_TRUE(matches(h(), bank_03_A7AB_M0X1, s)) << c.what;
    const Outcome o = h().RunNative(bank_03_A7AB_M0X1, s);
    ASSERT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    EXPECT_EQ(word(o, 0x60A8), c.player) << c.what;
    EXPECT_EQ(word(o, uint16_t(0x7220 + cur)), c.sprite) << c.what;
    const bool rest = c.p == 0 && c.s == 0;
    // The contact effect's stub counts its calls in $0F22 and keeps the sound number in $0F20, so
    // the number is worth checking only when a call was made.
    EXPECT_EQ(word(o, 0x0F22), rest ? 0 : 1) << c.what << ": contact effect";
    if (!rest) { EXPECT_EQ(o.wram[0x0F20], 0x0C) << c.what; }
    EXPECT_EQ(o.cpu.x, cur) << c.what;
    // The index registers must still be 8-bit, since the code that called the handler goes on with
    // that width.
    EXPECT_EQ(o.cpu.xf, 1) << c.what;
  }
}

// A bounce sends the player's $60AA from $0300 to $FC00 (-$0400), clears the sprite's $7220 and
// $7222 words and lowers its $6F00 word from $0010 to $000E.
TEST_F(Bank03Share1b, BounceOffTheSprite) {
  const uint16_t cur = kCurrent;
  StartState s = Sprite(2, 0x06, {{uint16_t(0x6F00 + cur), 0x0010}, {uint16_t(0x7220 + cur), 0x0123},
                                  {uint16_t(0x7222 + cur), 0xFF00}, {0x60AA, 0x0300}});
  const Outcome o = h().RunNative(bank_03_A6B5_M0X1, s);
  ASSERT_EQ(o.result, 0);
  expect_words(o, {{uint16_t(0x6F00 + cur), 0x000E}, {uint16_t(0x7220 + cur), 0}, {uint16_t(0x7222 + cur), 0},
                   {0x60AA, 0xFC00}, {0x60D2, 0x8001}, {0x0F22, 1}},
               "bounce");
  EXPECT_EQ(o.wram[0x0F20], 0x3A);
  EXPECT_EQ(o.cpu.x, cur);
}

// Returns past the dispatcher: a sprite routine calls a stand-in dispatcher
// by JSL, which calls the handler by JSR; after the handler the sprite
// routine goes on, the dispatcher's code after its call never runs.
int s_after_dispatch = 0;
// Plays the caller that the handler has to skip. The handler drops the two bytes pushed by this
// JSR and returns through the three bytes of the JSL before it. KIT_CALL then has to leave this
// function as well, or the counter below would move.
int fake_dispatcher_M0X1(CpuState* cpu) {
  KIT_ENTER("fake_dispatcher_M0X1", 0x03);
  // Of the four places only the second is filled, the one for a body entered with 16-bit A and
  // 8-bit index registers.
  static const kit::Bodies kHandler = {{nullptr, bank_03_A80B_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsr(cpu, F, 0x03A5EA, 0x03A80B, kHandler));
  s_after_dispatch++;
  return kit::rtl(cpu, F, 0x03A5F0);
}
int fake_sprite_routine_M0X1(CpuState* cpu) {
  KIT_ENTER("fake_sprite_routine_M0X1", 0x03);
  static const kit::Bodies kDispatcher = {{nullptr, fake_dispatcher_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsl(cpu, F, 0x03E000, 0x03A5B7, kDispatcher));
  // Marks that control came back here. The test starts with Y = 0, so $77 can come from nowhere
  // else.
  cpu->y = 0x77;
  // Ends without an emulated return: the entry made on the recompiler's own stack is taken off by
  // hand, and the harness's three-byte return address stays on the emulated stack for the test to
  // measure.
  RecompStackPop();
  return 0;
}

TEST_F(Bank03Share1b, NoResponseReturnsPastTheDispatcher) {
  s_after_dispatch = 0;
  StartState s = Sprite(3, 0x06, {{0x60A8, 0x0100}});
  s.y = 0;
  h().CallDirectly({0x03A5B7, 0x03A80B});  // the fakes and the handler they call
  const Outcome o = h().RunNative(fake_sprite_routine_M0X1, s);
  // Emptied before the checks, because the harness is shared and later tests must not inherit
  // these addresses.
  h().CallDirectly({});
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(s_after_dispatch, 0) << "the dispatcher was left";
  EXPECT_EQ(o.cpu.y, 0x77) << "the sprite routine went on after its call";
  EXPECT_EQ(o.cpu.x, kCurrent);
  // The handler is entered at s.s - 8: three bytes from the harness, three from the JSL and two
  // from the JSR. Dropping two and returning through three leaves s.s - 3.
  EXPECT_EQ(o.cpu.s, uint16_t(s.s - 3)) << "the routine's own return address is all that is left";
  EXPECT_EQ(word(o, 0x60A8), 0x0100);
  EXPECT_EQ(g_recomp_stack_top, 0);
}

// ---- player-hit responses ----

TEST_F(Bank03Share1b, HitResponses) {
  const uint16_t held = 0x2C;
  // Inputs: x speed, $61B2, $0390, held slot (its $77C2 byte 2), $60AE,
  // $60C0, $6180. The ROM words at $03:A8CB are $5A21 and $A5C3.
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t speed, b2, w390;
    uint8_t held, state;
    uint16_t c0, f180;
    Words want;
    bool dropped = false;
  } cases[] = {
      {"state 0, nothing held: the drop, then as 18", bank_03_A8CF_M0X1, 0, 0, 0, 0, 0, 0, 0,
       {{0x614A, 0x0180}, {0x61D6, 0x0080}, {0x60C0, 8}, {0x60AA, 0xFC00}, {0x0CCC, 8}, {0x60B4, 0x7777},
        {0x60DE, 0}, {0x60D4, 0}},
       true},
      {"state 18, speed $02C0", bank_03_A8D3_M0X1, 0x02C0, 0, 0, 0, 18, 0, 0, {{0x614A, 0x0180}, {0x61D6, 0x0080}}},
      {"state 18, speed -$02C0", bank_03_A8D3_M0X1, 0xFD40, 0, 0, 0, 18, 0, 0, {{0x614A, 0x0180}}},
      {"state 18, speed $02C1", bank_03_A8D3_M0X1, 0x02C1, 0, 0, 0, 18, 0, 0, {{0x614A, 0x0240}}},
      {"state 18, speed -$02C1", bank_03_A8D3_M0X1, 0xFD3F, 0, 0, 0, 18, 0, 0, {{0x614A, 0x0240}}},
      {"state 18, $61B2 negative skips the speed test", bank_03_A8D3_M0X1, 0, 0x8000, 0, 0, 18, 0, 0,
       {{0x614A, 0x6666}, {0x61D6, 0x00A0}}},
      {"state 18, $0390 negative skips the speed test", bank_03_A8D3_M0X1, 0, 0, 0xFFFF, 0, 18, 0, 0,
       {{0x614A, 0x6666}, {0x61D6, 0x00A0}}},
      {"state 18, bounce timer running: no bounce", bank_03_A8D3_M0X1, 0, 0, 0, 0, 18, 5, 0,
       {{0x60C0, 5}, {0x60AA, 0x0300}, {0x0CCC, 8}}},
      {"state 2 bounces whatever the timer", bank_03_A8FC_M0X1, 0, 0, 0, 0, 2, 5, 0,
       {{0x61D6, 0x0040}, {0x60C0, 8}, {0x60AA, 0xFC00}}},
      {"state 16 with a held sprite, table word 1", bank_03_A901_M0X1, 0, 0, 0, held, 16, 0, 0,
       {{0x61D6, 0x0068}, {0x60B4, 0xA5C3}, {0x60C0, 8}}},
      {"state 6", bank_03_A8AE_M0X1, 0x0123, 0, 0, held, 6, 0, 0x0010,
       {{0x61D6, 0x0068}, {0x60A8, 0}, {0x60B4, 0}, {0x6180, 0x1000}, {0x0CCC, 0x4444}}},
      {"state 8", bank_03_A8C1_M0X1, 0, 0, 0, 0, 8, 0, 0, {{0x61D6, 0x0090}, {0x618E, 0}}},
      {"state 4", bank_03_A936_M0X1, 0, 0, 0, 0, 4, 0, 0, {{0x61D6, 0x0090}, {0x6194, 0}}},
      {"state 12", bank_03_A940_M0X1, 0, 0, 0, 0, 12, 0, 0x0010, {{0x61D6, 0x00D0}, {0x6180, 0}}},
      {"state 10 does nothing", bank_03_A94A_M0X1, 0, 0, 0, 0, 10, 0, 0x0010,
       {{0x61D6, 0x3333}, {0x6180, 0x0010}, {0x0CCC, 0x4444}}},
      {"state 14, $6180 clear", bank_03_A94B_M0X1, 0, 0, 0, 0, 14, 0, 0,
       {{0x6180, 0x0080}, {0x61F6, 0x0080}, {0x60AA, 0xFE00}, {0x617E, 0}, {0x61D6, 0x3333}}},
      {"state 14, $6180 set: nothing", bank_03_A94B_M0X1, 0, 0, 0, 0, 14, 0, 0x0010,
       {{0x6180, 0x0010}, {0x61F6, 0x5555}, {0x60AA, 0x0300}, {0x617E, 0x5555}}},
  };
  for (const Case& c : cases) {
    // The words a response may write start with recognisable fillers, so one it must leave alone
    // is still seen as its filler: state 10 has to keep $3333 in $61D6. Those it must clear start
    // at $5555, since a zero there at the start would prove nothing.
    StartState s = Sprite(2, 0x0C, {{0x60A8, c.speed}, {0x61B2, c.b2}, {0x0390, c.w390}, {0x60C0, c.c0},
                                    {0x6180, c.f180}, {0x614A, 0x6666}, {0x61D6, 0x3333}, {0x60AA, 0x0300},
                                    {0x60B4, 0x7777}, {0x0CCC, 0x4444}, {0x61F6, 0x5555}, {0x617E, 0x5555},
                                    {0x618E, 0x5555}, {0x6194, 0x5555}, {0x60DE, 0x5555}, {0x60D4, 0x5555},
                                    {uint16_t(0x77C2 + held), 0x0002}});
    // Written even when the slot is 0, meaning nothing held, because Sprite has already put $18
    // there.
    s.mem.push_back({0x7972, {c.held}});
    s.mem.push_back({0x60AE, {c.state}});
    EXPECT_TRUE(matches(h(), c.body, s)) << c.what;
    const Outcome o = h().RunNative(c.body, s);
    ASSERT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    expect_words(o, c.want, c.what);
    // $0F3C counts calls to the routine that drops the held sprite; only the state 0 case expects
    // one.
    EXPECT_EQ(word(o, 0x0F3C), c.dropped ? 1 : 0) << c.what << ": held sprite dropped";
  }
  // The table word by the held sprite's byte $77C2: 0 takes the first.
  StartState s = Sprite(2, 0, {{uint16_t(0x77C2 + held), 0x0000}});
  s.mem.push_back({0x7972, {uint8_t(held)}});
  s.mem.push_back({0x60AE, {16}});
  EXPECT_EQ(word(h().RunNative(bank_03_A901_M0X1, s), 0x60B4), 0x5A21);
}

// ---- graphics slots ----

TEST_F(Bank03Share1b, GraphicsSlots) {
  // bitmap ($7ECC) has a bit set for each taken slot, key ($7722,X) is a byte offset into the
  // masks at $7ECE, and the mask holds the bits that key owns. A claim needs the whole bitmap to
  // be zero: a single taken bit, $0010, makes it fail with the carry clear and nothing changed.
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t bitmap, key, mask;  // mask of key 2 ($7ECE + 2)
    uint16_t bitmap_after, key_after, mask0_after;
    int carry;  // -1: not a result of the routine
  } cases[] = {
      {"claim with every slot free", CODE_03ADFE_M0X1, 0x0000, 0xFFFF, 0x00F0, 0xFFFF, 0x0000, 0xFFFF, 1},
      {"claim with one slot taken", CODE_03ADFE_M0X1, 0x0010, 0xFFFF, 0x00F0, 0x0010, 0xFFFF, 0x1111, 0},
      {"release key 2", CODE_03AF0D_M0X1, 0x0FF0, 0x0002, 0x00F0, 0x0F00, 0xFFFF, 0x1111, -1},
      {"release reads only the key's low byte", CODE_03AF0D_M0X1, 0x0FF0, 0x0102, 0x00F0, 0x0F00, 0xFFFF, 0x1111,
       -1},
      {"release of a mask with no bits taken still drops the key", CODE_03AF0D_M0X1, 0x0F00, 0x0002, 0x00F0,
       0x0F00, 0xFFFF, 0x1111, -1},
      {"no key", CODE_03AF0D_M0X1, 0x0FF0, 0xFFFF, 0x00F0, 0x0FF0, 0xFFFF, 0x1111, -1},
      {"a key byte of $80 reads as none", CODE_03AF0D_M0X1, 0x0FF0, 0x0080, 0x00F0, 0x0FF0, 0x0080, 0x1111, -1},
  };
  // A release clears the mask's bits: $0FF0 without $00F0 is $0F00. The case with bitmap $0F00
  // shows that they are cleared and not toggled, since toggling would give $0FF0. With key $0080
  // the low byte is negative, so the routine leaves both the bitmap and the key word as they were.
  for (const Case& c : cases) {
    StartState s = Sprite(3, 0x14, {{0x7ECC, c.bitmap}, {0x7722 + 0x14, c.key}, {0x7ECE, 0x1111}, {0x7ED0, c.mask}});
    const Outcome o = h().RunNative(c.body, s);
    ASSERT_EQ(o.result, 0) << c.what;
    expect_words(o, {{0x7ECC, c.bitmap_after}, {0x7722 + 0x14, c.key_after}, {0x7ECE, c.mask0_after}}, c.what);
    if (c.carry >= 0) { EXPECT_EQ(o.cpu.c, c.carry) << c.what; }
  }
  // The whole-area claim, then its release: every bit free again.
  const Outcome claim = h().RunNative(CODE_03ADFE_M0X1, Sprite(3, 0x14, {{0x7ECC, 0}, {0x7722 + 0x14, 0xFFFF}}));
  // The second run starts from its own memory, so the bitmap, the mask and the key are carried
  // over from the claim. Key 0 selects the mask at $7ECE, $FFFF, which clears the whole bitmap.
  const Outcome release = h().RunNative(
      CODE_03AF0D_M0X1, Sprite(3, 0x14, {{0x7ECC, word(claim, 0x7ECC)}, {0x7ECE, word(claim, 0x7ECE)},
                                         {0x7722 + 0x14, word(claim, 0x7722 + 0x14)}}));
  expect_words(release, {{0x7ECC, 0x0000}, {0x7722 + 0x14, 0xFFFF}}, "claim, then release");
}

// ---- star and coin drops ----

TEST_F(Bank03Share1b, DropsIntoTheDefeatedSlot) {
  const uint16_t y = 0x30;
  // The three timer words of slot Y that each of these entry points must set, whether or not it
  // also spawns a coin.
  const Words timers = {{uint16_t(0x7A96 + y), 0x0100}, {uint16_t(0x7A98 + y), 0x0140}, {uint16_t(0x7AF6 + y), 0x0010}};
  struct Case {
    const char* what;
    RecompBody body;
    bool spawned;
    uint16_t prop;  // $7042,Y after (the stand-in loads the ID there)
  } cases[] = {
      {"ID $0022: a coin with bits $0006 flipped", bank_03_B3FA_M0X1, true, 0x0113},
      {"ID $0024: a coin", bank_03_B41D_M0X1, true, 0x0115},
      {"the timers alone", init_coin_timers_M0X1, false, 0x9999},
  };
  for (const Case& c : cases) {
    // The slot starts with ID $0023 and filler $9999, which the timers-only case must keep. A
    // spawn changes the ID to $0115 and loads the same value into $7042; flipping $0006 there
    // turns $0115 into $0113.
    StartState s = Sprite(2, 0x08, {{uint16_t(0x7042 + y), 0x9999}, {uint16_t(0x7360 + y), 0x0023}});
    s.y = y;
    const Outcome o = h().RunNative(c.body, s);
    ASSERT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    expect_words(o, timers, c.what);
    expect_words(o, {{uint16_t(0x7360 + y), uint16_t(c.spawned ? 0x0115 : 0x0023)}, {uint16_t(0x7042 + y), c.prop}},
                 c.what);
    // $0F28 counts the spawns made in the run.
    EXPECT_EQ(word(o, 0x0F28), c.spawned ? 1 : 0) << c.what;
    EXPECT_EQ(o.cpu.y, y) << c.what;
  }
}

// Dropping nothing: the sprite is removed and the defeat routine's caller
// resumes with X = dp $12 and the carry clear; neither the drop dispatcher
// nor the defeat routine runs on.
int s_after_drop = 0, s_after_dispatcher = 0;
// The inner of the two levels that bank_03_B3F1 must leave. Dropping only this JSR's return
// address would resume fake_defeat_M0X1 and move s_after_dispatcher.
int fake_drop_dispatcher_M0X1(CpuState* cpu) {
  KIT_ENTER("fake_drop_dispatcher_M0X1", 0x03);
  static const kit::Bodies kDrop = {{nullptr, bank_03_B3F1_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsr(cpu, F, 0x03B3E8, 0x03B3F1, kDrop));
  s_after_drop++;
  return kit::rts(cpu, F, 0x03B3EC);
}
int fake_defeat_M0X1(CpuState* cpu) {
  KIT_ENTER("fake_defeat_M0X1", 0x03);
  static const kit::Bodies kDispatcher = {{nullptr, fake_drop_dispatcher_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsr(cpu, F, 0x03B300, 0x03B3C2, kDispatcher));
  s_after_dispatcher++;
  return kit::rtl(cpu, F, 0x03B3C1);
}
// The level where control has to resume: the $7777 in A is written only if the call to the defeat
// routine came back here.
int fake_defeat_caller_M0X1(CpuState* cpu) {
  KIT_ENTER("fake_defeat_caller_M0X1", 0x03);
  static const kit::Bodies kDefeat = {{nullptr, fake_defeat_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsl(cpu, F, 0x03E100, 0x03B25B, kDefeat));
  cpu->a = 0x7777;
  RecompStackPop();
  return 0;
}

TEST_F(Bank03Share1b, DropNothingEndsTheDefeat) {
  s_after_drop = s_after_dispatcher = 0;
  StartState s = Sprite(3, 0x08, {});
  s.y = 0x30;
  // The carry is set on entry, so a clear carry at the end must come from the code that ran.
  s.p = kM0X1 | 0x01;
  h().CallDirectly({0x03B25B, 0x03B3C2, 0x03B3F1});  // the fakes and the drop they call
  const Outcome o = h().RunNative(fake_defeat_caller_M0X1, s);
  h().CallDirectly({});
  EXPECT_EQ(o.result, 0);
  // Both counters only ever go up, so a sum of 0 means that neither routine went on after its
  // call.
  EXPECT_EQ(s_after_drop + s_after_dispatcher, 0);
  EXPECT_EQ(o.cpu.a, 0x7777) << "the defeat routine's caller went on";
  EXPECT_EQ(o.cpu.x, kCurrent);
  EXPECT_EQ(o.cpu.c, 0);
  // The drop is entered at s.s - 10: three bytes each from the harness and the JSL, two from each
  // JSR. It discards both JSR addresses and returns through the JSL's, leaving s.s - 3.
  EXPECT_EQ(o.cpu.s, uint16_t(s.s - 3));
  EXPECT_EQ(word(o, 0x0F26), 1) << "removed";
  EXPECT_EQ(o.wram[0x0F24], 0x30) << "the defeated slot";
  EXPECT_EQ(g_recomp_stack_top, 0);
}

TEST_F(Bank03Share1b, ItemEffects) {
  const uint16_t x = 0x08, y = 0x30;
  // Sprites X and Y get different positions, because the combined routine uses both: X's goes to
  // $6EB2/$6EB4 and Y's to the sparkle.
  StartState s = Sprite(3, x, {{0x70E2 + x, 0x0111}, {0x7182 + x, 0x0222}, {0x70E2 + y, 0x0333},
                               {0x7182 + y, 0x0444}, {0x0057, 1}});
  s.y = y;
  s.a = 0x0042;
  // The effect alone: the sound in A, the player word, sprite X's position.
  Outcome o = h().RunNative(CODE_03B212_M0X1, s);
  ASSERT_EQ(o.result, 0);
  expect_words(o, {{0x0057, 2}, {0x61F2, 0x0040}, {0x6EB2, 0x0111}, {0x6EB4, 0x0222}}, "effect");
  // One sound was already queued, so the new one lands at $0059 + 1.
  EXPECT_EQ(o.wram[0x005A], 0x42);
  EXPECT_EQ(o.cpu.x, x);
  // With the sparkle at sprite Y: sound $3B; Y ends as the ambient slot.
  o = h().RunNative(CODE_03B4D6_M0X1, s);
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.cpu.s, s.s);
  // $7960 and $7962 are dp $00 and $02 with D = $7960; sprite Y's position is left there as well
  // as in the ambient slot.
  expect_words(o, {{0x0057, 2}, {0x61F2, 0x0040}, {0x6EB2, 0x0111}, {0x6EB4, 0x0222}, {0x7960, 0x0333},
                   {0x7962, 0x0444}, {uint16_t(0x70A2 + kAmbient), 0x0333}, {uint16_t(0x7142 + kAmbient), 0x0444},
                   {uint16_t(0x7782 + kAmbient), 0x0003}, {uint16_t(0x73C2 + kAmbient), 0x0016},
                   {uint16_t(0x7002 + kAmbient), 0x0208}},
               "sparkle");
  // The routine loads its own sound number, so the $42 passed in A does not reach the queue this
  // time.
  EXPECT_EQ(o.wram[0x005A], 0x3B);
  EXPECT_EQ(o.cpu.y, kAmbient);
  EXPECT_EQ(o.cpu.x, x);
}

}  // namespace

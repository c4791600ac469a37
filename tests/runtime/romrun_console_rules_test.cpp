// Console rules as the hardware has them, each shown by a fixture ROM run
// through the headless runner: the ROM leaves its measurements in low work
// RAM (read back from the runner's work RAM trace) or draws a picture.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/kit/synth_rom.h"
#include "tests/kit/temp_dir.h"

namespace {

struct RamRun {
  int status = -1;
  std::string out;
  std::vector<uint8_t> ram;  // low work RAM ($0000-$1FFF) after the last frame
};

// Runs ROM for the given frames; `extra` goes before the command (variables).
RamRun romrun_ram(const std::string& rom, int frames, const std::string& args = "", const std::string& extra = "") {
  testkit::TempDir tmp;
  const std::string trace = (tmp / "wram.jsonl").string();
  std::string cmd = extra + " HALVEX_WRAM_TRACE_FILE=" + trace + " " + std::string(HALVEX_BIN_DIR) + "/romrun " +
                    testkit::test_rom_path(rom) + " --frames " + std::to_string(frames) + " " + args + " 2>&1";
  RamRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // One line per change: {"f":N,"adr":"0x00000","old":"0x00","val":"0x00"}.
  r.ram.assign(0x2000, 0);
  FILE* f = fopen(trace.c_str(), "r");
  if (!f) return r;
  char line[160];
  while (fgets(line, sizeof line, f)) {
    unsigned frame, adr, old, val;
    if (sscanf(line, "{\"f\":%u,\"adr\":\"0x%x\",\"old\":\"0x%x\",\"val\":\"0x%x\"}", &frame, &adr, &old, &val) == 4 &&
        adr < 0x2000)
      r.ram[adr] = uint8_t(val);
  }
  fclose(f);
  return r;
}

// The 15-bit BGR colours of a 256x224 PNG (top five bits of each channel).
std::vector<uint16_t> picture(const std::string& path) {
  int w = 0, h = 0, n = 0;
  unsigned char* d = stbi_load(path.c_str(), &w, &h, &n, 3);
  std::vector<uint16_t> px;
  if (!d) return px;
  if (w == 256 && h == 224)
    for (int i = 0; i < w * h; i++)
      px.push_back(uint16_t((d[3 * i] >> 3) | ((d[3 * i + 1] >> 3) << 5) | ((d[3 * i + 2] >> 3) << 10)));
  stbi_image_free(d);
  return px;
}

// Compares a picture with the expected colour of each pixel; reports the
// first few differences.
template <typename Want>
void expect_picture(const std::vector<uint16_t>& got, Want want) {
  ASSERT_EQ(got.size(), 256u * 224u) << "no 256x224 picture";
  int bad = 0;
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++) {
      const uint16_t w = want(x, y);
      if (got[size_t(y) * 256 + x] != w && bad++ < 5)
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is $" << std::hex << got[size_t(y) * 256 + x]
                      << ", want $" << w;
    }
  EXPECT_EQ(bad, 0) << "mismatching pixels";
}

uint16_t word(const std::vector<uint8_t>& ram, size_t a) { return uint16_t(ram[a] | (ram[a + 1] << 8)); }

// A pad word as JOY1 holds it after a whole automatic read (B in bit 15).
uint16_t joy_word(uint16_t mask) {
  uint16_t w = 0;
  for (int b = 0; b < 16; b++)
    if (mask & (1u << b)) w = uint16_t(w | 1u << (15 - b));
  return w;
}

// An input script in `tmp` holding pad 1's buttons `mask` for the first
// `frames` frames.
std::string held_script(const testkit::TempDir& tmp, uint16_t mask, int frames) {
  char line[32];
  snprintf(line, sizeof line, "0 %d %03X\n", frames, mask);
  return tmp.write("input.txt", line).string();
}

TEST(ConsoleRules, VramWritesDuringThePictureAreDropped) {
  RamRun r = romrun_ram("hw_vram_gate", 12);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x120], 0xA5) << "program did not finish";
  // Words $1000-$100F: $EEEE where the port dropped the write (or none
  // came); the address stepped past every dropped word.
  const uint16_t want[16] = {0xEEEE, 0xEEEE, 0xEEEE, 0x3333, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE,
                             0xEEEE, 0xEEEE, 0x4444, 0xEEEE, 0x5555, 0xEEEE, 0xEEEE, 0x6666};
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(word(r.ram, 0x100 + 2 * i), want[i]) << "VRAM word $" << std::hex << 0x1000 + i;
}

TEST(ConsoleRules, SpriteAtX256CountsTowardsTheLineLimits) {
  testkit::TempDir tmp;
  const std::string png = (tmp / "s.png").string();
  RamRun r = romrun_ram("hw_sprite_x256", 4, "--png " + png);
  ASSERT_EQ(r.status, 0) << r.out;
  constexpr uint16_t kSprite = 0x03E0;
  expect_picture(picture(png), [](int x, int y) -> uint16_t {
    if (y >= 16 && y < 24) return x < 248 ? kSprite : 0;          // the 33rd sprite drops
    if (y >= 100 && y < 132) return x < 16 || x >= 32 ? kSprite : 0;  // tiles 35 and 36 drop
    if (y >= 150 && y < 158) return kSprite;                      // X = 257 is not on the line
    return 0;
  });
}

TEST(ConsoleRules, SpriteTileRowsWrapAndOnlyTilesOnTheLineCount) {
  testkit::TempDir tmp;
  const std::string png = (tmp / "s.png").string();
  RamRun r = romrun_ram("hw_sprite_rows", 4, "--png " + png);
  ASSERT_EQ(r.status, 0) << r.out;
  constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00;
  expect_picture(picture(png), [](int x, int y) -> uint16_t {
    const bool sprite60 = x >= 40 && x < 56;
    if (y >= 20 && y < 28) return sprite60 ? kGreen : 0;  // tiles $F0/$F1
    if (y >= 28 && y < 36) return sprite60 ? kRed : 0;    // tile row 0 ($00/$01)
    if (y >= 60 && y < 76) return x < 8 ? kRed : x >= 64 && x < 192 ? kGreen : 0;  // 28 tiles, none drop
    if (y >= 100 && y < 108) return x >= 14 && x <= 238 ? kBlue : 0;  // sprites 2-33
    return 0;
  });
  EXPECT_EQ(r.ram[0x100] & 0xC0, 0x40) << "STAT77: range over, no time over";
}

TEST(ConsoleRules, SpriteSizesOfEveryObselSize) {
  // Width and height, small and large, by OBSEL bits 5-7.
  struct Size {
    int ws, hs, wl, hl;
  } sizes[8] = {{8, 8, 16, 16},   {8, 8, 32, 32},   {8, 8, 64, 64},   {16, 16, 32, 32},
                {16, 16, 64, 64}, {32, 32, 64, 64}, {16, 32, 32, 64}, {16, 32, 32, 32}};
  for (int k = 0; k < 8; k++) {
    SCOPED_TRACE("OBSEL size " + std::to_string(k));
    testkit::TempDir tmp;
    const std::string script = (tmp / "input.txt").string(), png = (tmp / "s.png").string();
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "0 10 %03X\n", k);  // B, Y and Select: the size's bits 0-2
    fclose(f);
    RamRun r = romrun_ram("hw_sprite_sizes", 4, "--input " + script + " --png " + png);
    ASSERT_EQ(r.status, 0) << r.out;
    const Size s = sizes[k];
    expect_picture(picture(png), [&](int x, int y) -> uint16_t {
      if (y >= 40 && y < 40 + s.hs && x >= 16 && x < 16 + s.ws) return 0x001F;  // small, red
      if (y >= 40 && y < 40 + s.hl && x >= 96 && x < 96 + s.wl) return 0x03E0;  // large, green
      return 0;
    });
  }
}

TEST(ConsoleRules, MultiplierAndDividerWrittenAgainWhileTheyRun) {
  RamRun r = romrun_ram("hw_alu_restart", 2);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x130], 0xA5) << "program did not finish";
  // d: the second write's CPU cycle counted from the first's.
  struct Case {
    const char* what;
    uint16_t at, want;
  } cases[] = {
      {"$FF x $FF, WRMPYB $00 again at d 3", 0x100, 0xF708},
      {"d 4", 0x102, 0xEF10},
      {"d 5", 0x104, 0xDF20},
      {"d 6", 0x106, 0xBF40},
      {"d 7", 0x108, 0x7F80},
      {"d 8: done, a new product", 0x10A, 0x0000},
      {"d 4 with WRMPYB $FF", 0x10C, 0xEF10},
      {"d 6 with WRMPYB $03", 0x10E, 0xBF40},
      {"d 8 with WRMPYB $03: a new product", 0x110, 0x02FD},
      {"$FFFF / 1, WRDIVB $FF again at d 4: quotient", 0x112, 0xFFFF},
      {"remainder", 0x114, 0xF000},
      {"again at d 18: done, a new quotient", 0x116, 0xFFFF},
      {"$FFFF / 1, WRMPYB at d 4: quotient", 0x118, 0xF000},
      {"remainder", 0x11A, 0x0000},
      {"$FF x $FF, WRDIVB at d 4 (dividend $1234)", 0x11C, 0x0144},
  };
  for (const Case& c : cases) EXPECT_EQ(word(r.ram, c.at), c.want) << c.what;
}

TEST(ConsoleRules, MultiplierAndDividerReadWhileTheyRun) {
  RamRun r = romrun_ram("hw_alu_read", 2);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x120], 0xA5) << "program did not finish";
  // d: the read's CPU cycle counted from the starting write's; the read
  // sees d - 1 steps. $FF x $FF after k steps is $FF x (2^k - 1); $FFFF / 1
  // has quotient 2^k - 1, below what RDDIV held shifted up k places, and
  // remainder 2^(16 - k) - 1.
  struct Case {
    const char* what;
    uint8_t want;
  } cases[] = {
      {"$FF x $FF, RDMPYL at d 3 ($02FD)", 0xFD},   {"RDMPYL at d 4 ($06F9)", 0xF9},
      {"RDMPYL at d 5 ($0EF1)", 0xF1},              {"RDMPYL at d 9, done ($FE01)", 0x01},
      {"RDMPYH at d 4 ($06F9)", 0x06},              {"RDMPYH at d 6 ($1EE1)", 0x1E},
      {"RDMPYH at d 8 ($7E81)", 0x7E},              {"RDMPYH at d 9, done ($FE01)", 0xFE},
      {"$FFFF / 1 after RDDIV $0101, RDDIVL at d 3 ($0407)", 0x07}, {"RDMPYH at d 4 ($1FFF)", 0x1F},
      {"RDDIVH at d 10 after RDDIV $FFFF ($FFFF)", 0xFF},           {"RDMPYL at d 16 ($0001)", 0x01},
      {"RDMPYL at d 17, done ($0000)", 0x00},       {"RDDIVH at d 17, done ($FFFF)", 0xFF},
  };
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++)
    EXPECT_EQ(int(r.ram[0x100 + k]), int(cases[k].want)) << cases[k].what;
}

TEST(ConsoleRules, QuotientShiftsThroughRddivWhileTheDividerRuns) {
  RamRun r = romrun_ram("hw_alu_quotient", 2);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x120], 0xA5) << "program did not finish";
  // $0E00 / 1 started with RDDIV $F0F0: after k steps RDDIV is $F0F0 << k
  // with the k quotient bits below. d: a second WRDIVB d cycles after the
  // start (the remainder back to $0E00 from step d on); the read sees k =
  // d + 2 steps (2 without one).
  struct Case {
    int d;
    uint16_t want;
  } cases[] = {
      {0, 0xC3C0},  // k 2: no bit fits yet
      {3, 0x1E01},  // k 5: step 4 ($0800) fits
      {4, 0x3C03},  // k 6
      {5, 0x7807},  // k 7: $0600 back to $0E00 at step 5, which fits $0400
      {6, 0xF00F},  // k 8
      {7, 0xE01F},  // k 9
      {8, 0xC03B},  // k 10: bits 1 1 1 0 1 1 from step 4
  };
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
    EXPECT_EQ(int(r.ram[0x100 + k]), cases[k].want & 0xFF) << "RDDIVL, d " << cases[k].d;
    EXPECT_EQ(int(r.ram[0x107 + k]), cases[k].want >> 8) << "RDDIVH, d " << cases[k].d;
  }
}

TEST(ConsoleRules, JoypadPortsAndHvbjoyOpenBus) {
  RamRun r = romrun_ram("hw_joypad", 4);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x130], 0xA5) << "program did not finish";
  for (int i = 0; i < 20; i++) EXPECT_EQ(r.ram[0x100 + i], i < 16 ? 0 : 1) << "serial read " << i;
  for (int i = 0; i < 4; i++) EXPECT_EQ(r.ram[0x118 + i], 1) << "read " << i << " after the automatic read";
  const uint8_t bus[6] = {0x02, 0x3E, 0x00, 0x02, 0x02, 0x00};
  for (int i = 0; i < 6; i++) EXPECT_EQ(r.ram[0x120 + i], bus[i]) << "HVBJOY bits 1-5, form " << i;
  EXPECT_EQ(r.ram[0x126], 0x41) << "JOYA";
  EXPECT_EQ(r.ram[0x127], 0x5D) << "JOYB";
}

TEST(ConsoleRules, ManualPortReadsTakeBitsFromTheAutomaticRead) {
  struct Case {
    const char* held;
    uint16_t mask;           // pad 1's buttons (B bit 0, Select bit 2)
    uint8_t manual[2];       // the two $4016 reads during the read: B, Y
    uint16_t joy1;
  } cases[] = {
      {"none", 0x000, {0, 0}, 0x0003},
      {"B and Select", 0x005, {1, 0}, 0x8003},  // Select is the read's first bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    testkit::TempDir tmp;
    const std::string script = (tmp / "input.txt").string();
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "0 10 %03X\n", c.mask);
    fclose(f);
    RamRun r = romrun_ram("hw_joypad_serial", 3, "--input " + script);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.ram[0x120], 0xA5) << "program did not finish";
    EXPECT_EQ(r.ram[0x100], c.manual[0]) << "first $4016 read";
    EXPECT_EQ(r.ram[0x101], c.manual[1]) << "second $4016 read";
    for (int i = 0; i < 3; i++) EXPECT_EQ(r.ram[0x102 + i], 0) << "$4017 read " << i;
    EXPECT_EQ(word(r.ram, 0x110), c.joy1) << "JOY1";
    EXPECT_EQ(word(r.ram, 0x112), 0x0007) << "JOY2: three bits taken, three 1s at its end";
  }
}

TEST(ConsoleRules, ClearingTheAutoReadBitLetsTheReadUnderWayFinish) {
  RamRun r = romrun_ram("hw_autojoy_off", 4);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x110], 0xA5) << "program did not finish";
  EXPECT_EQ(r.ram[0x100], 1) << "HVBJOY bit 0 in all 31 reads after the clear";
  EXPECT_EQ(r.ram[0x101], 1) << "the read ended";
  EXPECT_EQ(r.ram[0x102], 0) << "no read starts while switched off";
}

TEST(ConsoleRules, AutoReadRunsToItsEndWhenItsBitIsCleared) {
  // Once the read has started, clearing NMITIMEN's bit 0 does not stop it:
  // JOY1 holds the whole word and the pads are shifted out, so manual
  // reads give 1s. The pulse with two $4016 reads before the first bit
  // leaves JOY1 the pad's bits from the third on and two 1s.
  struct Input {
    const char* held;
    uint16_t mask;  // pad 1's buttons
  } inputs[] = {{"none", 0x000}, {"B and A", 0x101}, {"Y, Select and R", 0x806}};
  const char* cases[] = {
      "cleared as soon as HVBJOY shows the read (e 69)",
      "cleared at e 81",
      "cleared at e 1,805, after seven bits",
      "cleared at e 3,969, after fifteen bits",
      "enable pulse: set at e 57, cleared at 87",
      "the pulse, then $4016 read at e 117 and 173",
  };
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.held);
    const uint16_t whole = joy_word(in.mask);
    testkit::TempDir tmp;
    RamRun r = romrun_ram("hw_autojoy_clear", 10, "--input " + held_script(tmp, in.mask, 20));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.ram[0x1F0], 0xA5) << "program did not finish";
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
      SCOPED_TRACE(cases[k]);
      const size_t at = 0x100 + 8 * k;
      const bool manual = k == 5;
      EXPECT_EQ(word(r.ram, at), manual ? uint16_t(whole << 2 | 3) : whole) << "JOY1";
      EXPECT_EQ(word(r.ram, at + 2), 0xFFFF) << "the 16 $4016 reads after the read";
      if (manual) {
        EXPECT_EQ(r.ram[at + 4], in.mask & 1) << "first $4016 read";
        EXPECT_EQ(r.ram[at + 5], (in.mask >> 1) & 1) << "second $4016 read";
      }
    }
  }
}

TEST(ConsoleRules, AutoReadSwitchedOnWhileItWouldRun) {
  // e: the enable's clock from line 225 H 0. The read's bits come at
  // 256, 512, ... 4,096 clocks, its end at 4,224 (line 228, dot 33). Joined
  // while its time runs, it latches the pads and still reads the whole
  // word, however many bits' points have passed, and leaves the pads
  // shifted out: the 16 $4016 reads after it give 1s. (Each case has read
  // the hand-latched stream out first: unlatched, the bits would all be 1.)
  struct Input {
    const char* held;
    uint16_t mask;  // pad 1's buttons
    uint16_t word;  // JOY1 after a whole read
  } inputs[] = {{"B and A", 0x101, 0x8080}, {"none", 0x000, 0x0000}};
  struct Case {
    const char* what;
    bool busy;  // HVBJOY bit 0 right after the write
    bool read;  // the read ran: its end seen (else JOY1 as the case before)
  } cases[] = {
      {"line 224: the whole read from line 225", false, true},
      {"line 225, e 97: no bit passed", true, true},
      {"line 225, e 897: 3 bits passed", true, true},
      {"line 226, e 1621: 6 bits passed", true, true},
      {"line 227, e 2945: 11 bits passed", true, true},
      {"line 228, e 4109: every bit passed", true, true},
      {"line 228, e 4269: past the read's end", false, false},
  };
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.held);
    testkit::TempDir tmp;
    RamRun r = romrun_ram("hw_autojoy_late", 12, "--input " + held_script(tmp, in.mask, 30));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.ram[0x1F0], 0xA5) << "program did not finish";
    int last_polls = 1 << 30;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
      const Case& c = cases[k];
      SCOPED_TRACE(c.what);
      const size_t at = 0x100 + 16 * k;
      EXPECT_EQ(r.ram[at], c.busy ? 1 : 0) << "HVBJOY bit 0 after the write";
      EXPECT_EQ(word(r.ram, at + 8), in.word) << "JOY1";
      EXPECT_EQ(word(r.ram, at + 10), 0xFFFF) << "the 16 $4016 reads after the read";
      if (!c.read) {
        EXPECT_EQ(r.ram[at + 1], 0) << "busy polls";
        continue;
      }
      // The first clear poll falls within one poll loop (about 100 clocks)
      // of the read's end (the handler's first poll of the loop comes about
      // 180 clocks after the write: at e 4109 already past it).
      EXPECT_EQ(word(r.ram, at + 2), 228) << "line of the first clear poll";
      const int dot = word(r.ram, at + 4);
      EXPECT_GE(dot, 33) << "dot of the first clear poll";
      EXPECT_LE(dot, 72) << "dot of the first clear poll";
      const int polls = r.ram[at + 1];
      if (k >= 2) {
        EXPECT_LT(polls, last_polls) << "fewer polls the later the enable";
      }
      last_polls = polls;
    }
  }
}

TEST(ConsoleRules, PadLatchAndEnableWhileTheAutoReadRuns) {
  // e: a step's clock from line 225 H 0 (the start point). The read: its
  // latch pulse at the start; bit k sampled at 256 (k + 1) and the pads
  // clocked 128 later; the end at 4,224. The pads see JOYSER0's latch:
  // while it is high they show B and a clock does not move them, and its
  // fall starts them again from B. The read's bits are written below as
  // the pad bits they sample (16 and up read 1); JOY1 takes them from the
  // low end, so the first ends in bit 15 after all 16. Once started the
  // read runs to its end whatever NMITIMEN's bit does, and a late start
  // reads the whole word too. At its end the pads stand past their 16
  // bits: the 16 $4016 reads after it give 1s, unless JOYSER0's latch
  // falls only after the end.
  enum Kind { kLatch, kEnable, kJoy1, kPort };
  struct Step {
    Kind kind;
    int want;  // kLatch/kEnable: HVBJOY bit 0 after the write; kJoy1: the
               // bits taken so far; kPort: the pad bit read
  };
  const std::vector<int> kWhole = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  struct Case {
    const char* what;
    std::vector<int> bits;  // the pad bits the read took, in order
    std::vector<Step> steps;
    bool kept = false;   // no read: JOY1 as before the case
    bool fresh = false;  // the pads latched after the read: the 16 reads give their word
  } cases[] = {
      {"A1: JOYSER0 set at e 960, cleared at 2496 (after pulse 8)",
       {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6},
       {{kLatch, 1}, {kLatch, 1}}},
      {"A2: JOYSER0 set at e 960, cleared at 2368 (before pulse 8)",
       {0, 1, 2, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7},
       {{kLatch, 1}, {kLatch, 1}}},
      {"A3: JOYSER0 set at e 64 (before the first sample), cleared at 3520",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2},
       {{kLatch, 1}, {kLatch, 1}}},
      {"A4: JOYSER0 set at e 1472, cleared at 4480 (past the end)",
       {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {{kLatch, 1}, {kLatch, 0}},
       false,
       true},
      {"A5: $4016 read at e 64 (B, the pad moved on) and at 1472",
       {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       {{kPort, 0}, {kPort, 6}}},
      {"B1: enabled from e -1600 to -200: no read", {}, {{kEnable, 0}, {kEnable, 0}}, true},
      {"B2: enabled from e -700 to 960: the read runs on", kWhole, {{kEnable, 0}, {kEnable, 1}}},
      {"B3: enabled from e -700 to 2112, again at 3520", kWhole, {{kEnable, 0}, {kEnable, 1}, {kEnable, 1}}},
      {"B4: enabled from e 960 (3 bits passed) to 2496", kWhole, {{kEnable, 1}, {kEnable, 1}}},
      {"C1: JOY1 read at e 64, 1472, 2880", kWhole, {{kJoy1, 0}, {kJoy1, 5}, {kJoy1, 11}}},
      {"C2: JOY1 read at e 320, 1728, 4160", kWhole, {{kJoy1, 1}, {kJoy1, 6}, {kJoy1, 16}}},
      {"A6: JOYSER0 set at e 3000, cleared at 4160 (between the last sample and the end)",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0},
       {{kLatch, 1}, {kLatch, 1}}},
      {"A7: a JOYSER0 pulse at e 1472, eleven clocks left after it", {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {{kLatch, 1}}},
      {"B5: disabled from e -700 (over the start point) to 320", kWhole, {{kEnable, 0}, {kEnable, 1}}},
      {"B6: disabled from e -700 to 2112 (8 bits passed)", kWhole, {{kEnable, 0}, {kEnable, 1}}},
  };
  struct Input {
    const char* held;
    uint16_t mask;  // pad 1's buttons
  } inputs[] = {{"B and A", 0x101}, {"Y, Select and R", 0x806}};
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.held);
    auto bit = [&in](int i) { return i >= 16 ? 1 : (in.mask >> i) & 1; };
    auto joy1 = [&bit](const std::vector<int>& bits, size_t n) {
      uint16_t w = 0;
      for (size_t i = 0; i < n; i++) w = uint16_t(w << 1 | bit(bits[i]));
      return w;
    };
    testkit::TempDir tmp;
    RamRun r = romrun_ram("hw_autojoy_latch", 26, "--input " + held_script(tmp, in.mask, 40));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.ram[0x1F0], 0xA5) << "program did not finish";
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
      const Case& c = cases[k];
      SCOPED_TRACE(c.what);
      const size_t at = 0x100 + 16 * k;
      for (size_t s = 0; s < c.steps.size(); s++) {
        const Step& st = c.steps[s];
        const uint16_t got = word(r.ram, at + 2 + 2 * s);
        if (st.kind == kJoy1)
          EXPECT_EQ(got, joy1(c.bits, size_t(st.want))) << "JOY1 at step " << s;
        else if (st.kind == kPort)
          EXPECT_EQ(got, bit(st.want)) << "$4016 at step " << s;
        else
          EXPECT_EQ(got >> 8, st.want) << "HVBJOY bit 0 after step " << s;
      }
      const uint16_t want = c.kept ? word(r.ram, at) : joy1(c.bits, c.bits.size());
      EXPECT_EQ(word(r.ram, at + 10), want) << "JOY1 after the read";
      EXPECT_EQ(word(r.ram, at + 12), c.fresh ? joy_word(in.mask) : 0xFFFF) << "the 16 $4016 reads after it";
    }
  }
}

TEST(ConsoleRules, HdmaChannelsEnabledDuringTheFrame) {
  testkit::TempDir tmp;
  const std::string png = (tmp / "h.png").string();
  RamRun r = romrun_ram("hw_hdma_midframe", 6, "--png " + png);
  ASSERT_EQ(r.status, 0) << r.out;
  // The colour in force on picture row y (the one the HDMA of line y wrote).
  expect_picture(picture(png), [](int, int y) -> uint16_t {
    if (y <= 98) return uint16_t(y + (y / 32) * 0x0400);  // channel 2, toggled every line
    if (y <= 100) return uint16_t(98 + 3 * 0x0400);       // its last colour held
    if (y <= 150) return 0x03E0;                           // channel 1 from line 101
    if (y <= 160) return uint16_t(0x7C00 + (y - 151));     // channel 3 during the DMA
    return 0x7C09;
  });
}

TEST(ConsoleRules, LateHdmaenWriteCountsFromTheNextLine) {
  RamRun r = romrun_ram("hw_hdmaen_late", 16);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x140], 0xA5) << "program did not finish";
  // The write's instruction starts at H 951 + d, its bus cycle starts 24
  // clocks later and counts for line 100 before H 1012, where the line's
  // HDMA takes its channels: 4 HDMA points by line 104 when it counted, 3
  // when not.
  const uint16_t want[11] = {4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3};  // d = 28 ... 36 count, 38 ... 48 do not
  for (int k = 0; k < 11; k++) EXPECT_EQ(word(r.ram, 0x100 + 2 * k), want[k]) << "delay " << 28 + 2 * k;
}

TEST(ConsoleRules, HdmaenWriteCountsByTheStartOfItsBusCycle) {
  RamRun r = romrun_ram("hw_hdmaen_store", 12);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x140], 0xA5) << "program did not finish";
  // The store's instruction starts at H 951 + d; the write counts for line
  // 100 while its bus cycle starts before H 1012 (4 HDMA points by line
  // 104), not when it starts there or later (3).
  struct Case {
    const char* what;
    uint16_t want;
  } cases[] = {
      {"STY abs, d 36: starts at H 1011", 4}, {"STY abs, d 38: H 1013", 3},
      {"STY dp, d 42: H 1009", 4},            {"STY dp, d 44: H 1011", 4},
      {"STY dp, d 46: H 1013", 3},            {"STA long, d 28: H 1011", 4},
      {"STA long, d 30: H 1013", 3},
  };
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++)
    EXPECT_EQ(word(r.ram, 0x100 + 2 * k), cases[k].want) << cases[k].what;
}

TEST(ConsoleRules, HdmaenWriteDotSweptAtBothRomSpeeds) {
  RamRun r = romrun_ram("hw_hdmaen_sweep", 76);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x1F0], 0xA5) << "program did not finish";
  // HTIME h from 200 to 232; the write's cycle starts at H 4h + 145 from
  // slow ROM, 4h + 133 from fast ROM, and counts before H 1012.
  struct Speed {
    const char* what;
    int last;  // the last HTIME whose write counts
  } speeds[] = {{"slow ROM", 216}, {"fast ROM", 219}};
  for (int s = 0; s < 2; s++)
    for (int h = 200; h <= 232; h++) {
      const size_t k = size_t(s * 33 + (h - 200));
      EXPECT_EQ(word(r.ram, 0x100 + 2 * k), h <= speeds[s].last ? 4 : 3) << speeds[s].what << ", HTIME " << h;
    }
}

TEST(ConsoleRules, HdmaenWrittenFromAnIrqOnBandsOfLines) {
  // The H-IRQ is entered where the spin loop's instruction under way ends
  // (the handler's latch shows the entry's dot), and its HDMAEN write's bus
  // cycle starts 128 clocks after the entry: before H 1012, where the line's
  // HDMA takes its channels, for an entry before dot 221, so at dot 220 or
  // earlier the write counts for its line, switched on or off; later it
  // acts from the next line. A band: on at its first line (that line's HDMA
  // runs the channel when the write counts, the next ten always), off at
  // its twelfth (whose HDMA still runs it when the write comes late).
  constexpr int kIrqs = 20, kFirst = 16, kBand = 12;
  const int htimes[] = {220, 206, 216};
  const char* const ways[] = {
      "", "HALVEX_SYNC_EACH_INSN=1 HALVEX_NO_VBLANK_FF=1 HALVEX_NO_POLLGATE=1 HALVEX_DMA_BYTE_STEPS=1"};
  std::vector<uint8_t> first;
  for (const char* way : ways) {
    RamRun r = romrun_ram("hw_hdmaen_bands", 12, "", way);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.ram[0x400], 0xA5) << way << ": program did not finish";
    if (first.empty()) {
      first = r.ram;
      continue;
    }
    for (size_t a = 0x200; a < 0x200 + 64 * std::size(htimes); a++)
      ASSERT_EQ(r.ram[a], first[a]) << way << ": the result at $" << std::hex << a << " differs";
  }
  int both_sides = 0;
  for (size_t s = 0; s < std::size(htimes); s++) {
    SCOPED_TRACE("HTIME " + std::to_string(htimes[s]));
    const size_t at = 0x200 + 64 * s;
    auto counter = [&](int i) { return int(first[at + (i < kIrqs ? 2 * i + 1 : 40)]); };
    std::vector<bool> counts;
    std::set<int> dots;
    for (int i = 0; i < kIrqs; i++) {
      const int dot = first[at + 2 * i];
      dots.insert(dot);
      counts.push_back(dot <= 220);
    }
    EXPECT_GE(dots.size(), 3u) << "the entry moves with the loop's phase";
    both_sides += std::count(counts.begin(), counts.end(), true) % kIrqs != 0;
    // Each IRQ's interval up to the next: an on's 11 lines run the channel
    // from the second on, and the first too when the write counted; an
    // off's one line runs it only when the write came late.
    for (int i = 0; i < kIrqs; i++) {
      const bool on = i % 2 == 0;
      const int line = kFirst + kBand * (i / 2) + (on ? 0 : kBand - 1);
      const int runs = on ? 10 + counts[size_t(i)] : !counts[size_t(i)];
      EXPECT_EQ(counter(i) - counter(i + 1), runs)
          << (on ? "on" : "off") << " at line " << line << ", dot " << int(first[at + 2 * i]);
    }
  }
  EXPECT_GE(both_sides, 2) << "stages whose writes land on both sides of H 1012";
}

TEST(ConsoleRules, BrightnessWrittenPartWayAlongALine) {
  testkit::TempDir tmp;
  const std::string png = (tmp / "b.png").string();
  RamRun r = romrun_ram("hw_inidisp_midline", 4, "--png " + png);
  ASSERT_EQ(r.status, 0) << r.out;
  // Picture row y is line y + 1. A write at dot h (an H IRQ at HTIME h)
  // dims the columns from h + 16 on: 77 and 83 where the console was
  // measured; from dot 240 the point lies past the line's last column; a
  // write at dot 330 (from line 192's) dims the next line from column 5.
  // White at brightness 15 and at 7 (E(31) x 7 / 15 = 119: 14 in five
  // bits).
  struct Band {
    int last_line, first_dim;
  } bands[] = {{63, 77}, {127, 83}, {192, 256}, {224, 5}};
  constexpr uint16_t kBright = 0x7FFF, kDim = 14 | 14 << 5 | 14 << 10;
  expect_picture(picture(png), [&](int x, int y) -> uint16_t {
    const Band* b = bands;
    while (y + 1 > b->last_line) b++;
    return x < b->first_dim ? kBright : kDim;
  });
}

TEST(ConsoleRules, CgramWrittenWhileShownLandsWhereThePpuReads) {
  testkit::TempDir tmp;
  const std::string png = (tmp / "c.png").string();
  RamRun r = romrun_ram("hw_cgram_display", 4, "--png " + png);
  ASSERT_EQ(r.status, 0) << r.out;
  // Only the backdrop is shown: the PPU reads word 0 at every dot, so each
  // word written lands there from its column on (picture row y is line
  // y + 1), and CGADD's word $50 keeps its colour.
  struct Write {
    int row, column;
    uint16_t colour;
  } writes[] = {{39, 45, 0x001F}, {79, 105, 0x03E0}, {119, 165, 0x7C00}};
  expect_picture(picture(png), [&](int x, int y) -> uint16_t {
    uint16_t c = 0x7FFF;
    for (const Write& w : writes)
      if (y > w.row || (y == w.row && x >= w.column)) c = w.colour;
    return c;
  });
  EXPECT_EQ(word(r.ram, 0x100), 0x7C00) << "word 0 after the frame";
  EXPECT_EQ(word(r.ram, 0x102), 0x0C63) << "word $50 (CGADD's)";
}

// Two general transfers to CGDATA while the picture is shown, from an H+V
// IRQ (hw_cgram_dma.s): byte j of a transfer moves 20 + 8j clocks after
// its MDMAEN store at H 4h + 1, so the second byte of word k comes at
// H 4h + 29 + 16k, column h - 15 + 4k, where BG1 shows colour
// 1 + ((x / 4) mod 14). Word k lands on that colour up to the HDMA point
// (H 1024), and at CGADD ($50 on, one step a word) from it. A word written
// after its line's render point (H 1000) shows from the next line.
TEST(ConsoleRules, CgramDmaWhileShownLandsWhereThePpuReadsAtEachByte) {
  testkit::TempDir tmp;
  const std::string png = (tmp / "c.png").string();
  for (const char* plain : {"", "HALVEX_DMA_BYTE_STEPS=1"}) {
    SCOPED_TRACE(*plain ? "byte steps" : "block moves");
    RamRun r = romrun_ram("hw_cgram_dma", 4, "--png " + png, plain);
    ASSERT_EQ(r.status, 0) << r.out;
    struct Word {
      int line, column;  // the second byte's line and column
      uint16_t value;
      int at;  // where it lands: a CGRAM word
      bool drawn;  // after the render point: not on its own line
    } words[] = {
        {40, 68, 0x4001, 4, false},     {40, 72, 0x4002, 5, false},     {40, 76, 0x4003, 6, false},
        {40, 80, 0x4004, 7, false},     {40, 84, 0x4005, 8, false},     {40, 88, 0x4006, 9, false},
        {80, 220, 0x2020, 14, false},   {80, 224, 0x2040, 1, false},    {80, 228, 0x2060, 2, true},
        {80, 232, 0x2080, 3, true},     {80, -1, 0x20A0, 0x5A, false},  {80, -1, 0x20C0, 0x5B, false},
        {80, -1, 0x20E0, 0x5C, false},  {80, -1, 0x2100, 0x5D, false},
    };
    // CGRAM after the frame: words 0-15 at $0100 (15 is never written),
    // $50-$5F at $0120.
    uint16_t want[256];
    for (int i = 0; i < 256; i++) want[i] = i < 15 ? uint16_t(i * 0x0421) : i < 16 ? 0 : 0x0C63;
    for (const Word& w : words) want[w.at] = w.value;
    for (int i = 0; i < 16; i++) {
      EXPECT_EQ(word(r.ram, 0x100 + 2 * i), want[i]) << "CGRAM word " << i;
      EXPECT_EQ(word(r.ram, 0x120 + 2 * i), want[0x50 + i]) << "CGRAM word $" << std::hex << 0x50 + i;
    }
    // Picture row y is line y + 1.
    expect_picture(picture(png), [&](int x, int y) -> uint16_t {
      const int colour = 1 + (x / 4) % 14, line = y + 1;
      uint16_t c = uint16_t(colour * 0x0421);
      for (const Word& w : words)
        if (w.column >= 0 && w.at == colour &&
            (line > w.line || (line == w.line && !w.drawn && x >= w.column)))
          c = w.value;
      return c;
    });
  }
}

TEST(ConsoleRules, BeamWhereTheProgramStartsAfterReset) {
  RamRun r = romrun_ram("hw_reset_beam", 2);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.ram[0x110], 0xA5) << "program did not finish";
  // The reset's first instruction latches the counters at dot 53 of line 0.
  EXPECT_EQ(word(r.ram, 0x100), 0x0035) << "OPHCT";
  EXPECT_EQ(word(r.ram, 0x102), 0x0000) << "OPVCT";
  // The loops counted up to the first H-blank (from dot 274) and from each
  // to the next, as the console was measured.
  const uint8_t counts[5] = {0x0D, 0x16, 0x17, 0x16, 0x16};
  for (int k = 0; k < 5; k++) EXPECT_EQ(r.ram[0x120 + k], counts[k]) << "count " << k;
}

TEST(ConsoleRules, IrqHandlerThatWaitsGoesOnAsTheRunningCode) {
  RamRun r = romrun_ram("hw_irq_wai", 12);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("FATAL"), std::string::npos) << r.out;
  EXPECT_GE(r.ram[0x10], 10) << "one IRQ a frame";
  EXPECT_EQ(r.ram[0x12], 0xA5) << "the handler finished its work";
  EXPECT_EQ(r.ram[0x14], 0xA5) << "its RTI returned to the main line";
  EXPECT_GE(r.ram[0x18], 11) << "one NMI a frame";
  EXPECT_EQ(r.ram[0x1A], 0xA5) << "NMIs came in while the handler waited";
}

// The H counter at the entry of each IRQ, from instruction lengths: the
// IRQ comes at H 4 x HTIME (a V-IRQ at H 0) and is entered where the
// instruction under way then ends (the frame driver's entry takes no
// clocks of its own), which the handler's latch, first thing, shows as
// entry / 4. The handler and its RTI take 560 clocks, the loop its instructions' (ROM and work RAM 8
// clocks an access, registers 6, an internal cycle 6) and the refresh
// pause 40 at H 538 stretches the instruction it falls in. A stage's
// first IRQ may come in its start's code (at any clock its instructions
// end at); the entries that follow come from that one.
std::vector<int> irq_entry_dots(int at, int first, size_t step, const std::vector<int>& loop, int n) {
  constexpr int kLine = 1364, kHandler = 560, kRefreshH = 538, kRefresh = 40;
  auto run = [&](long t, int d) {
    long pause = t - t % kLine + kRefreshH;
    if (pause < t) pause += kLine;
    return t + d + (t <= pause && pause < t + d ? kRefresh : 0);
  };
  std::vector<int> dots;
  long t = 10L * kLine + first;
  for (int k = 0; k < n; k++) {
    dots.push_back(int(t % kLine) / 4);
    const long irq = (t / kLine + 1) * kLine + at;
    long c = run(t, kHandler);
    do c = run(c, loop[step++ % loop.size()]);
    while (c <= irq);
    t = c;
  }
  return dots;
}

TEST(ConsoleRules, IrqIsEnteredWhereTheInstructionUnderWayEnds) {
  struct Stage {
    const char* loop;
    int htime;
    std::vector<int> clocks;  // the loop's instructions
  };
  const std::vector<int> spin = {24, 22}, hvbjoy = {30, 22}, rdnmi = {30, 22}, line = {30, 30, 30, 16, 22}, bra = {22};
  const Stage stages[] = {
      {"LDA dp / BNE", 220, spin},   {"LDA dp / BNE", 206, spin},   {"LDA dp / BNE", 216, spin},
      {"BIT $4212 / BPL", 220, hvbjoy}, {"BIT $4212 / BPL", 206, hvbjoy}, {"BIT $4212 / BPL", 216, hvbjoy},
      {"LDA $4210 / BPL", 220, rdnmi}, {"LDA $4210 / BPL", 206, rdnmi}, {"LDA $4210 / BPL", 216, rdnmi},
      {"V counter poll", 220, line},  {"V counter poll", 206, line},  {"V counter poll", 216, line},
      {"BRA * in RAM", 220, bra},     {"BRA * in RAM", 206, bra},     {"BRA * in RAM", 216, bra},
      // The IRQ at the frame driver's render point (H 1000) and after it,
      // in the instruction that crosses the point
      {"LDA dp / BNE", 250, spin},   {"LDA dp / BNE", 252, spin},   {"LDA dp / BNE", 255, spin},
      // A V-IRQ, at the start of the line: the frame driver's deadline at
      // the line's end
      {"LDA dp / BNE, V-IRQ", 0, spin}, {"BIT $4212 / BPL, V-IRQ", 0, hvbjoy}, {"BRA * in RAM, V-IRQ", 0, bra},
  };
  constexpr int kIrqs = 16;
  // The plain path (one instruction at a time) and the wait loops' skips
  // on and off give the same entries.
  const char* const ways[] = {"", "HALVEX_NO_VBLANK_FF=1 HALVEX_NO_POLLGATE=1",
                              "HALVEX_SYNC_EACH_INSN=1 HALVEX_NO_VBLANK_FF=1"};
  std::vector<uint8_t> first;
  for (const char* way : ways) {
    RamRun r = romrun_ram("hw_irq_entry", 24, "", way);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.ram[0x600], 0xA5) << way << ": program did not finish";
    if (first.empty()) {
      first = r.ram;
      continue;
    }
    for (size_t a = 0x200; a < 0x200 + std::size(stages) * 32; a++)
      ASSERT_EQ(r.ram[a], first[a]) << way << ": the entry at $" << std::hex << a << " differs";
  }
  for (size_t s = 0; s < std::size(stages); s++) {
    const Stage& st = stages[s];
    std::vector<int> got;
    for (int i = 0; i < kIrqs; i++) got.push_back(word(first, 0x200 + 32 * s + 2 * i));
    // The entries after the stage's first one, from where that one came
    // (and the loop's instruction its RTI goes on with).
    const int at = 4 * st.htime;
    bool found = false;
    for (int e = at + 1; e <= at + 64 && !found; e++)
      for (size_t k = 0; k < st.clocks.size() && !found; k++) {
        const std::vector<int> want = irq_entry_dots(at, e, k, st.clocks, kIrqs);
        found = std::equal(want.begin() + 1, want.end(), got.begin() + 1);
      }
    std::string shown;
    for (int d : got) {
      shown += ' ';
      shown += std::to_string(d);
    }
    EXPECT_TRUE(found) << st.loop << ", HTIME " << st.htime << ": entries" << shown;
  }
}

}  // namespace

// DSP-1: the firmware-free command model (arithmetic and host protocol) and
// the uPD77C25 interpreter on small hand-encoded programs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "cpu/interp816.h"
#include "snes/chips/dsp1.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/placed_fields.h"
#include "tests/kit/special_files.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/console_fixture.h"
#include "tests/snes/chips/chip_test_util.h"

namespace {

using chiptest::stderr_of;

// A record running the command model (no firmware file in the test folder).
Dsp1* hle_chip() {
  // Switches the model on directly and does not go through the firmware search. The caller owns
  // the chip and must destroy it.
  Dsp1* d = dsp1_create();
  d->hle_active = 1;
  dsp1_reset(d);
  return d;
}

// Plays the console's side of the data port (address 0) and the status port (address 1). It only
// borrows the chip. Tests sync once before the first access, because the first sync after a reset
// merely sets the clock base and runs nothing.
struct HleHost {
  Dsp1* d;
  uint64_t clock = 1000;
  void sync() { dsp1_sync(d, clock); }
  void tick() {
    // 40,000 master clocks are about 14,150 DSP cycles.
    clock += 40000;  // plenty of DSP cycles for any command
    sync();
  }
  // Bit 7 of the status is the request flag: the chip is waiting for the host to read or write the
  // data port.
  bool ready() { return dsp1_read(d, 1) & 0x80; }
  void write(uint8_t v) {
    sync();
    dsp1_write(d, 0, v);
  }
  // Words travel low byte first. The tick comes only after both bytes, when the model has a
  // complete word to work on.
  void word(uint16_t v) {
    write(uint8_t(v));
    write(uint8_t(v >> 8));
    tick();
  }
  // Time passes before the reads so that a result is waiting. The two reads are separate
  // statements because C++ does not fix the order of two calls inside one expression, and the
  // first read must be the low byte.
  uint16_t read_word() {
    tick();
    sync();
    uint16_t lo = dsp1_read(d, 0);
    uint16_t hi = dsp1_read(d, 0);
    return uint16_t(lo | (hi << 8));
  }
  // One whole command: the command byte, the input words, then out result words. out has to be the
  // command's own output count if the model is to be idle afterwards; a smaller number leaves
  // words waiting in the data register.
  std::vector<uint16_t> run(uint8_t command, std::vector<uint16_t> in, int out) {
    write(command);
    tick();
    for (uint16_t v : in) word(v);
    std::vector<uint16_t> r;
    for (int i = 0; i < out; i++) r.push_back(read_word());
    tick();
    return r;
  }
};

int16_t s16(uint16_t v) { return int16_t(v); }

TEST(Dsp1Math, SineCosineAndInverse) {
  // A full turn is 65,536 steps, so 0x4000 is a quarter turn. A sine of exactly 1 would be 32768,
  // which does not fit in 16 bits, so it stops at 32767; -1 does fit, as -32768.
  EXPECT_EQ(dsp1_sin(0x4000), 32767);
  EXPECT_EQ(dsp1_sin(int16_t(0x8000)), 0);
  EXPECT_EQ(dsp1_cos(int16_t(0x8000)), -32768);
  EXPECT_EQ(dsp1_cos(0), 32767);
  // Every angle stays within the tangent step error of the true curve.
  for (int a = -32767; a < 32768; a += 97) {
    const double t = a * M_PI / 32768.0;
    ASSERT_NEAR(dsp1_sin(int16_t(a)), std::sin(t) * 32768.0, 12.0) << a;
    ASSERT_NEAR(dsp1_cos(int16_t(a)), std::cos(t) * 32768.0, 12.0) << a;
  }
  int16_t c, e;
  // 0x4000 with exponent 0 stands for 0.5, whose inverse 2 comes out as 32767/32768 * 2^1.
  dsp1_inverse(0x4000, 0, &c, &e);
  EXPECT_EQ(c, 32767);
  EXPECT_EQ(e, 1);
  // Zero has no inverse. The result is the largest coefficient with exponent 47, and no division
  // takes place.
  dsp1_inverse(0, 0, &c, &e);
  EXPECT_EQ(c, 32767);
  EXPECT_EQ(e, 47);
  // 1 / (0.75 * 2^0) = 1.333 = (c / 32768) * 2^e.
  dsp1_inverse(0x6000, 0, &c, &e);
  EXPECT_NEAR(std::ldexp(c / 32768.0, e), 1.0 / 0.75, 0.001);
  dsp1_inverse(-0x3000, 2, &c, &e);  // 1 / (-0.375 * 4)
  EXPECT_NEAR(std::ldexp(c / 32768.0, e), 1.0 / -1.5, 0.001);
}

TEST(Dsp1Math, CommandTable) {
  // Expected values are plain integers so that negative results can be written as such; the
  // unsigned outputs go through s16 before they are compared. The tolerance allows for the small
  // errors of the square root, sine and cosine.
  struct Case {
    uint8_t command;
    std::vector<uint16_t> in;
    std::vector<int> expect;
    int tolerance;
  };
  // Multiplication keeps the product shifted right by 15: 0x4000 * 0x4000 = 2^28 gives 0x2000, and
  // command 0x20 adds one to that. Command 0x08 returns 32 bits as low word then high word, so
  // 2^30 reads {0, 0x4000}. Command 0x18 subtracts the fourth square: 2^28 + 2^28 - 2^28, shifted
  // by 15, is 0x2000.
  const Case cases[] = {
      {0x00, {0x4000, 0x4000}, {0x2000}, 0},
      {0x20, {0x4000, 0x4000}, {0x2001}, 0},
      {0x00, {0x8000, 0x4000}, {-0x4000}, 0},
      {0x08, {1, 2, 3}, {28, 0}, 0},                   // 2 * (1 + 4 + 9)
      {0x08, {0x4000, 0x4000, 0}, {0, 0x4000}, 0},     // 2 * 2^29 = 2^30
      {0x18, {0x4000, 0x4000, 0, 0x4000}, {0x2000}, 0},
      {0x28, {0, 0, 0}, {0}, 0},
      {0x28, {0x4000, 0, 0}, {0x4000}, 2},
      {0x28, {3000, 4000, 0}, {5000}, 2},
      {0x28, {100, 200, 200}, {300}, 2},
      {0x28, {0x5000, 0x2000, 0x1000}, {22434}, 2},    // sqrt(0x5000^2 + 0x2000^2 + 0x1000^2)
      {0x04, {0x4000, 0x4000}, {0x3FFF, 0}, 1},        // quarter turn: (r sin, r cos)
      {0x0C, {0x4000, 1000, 0}, {0, -1000}, 1},        // rotating (1000, 0) a quarter turn
      {0x10, {0x4000, 0}, {32767, 1}, 0},
  };
  for (const Case& c : cases) {
    uint16_t out[4] = {};
    int n = 0;
    ASSERT_TRUE(dsp1_hle_execute(c.command, c.in.data(), int(c.in.size()), out, 4, &n)) << int(c.command);
    ASSERT_EQ(n, int(c.expect.size()));
    for (int i = 0; i < n; i++)
      EXPECT_NEAR(s16(out[i]), c.expect[i], c.tolerance) << "command " << int(c.command) << " output " << i;
  }
  uint16_t out[4];
  int n = 0;
  const uint16_t in[3] = {1, 2, 3};
  // Command 0x00 takes exactly two words. The raster command depends on what an earlier 0x02
  // worked out, and this form of the call carries no state, so it is refused.
  EXPECT_FALSE(dsp1_hle_execute(0x00, in, 3, out, 4, &n)) << "wrong input count";
  EXPECT_FALSE(dsp1_hle_execute(0x01, in, 0, out, 4, &n)) << "unsupported";
  EXPECT_FALSE(dsp1_hle_execute(0x0A, in, 1, out, 4, &n)) << "raster needs parameters";
}

TEST(Dsp1Hle, MultiplyThroughTheDataRegister) {
  Dsp1* d = hle_chip();
  HleHost h{d};
  h.sync();
  EXPECT_TRUE(h.ready());
  // 0x4000 * 0x2000 = 2^27, and shifted right by 15 that is 0x1000.
  EXPECT_EQ(h.run(0x00, {0x4000, 0x2000}, 1), std::vector<uint16_t>{0x1000});
  EXPECT_EQ(dsp1_command_count(d, 0x00), 1u);
  EXPECT_TRUE(h.ready()) << "idle again, 8-bit transfers";
  EXPECT_EQ(dsp1_read(d, 1) & 0x04, 0x04);
  // The model keeps serving commands.
  EXPECT_EQ(h.run(0x10, {0x4000, 0}, 2), (std::vector<uint16_t>{32767, 1}));
  dsp1_destroy(d);
}

TEST(Dsp1Hle, ParameterCommandPollingAtOneClock) {
  Dsp1* d = hle_chip();
  HleHost h{d};
  h.sync();
  // Everything happens at one master clock: each access counts six cycles.
  const uint16_t params[7] = {100, 200, 300, 0, 0x40, 0, 0};
  // These calls go straight to the chip, without sync or tick, so the model can only move on by
  // counting accesses.
  dsp1_write(d, 0, 0x02);
  for (uint16_t p : params) {
    dsp1_write(d, 0, uint8_t(p));
    dsp1_write(d, 0, uint8_t(p >> 8));
  }
  // Reads during the calculation return zero and use up no output byte. After 83 of them five
  // cycles remain, fewer than the six that one access counts for, so the next read gets the first
  // result. That result is zero too, which is why busy_cycles is checked as well.
  for (int i = 0; i < 83; i++) ASSERT_EQ(dsp1_read(d, 0), 0) << i;
  EXPECT_EQ(d->hle.busy_cycles, 5u);
  // Looking straight down (Aas = Azs = 0): the screen centre lies under the eye.
  EXPECT_EQ(dsp1_read(d, 0), 0) << "the 84th read finds the result: Vof low byte";
  EXPECT_EQ(dsp1_read(d, 0), 0);
  // Each word's low-byte read itself waits out the two busy cycles.
  uint16_t w[3];
  // The first of the four outputs has been read already, so w[0] is the second output and CX and
  // CY follow it.
  for (uint16_t& v : w) {
    v = dsp1_read(d, 0);
    v = uint16_t(v | (dsp1_read(d, 0) << 8));
  }
  EXPECT_EQ(w[1], 100) << "CX";
  EXPECT_EQ(w[2], 200) << "CY";
  EXPECT_EQ(d->hle.params_valid, 1);
  dsp1_destroy(d);
}

TEST(Dsp1Hle, RasterStreamsUntilTheHostWrites) {
  Dsp1* d = hle_chip();
  HleHost h{d};
  h.sync();
  // The raster command draws on the view set here. All four results are read so that the chip is
  // ready for a new command byte.
  h.run(0x02, {0, 0, 0x100, 0, 0x100, 0x1000, 0x0800}, 4);
  h.write(0x0A);
  h.tick();
  h.word(5);
  std::vector<uint16_t> lines[3];
  for (auto& l : lines)
    for (int i = 0; i < 4; i++) l.push_back(h.read_word());
  EXPECT_EQ(d->hle.inputs[0], 8) << "the line advanced after every fourth word";
  // Each line equals a single raster command on that line.
  for (int i = 0; i < 3; i++) {
    uint16_t in = uint16_t(5 + i), out[4];
    int n = 0;
    ASSERT_TRUE(dsp1_hle_execute_state(&d->hle, 0x0A, &in, 1, out, 4, &n));
    EXPECT_EQ(lines[i], std::vector<uint16_t>(out, out + 4)) << "line " << i;
  }
  // A write ends the stream: the rest of the line drains, then idle.
  h.tick();
  // The two writes together pass as one 16-bit transfer out of the four words of the current line,
  // so three word reads are enough to bring the model back to phase 0.
  h.write(0x00);
  EXPECT_EQ(d->hle.stream_stop, 1);
  h.write(0x00);
  for (int i = 0; i < 3; i++) h.read_word();
  EXPECT_EQ(d->hle.phase, 0);
  h.tick();
  EXPECT_TRUE(h.ready());
  dsp1_destroy(d);
}

TEST(Dsp1Hle, InvalidInputsStopTheModel) {
  Dsp1* d = hle_chip();
  HleHost h{d};
  h.sync();
  // The last parameter, 0x3801, is what the model refuses. No outputs are requested because none
  // will come.
  const std::string log = stderr_of([&] { h.run(0x02, {0, 0, 0, 0, 0, 0, 0x3801}, 0); });
  EXPECT_NE(log.find("[dsp1-host] master="), std::string::npos);
  EXPECT_NE(log.find("[dsp1] HLE stopped on unsupported or invalid command 02; provide DSP-1 firmware to continue\n"),
            std::string::npos);
  EXPECT_TRUE(dsp1_hle_failed(d));
  EXPECT_EQ(dsp1_hle_failed_command(d), 0x02);
  // More time does not help a stopped model: the request flag stays down and data reads give zero
  // until dsp1_reset.
  h.tick();
  EXPECT_FALSE(h.ready()) << "the game waits";
  EXPECT_EQ(dsp1_read(d, 0), 0);
  dsp1_reset(d);
  EXPECT_FALSE(dsp1_hle_failed(d));
  h.sync();
  EXPECT_TRUE(h.ready());
  // An unknown command byte fails on the write itself, with no clock passing and no inputs given.
  stderr_of([&] { h.write(0x55); });
  EXPECT_EQ(dsp1_hle_failed_command(d), 0x55) << "unsupported command";
  dsp1_destroy(d);
}

TEST(Dsp1Hle, SnapshotRoundTripKeepsAPendingResult) {
  Dsp1* a = hle_chip();
  HleHost h{a};
  h.sync();
  // Both inputs are in and the product is worked out, but nothing has been read when the snapshot
  // is taken.
  h.write(0x00);
  h.tick();
  h.word(0x4000);
  h.word(0x4000);
  testkit::BufferSaveLoad buf;
  dsp1_saveload(a, buf.info());
  EXPECT_EQ(buf.data.size(), 716u);
  Dsp1* b = hle_chip();
  buf.rewind_for_load();
  dsp1_saveload(b, buf.info());
  ASSERT_FALSE(buf.error);
  // This host starts at clock 1000 again, well behind the first one. That does no harm, since the
  // first sync after a load only takes over the new clock. The result has to come from the block,
  // as b was never given a command.
  HleHost hb{b};
  EXPECT_EQ(hb.read_word(), 0x2000);
  dsp1_destroy(a);
  dsp1_destroy(b);
}

// The chip's block keeps the byte order files hold: data RAM, the
// processor registers (76 bytes), the two flag sets, the owed cycles and
// the clock's remainder, then the command model's 104 bytes; every byte no
// field holds is zero. A block in that order loads and is written again as
// it was.
TEST(Dsp1Hle, SavedBlockKeepsItsByteOrder) {
  Dsp1* d = hle_chip();
  using testkit::placed;
  Dsp1Regs& r = d->r;
  Dsp1Hle& h = d->hle;
  std::vector<testkit::PlacedField> fs = {
      placed(0, d->data_ram), placed(512, r.stack), placed(544, r.pc), placed(546, r.rp), placed(548, r.dp),
      placed(550, r.sp), placed(552, r.si), placed(554, r.so), placed(556, r.k), placed(558, r.l),
      placed(560, r.m), placed(562, r.n), placed(564, r.a), placed(566, r.b), placed(568, r.tr),
      placed(570, r.trb), placed(572, r.dr), placed(574, r.p0), placed(575, r.p1), placed(576, r.ei),
      placed(577, r.sic), placed(578, r.soc), placed(579, r.drc), placed(580, r.dma), placed(581, r.drs),
      placed(582, r.usf0), placed(583, r.usf1), placed(584, r.rqm), placed(585, r.siak), placed(586, r.soak)};
  // Six flags of one byte each: set A fills 588 to 593 and set B 594 to 599, right up to the owed
  // cycles at 600.
  for (size_t k = 0; k < 2; k++) {
    Dsp1Flags& f = k == 0 ? d->flag_a : d->flag_b;
    const size_t at = 588 + 6 * k;
    fs.insert(fs.end(), {placed(at, f.ov0), placed(at + 1, f.ov1), placed(at + 2, f.z), placed(at + 3, f.c),
                         placed(at + 4, f.s0), placed(at + 5, f.s1)});
  }
  fs.insert(fs.end(),
            {placed(600, d->cycles_owed), placed(608, d->clock_remainder), placed(612, h.sin_aas),
             placed(614, h.cos_aas), placed(616, h.sin_azs), placed(618, h.cos_azs), placed(620, h.nx),
             placed(622, h.ny), placed(624, h.nz), placed(626, h.gx), placed(628, h.gy), placed(630, h.gz),
             placed(632, h.c_les), placed(634, h.e_les), placed(636, h.g_les), placed(638, h.vplane_c),
             placed(640, h.vplane_e), placed(642, h.voffset), placed(644, h.sec_azs_c), placed(646, h.sec_azs_e),
             placed(648, h.params_valid), placed(650, h.inputs), placed(664, h.outputs), placed(672, h.phase),
             placed(673, h.command), placed(674, h.input_words), placed(675, h.output_words),
             placed(676, h.input_byte), placed(677, h.output_byte), placed(678, h.stream_stop),
             placed(679, h.failed_command), placed(680, h.busy_cycles), placed(684, h.last_params),
             placed(700, h.last_access_clock), placed(708, h.access_seen)});
  const std::vector<uint8_t> want = testkit::fill_placed(fs, 716);
  testkit::BufferSaveLoad out;
  dsp1_saveload(d, out.info());
  EXPECT_EQ(out.data, want);
  Dsp1* e = hle_chip();
  testkit::BufferSaveLoad in;
  in.data = want;
  in.rewind_for_load();
  dsp1_saveload(e, in.info());
  ASSERT_FALSE(in.error);
  // Loading has to consume all 716 bytes, so that data stored after this block starts at the right
  // place.
  EXPECT_EQ(in.pos, want.size());
  testkit::BufferSaveLoad again;
  dsp1_saveload(e, again.info());
  EXPECT_EQ(again.data, want) << "loaded and written again";
  dsp1_destroy(d);
  dsp1_destroy(e);
}

// ---- firmware mode ----

uint32_t ld(uint16_t imm, int dst) { return (3u << 22) | (uint32_t(imm) << 6) | uint32_t(dst); }
// The top two bits stay zero, which marks an arithmetic word. asl picks the accumulator, 0 for A
// and 1 for B; in these tests alu 9 is INC and 7 is ADC. op(0, 9, 1, 0, 0) is 0x098000, INC B.
uint32_t op(int pselect, int alu, int asl, int src, int dst) {
  return (uint32_t(pselect) << 20) | (uint32_t(alu) << 16) | (uint32_t(asl) << 15) | (uint32_t(src) << 4) |
         uint32_t(dst);
}
// The target is an instruction index, not a byte offset, and starts at bit 2.
uint32_t jmp(uint16_t target) { return (2u << 22) | (0x100u << 13) | (uint32_t(target) << 2); }

// 8192 bytes are 2048 program words of three bytes followed by 1024 data words of two, which start
// at 6144. Words are stored low byte first, and unused places stay zero.
std::vector<uint8_t> firmware_image(const std::vector<uint32_t>& program) {
  std::vector<uint8_t> img(8192, 0);
  for (size_t i = 0; i < program.size(); i++) {
    img[3 * i] = uint8_t(program[i]);
    img[3 * i + 1] = uint8_t(program[i] >> 8);
    img[3 * i + 2] = uint8_t(program[i] >> 16);
  }
  return img;
}

// Master clocks that grant at least n DSP cycles.
uint64_t clocks_for(uint64_t n) { return (n * 21477272 + 7599999) / 7600000; }

TEST(Dsp1Firmware, FileChecksAndByteOrder) {
  testkit::TempDir dir;
  Dsp1* d = dsp1_create();
  const auto big = dir.write("big.rom", std::vector<uint8_t>(8193, 0));
  EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(dsp1_load_firmware_file(d, big.c_str())); }),
            "[dsp1] " + big.string() + " is 8193 bytes, expected 8192 - ignoring\n");
  EXPECT_FALSE(dsp1_load_firmware_file(d, (dir / "absent.rom").c_str()));
  // The message gives the real size, or says what the name is instead.
  const auto huge = dir / "huge.rom";
  testkit::make_oversized(huge, 1u << 30);
  EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(dsp1_load_firmware_file(d, huge.c_str())); }),
            "[dsp1] " + huge.string() + " is 1073741824 bytes, expected 8192 - ignoring\n");
  const auto folder = dir / "folder.rom";
  testkit::make_special(folder, testkit::Special::kFolder);
  EXPECT_EQ(stderr_of([&] { EXPECT_FALSE(dsp1_load_firmware_file(d, folder.c_str())); }),
            "[dsp1] " + folder.string() + " is not a regular file - ignoring\n");
  std::vector<uint8_t> img(8192, 0);
  // The first instruction is what tells the two byte orders apart. Bytes 0 to 2 hold 0x97C000 low
  // byte first, and 6144 is the first data word.
  img[0] = 0x00, img[1] = 0xC0, img[2] = 0x97, img[6144] = 0x34, img[6145] = 0x12;
  const auto le = dir.write("le.rom", img);
  EXPECT_NE(stderr_of([&] { EXPECT_TRUE(dsp1_load_firmware_file(d, le.c_str())); }).find("(words stored least significant byte first)"),
            std::string::npos);
  EXPECT_EQ(d->program_rom[0], 0x97C000u);
  EXPECT_EQ(d->data_rom[0], 0x1234);
  // Swapping the outer bytes stores the same instruction high byte first. The data bytes are left
  // as they were, so under the other order they now read 0x3412.
  img[0] = 0x97, img[2] = 0x00;
  const auto be = dir.write("be.rom", img);
  EXPECT_NE(stderr_of([&] { EXPECT_TRUE(dsp1_load_firmware_file(d, be.c_str())); }).find("(words stored most significant byte first)"),
            std::string::npos);
  EXPECT_EQ(d->program_rom[0], 0x97C000u);
  EXPECT_EQ(d->data_rom[0], 0x3412);
  EXPECT_TRUE(dsp1_firmware_loaded(d));
  dsp1_destroy(d);
}

// The search tries each place in turn and takes a file only when it
// computes as the DSP-1 does: a program that never answers and 8 KiB of
// random bytes are refused with the reason, as is a name that does not
// open, and the command model runs instead.
TEST(Dsp1Firmware, SearchRefusesFilesThatDoNotComputeAsTheChip) {
  testkit::TempDir dir;
  Dsp1* d = dsp1_create();
  std::string log = stderr_of([&] { EXPECT_EQ(dsp1_load_firmware(d, (dir / "game.sfc").c_str()), 0); });
  EXPECT_NE(log.find("[dsp1] no firmware found; using firmware-free HLE."), std::string::npos);
  EXPECT_TRUE(dsp1_hle_active(d));
  dsp1_destroy(d);
  std::vector<uint8_t> noise(8192);
  uint32_t x = 12345;
  // A fixed seed gives the same noise on every run. The byte is taken from bits 23 to 30 because
  // the low bits of such a generator repeat after a short period.
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 23);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {{"dsp1.bin", firmware_image({jmp(0)}), "(it never asks for a command)"},
               {"dsp1.rom", noise, "is not DSP-1 firmware ("}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = dir.write(c.name, c.bytes);
    // A new chip for each file, so that no earlier search can influence the firmware and model
    // flags checked below.
    d = dsp1_create();
    log = stderr_of([&] { EXPECT_EQ(dsp1_load_firmware(d, (dir / "game.sfc").c_str()), 0); });
    EXPECT_NE(log.find("[dsp1] " + f.string() + " is not DSP-1 firmware"), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_FALSE(dsp1_firmware_loaded(d));
    EXPECT_TRUE(dsp1_hle_active(d));
    dsp1_destroy(d);
    // Removed so that the next search meets only its own file.
    std::filesystem::remove(f);
  }
  const auto loop = dir / "dsp1b.rom";
  testkit::make_special(loop, testkit::Special::kSymlinkLoop);
  d = dsp1_create();
  log = stderr_of([&] { EXPECT_EQ(dsp1_load_firmware(d, (dir / "game.sfc").c_str()), 0); });
  EXPECT_NE(log.find("[dsp1] " + loop.string() + " could not be opened (cannot open: Too many levels of symbolic links)"),
            std::string::npos)
      << log;
  dsp1_destroy(d);
}

// Runs a small program on the interpreter. Each test calls load first, which creates the chip and
// sets its clock base to 5000; from then on clock may only be moved forward through run or by the
// test itself.
class Dsp1Program : public ::testing::Test {
 protected:
  void load(const std::vector<uint32_t>& program) {
    d = dsp1_create();
    const auto f = dir.write("fw.rom", firmware_image(program));
    stderr_of([&] { ASSERT_TRUE(dsp1_load_firmware_file(d, f.c_str())); });
    dsp1_sync(d, clock);
  }
  void run(uint64_t cycles) {
    // Rounded up so that at least the requested cycles are granted: one cycle needs 2.83 clocks
    // and gets 3.
    clock += clocks_for(cycles);
    dsp1_sync(d, clock);
  }
  void TearDown() override { dsp1_destroy(d); }
  testkit::TempDir dir;
  Dsp1* d = nullptr;
  uint64_t clock = 5000;
};

TEST_F(Dsp1Program, AluFlagsAndBusOrder) {
  load({
      ld(0xFFFF, 2),      // B = $FFFF
      op(0, 9, 1, 0, 0),  // INC B: carry out of B
      ld(0xFFFF, 1),      // A = $FFFF
      op(1, 7, 0, 0, 0),  // ADC A, bus(TRB = 0): A + 0 + C(B)
      ld(0x0005, 3),      // TR = 5
      op(1, 9, 0, 3, 14), // INC A, and TRB = TR
      ld(0x0007, 1),      // A = 7
      op(1, 9, 0, 1, 1),  // INC A with A as source and destination
      jmp(8),
  });
  // Four cycles come to 12 clocks, worth 4.2, so just the first four instructions have run. INC
  // takes B from $FFFF to 0 with a carry, and ADC then adds $FFFF + 0 + 1, which gives zero with
  // carry and zero flag set.
  run(4);
  EXPECT_EQ(d->r.b, 0);
  EXPECT_EQ(d->flag_b.c, 1);
  EXPECT_EQ(d->r.a, 0) << "ADC $FFFF + 0 + carry";
  EXPECT_EQ(d->flag_a.c, 1);
  EXPECT_EQ(d->flag_a.z, 1);
  run(4);
  EXPECT_EQ(d->r.trb, 5);
  // The bus picks up 7 before INC makes A 8, and the move into A comes last and puts 7 back.
  // Moving first would leave 8.
  EXPECT_EQ(d->r.a, 7) << "the destination takes the bus value after the ALU";
  const uint64_t n = dsp1_instructions_executed(d);
  run(100);
  EXPECT_GE(dsp1_instructions_executed(d), n + 100);
  // The last instruction jumps to itself, so extra cycles raise the count but change no register.
  EXPECT_EQ(d->r.pc, 8);
}

TEST_F(Dsp1Program, HostReadsAWordTheProgramHandsOver) {
  load({ld(0x1234, 6), jmp(1)});
  EXPECT_FALSE(dsp1_read(d, 1) & 0x80);
  // One instruction is enough, the load of DR with $1234. The request flag then stays up for both
  // bytes and drops after the second.
  run(1);
  EXPECT_TRUE(dsp1_read(d, 1) & 0x80) << "loading DR raises RQM";
  EXPECT_EQ(dsp1_read(d, 0), 0x34);
  EXPECT_EQ(dsp1_read(d, 1) & 0x10, 0x10) << "DRS between the bytes";
  EXPECT_EQ(dsp1_read(d, 0), 0x12);
  EXPECT_FALSE(dsp1_read(d, 1) & 0x80);
}

TEST_F(Dsp1Program, ClockConversion) {
  load({jmp(0)});
  // Starts the account at zero. The program is one jump to itself at one cycle each, so the
  // instruction count equals the cycles granted.
  d->cycles_owed = 0;
  const uint64_t start = dsp1_instructions_executed(d);
  clock += 21477272;
  dsp1_sync(d, clock);
  EXPECT_EQ(dsp1_instructions_executed(d) - start, 7600000u) << "one second";
  // Many small syncs lose no cycle to rounding.
  for (int i = 0; i < 21477; i++) {
    clock += 1000;
    dsp1_sync(d, clock);
  }
  clock += 272;
  dsp1_sync(d, clock);
  EXPECT_EQ(dsp1_instructions_executed(d) - start, 15200000u);
  // A lower clock only moves the base back.
  const uint64_t n = dsp1_instructions_executed(d);
  dsp1_sync(d, clock - 5000);
  EXPECT_EQ(dsp1_instructions_executed(d), n);
  // Coming back over the same 5000 clocks runs 1769 cycles, which shows that the base did move
  // down.
  dsp1_sync(d, clock);
  EXPECT_EQ(dsp1_instructions_executed(d) - n, 5000ull * 7600000 / 21477272);
}

TEST_F(Dsp1Program, FirstSyncAfterResetOrLoadDoesNotRunTheGap) {
  load({jmp(0)});
  dsp1_reset(d);
  const uint64_t n = dsp1_instructions_executed(d);
  // If the gap were run, it would be worth about 35 million cycles.
  clock += 100000000;  // a long time since the chip last ran
  dsp1_sync(d, clock);
  EXPECT_EQ(dsp1_instructions_executed(d), n) << "after a reset";
  testkit::BufferSaveLoad buf;
  dsp1_saveload(d, buf.info());
  // The block is loaded back into the chip it came from, which is enough to make the next sync a
  // first one again.
  buf.rewind_for_load();
  dsp1_saveload(d, buf.info());
  clock += 100000000;
  dsp1_sync(d, clock);
  EXPECT_EQ(dsp1_instructions_executed(d), n) << "after a load";
  run(10);
  EXPECT_GE(dsp1_instructions_executed(d), n + 10);
}

}  // namespace

// ---- on the console ----

namespace {


TEST(Dsp1Console, CommandsFromAProgram) {
  auto img = testkit::read_bytes(testkit::test_rom_path("dsp1_commands"));
  Snes* snes = nullptr;
  stderr_of([&] { snes = consoletest::boot(img); });
  ASSERT_NE(snes, nullptr);
  ASSERT_EQ(snes->cart->type, kCartDsp1LoRom);
  // The command model has to be the one answering, since the words expected below are its results.
  ASSERT_TRUE(dsp1_hle_active(snes->cart->dsp1));
  ASSERT_TRUE(chiptest::run_until_done(snes, 200000)) << "program did not finish";
  // Words are stored low byte first. The three values equal what commands 0x00 and 0x10 returned
  // through the data register in the multiply test above.
  EXPECT_EQ(g_ram[0x20] | (g_ram[0x21] << 8), 0x1000);
  EXPECT_EQ(g_ram[0x22] | (g_ram[0x23] << 8), 32767);
  EXPECT_EQ(g_ram[0x24] | (g_ram[0x25] << 8), 1);
}

}  // namespace

// End-to-end runs of the headless runner: fixture ROMs through the frame
// driver, pictures checked against what the ROM's own data must produce.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/special_files.h"
#include "tests/kit/synth_rom.h"
#include "tests/kit/temp_dir.h"

namespace {

// Runs romrun as a child process through the shell and judges it from outside: by its exit status,
// the text it prints and the files it writes. The picture tests rebuild the expected 256x224 image
// from the fixture ROM's own bytes, back to front, and compare it with the PNG in 15-bit colour.
// The command-line tests check reports, dumps, traces, settings and refusals. Tests that need
// files keep them in a TempDir, which has to live until the last run or read that uses them. A
// picture's size is checked before its pixels are read.
struct RunResult {
  int status;
  std::string out;
};

// The arguments pass through a shell, so quotes inside args group words as on a command line.
// Standard error is merged into the output, which lets tests search for messages on either stream.
// The status is -1 if the pipe cannot be opened or the child did not exit normally.
RunResult romrun(const std::string& args) {
  std::string cmd = std::string(HALVEX_BIN_DIR) + "/romrun " + args + " 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  // A line longer than 511 characters arrives in pieces, which the appending below joins again.
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  // The output is read to its end before this call waits for the child; closing the pipe earlier
  // could cut a run that is still printing.
  int st = pclose(p);
  // pclose gives a wait status, not an exit code: on Linux exit code 2 arrives as $0200, so it
  // must be decoded.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// An empty rgb means that no picture was loaded. bgr15 does no range check, so callers must test
// the size first.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  // 15-bit BGR colour of a pixel (top five bits of each channel).
  uint16_t bgr15(int x, int y) const {
    // Rows follow one another with three bytes per pixel: in a picture 256 wide, pixel (10, 10)
    // starts at byte (10 * 256 + 10) * 3 = 7710.
    const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
    // Red lands in bits 0-4, green in 5-9 and blue in 10-14, so RGB (255, 0, 0) gives $001F.
    return uint16_t((p[0] >> 3) | ((p[1] >> 3) << 5) | ((p[2] >> 3) << 10));
  }
};

// Does not report failure itself: rgb simply stays empty, and the size checks in the callers have
// to catch it.
Picture load_png(const std::string& path) {
  Picture pic;
  int n = 0;
  // The final 3 asks for RGB whatever channels the file has, which is what the three-byte step in
  // bgr15 relies on; n only receives the file's own channel count.
  unsigned char* d = stbi_load(path.c_str(), &pic.w, &pic.h, &n, 3);
  if (d) {
    // The pixels are copied because stb_image owns its buffer until it is freed on the next line.
    pic.rgb.assign(d, d + size_t(pic.w) * pic.h * 3);
    stbi_image_free(d);
  }
  return pic;
}

// Low byte first: bytes 1F 00 give $001F. Both off and off + 1 must lie inside the ROM, which is
// why tests check the ROM's size before reading.
uint16_t word_at(const std::vector<uint8_t>& rom, size_t off) { return uint16_t(rom[off] | (rom[off + 1] << 8)); }

// Colour index of pixel (x, y) of a 4bpp tile stored at off.
int tile4(const std::vector<uint8_t>& rom, size_t off, int x, int y) {
  // The leftmost pixel is the highest bit, so x = 0 reads bit 7 and x = 7 reads bit 0.
  int bit = 7 - x;
  int c = 0;
  // Planes 0 and 1 alternate by byte in the first 16 bytes, planes 2 and 3 in the next 16. Row 3
  // therefore reads bytes 6, 7, 22 and 23.
  c |= ((rom[off + y * 2] >> bit) & 1) << 0;
  c |= ((rom[off + y * 2 + 1] >> bit) & 1) << 1;
  c |= ((rom[off + 16 + y * 2] >> bit) & 1) << 2;
  c |= ((rom[off + 16 + y * 2 + 1] >> bit) & 1) << 3;
  return c;
}

// The size assertions return from this function before a missing or small picture could be indexed
// out of range. They do not stop the calling test.
void expect_picture(const Picture& got, const std::array<uint16_t, 256 * 224>& want) {
  ASSERT_EQ(got.w, 256);
  ASSERT_EQ(got.h, 224);
  // Counts all differing pixels, but only the first five are printed, so a wholly wrong picture
  // does not flood the log with 57,344 messages.
  int bad = 0;
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++)
      if (got.bgr15(x, y) != want[y * 256 + x] && bad++ < 5)
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is $" << std::hex << got.bgr15(x, y) << ", want $"
                      << want[y * 256 + x];
  EXPECT_EQ(bad, 0) << "mismatching pixels";
}

// Builds the expected picture by painting backdrop, BG1 and sprites in that order, each over the
// last. Colour 0 of a tile paints nothing, so the layer below stays visible.
TEST(RomrunPicture, Mode1BackgroundSpritesAndHdmaGradient) {
  testkit::TempDir tmp;
  const std::string rom_path = testkit::test_rom_path("rt_mode1");
  const std::vector<uint8_t> rom = testkit::read_bytes(rom_path);
  ASSERT_EQ(rom.size(), 0x20000u);
  RunResult r = romrun(rom_path + " --frames 8 --png " + (tmp / "m1.png").string());
  ASSERT_EQ(r.status, 0) << r.out;

  // Data of bank 1 (file offset $8000 + address - $8000).
  auto bgpal = [&](int i) { return word_at(rom, 0x8000 + 2 * i); };
  // The sprite colours start 32 bytes after the background colours, that is after 16 words, and
  // are indexed from 0 here rather than from CGRAM entry 128.
  auto objpal = [&](int i) { return word_at(rom, 0x8020 + 2 * i); };
  std::array<uint16_t, 256 * 224> want{};
  // Backdrop: HDMA mode 3 rewrites CGRAM 0 once per table entry; the first
  // entry takes effect on line 1 (picture row 0).
  {
    // An entry takes five bytes: the line count, two bytes for the CGRAM address register, then
    // the colour word at offset 3.
    size_t e = 0x8300;
    int row = 0;
    // A zero count ends the table; the row limit guards against a table longer than the picture.
    while (rom[e] != 0 && row < 224) {
      // Only the low seven bits count lines: $90 would cover 16 rows.
      int count = rom[e] & 0x7F;
      uint16_t colour = word_at(rom, e + 3);
      for (int k = 0; k < count && row < 224; k++, row++)
        for (int x = 0; x < 256; x++) want[row * 256 + x] = colour;
      e += 5;
    }
    // The table must fill the whole height; otherwise rows it never reached would keep the initial
    // 0 and pass for expected black.
    ASSERT_EQ(row, 224);
  }
  // BG1: map rows 0-13 alternate tiles 1 and 2 by (column + row) parity.
  for (int y = 0; y < 112; y++)
    for (int x = 0; x < 256; x++) {
      // Pixel (0, 0) has parity 0 and gets tile 2; pixel (8, 0) is in column 1 and gets tile 1.
      int tile = ((x / 8 + y / 8) & 1) ? 1 : 2;
      // Tiles are 32 bytes each, so tile 1 is at $8400 and tile 2 at $8420.
      int c = tile4(rom, 0x8400 + size_t(tile - 1) * 32, x % 8, y % 8);
      if (c) want[y * 256 + x] = bgpal(c);
    }
  // Sprites: 8x8, tile 0, priority 3 (above BG1), palette from attributes.
  for (int n = 0; n < 128; n++) {
    // Each sprite has a four-byte record: x, y, tile number, attributes.
    size_t o = 0x8040 + size_t(n) * 4;
    int sx = rom[o], sy = rom[o + 1], attr = rom[o + 3];
    // The drawing below reads one fixed tile at $8440, so it holds only while all 128 sprites use
    // tile 0.
    ASSERT_EQ(rom[o + 2], 0);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        int px = sx + x, py = sy + y;
        // Parts past the right or bottom edge are cut, not wrapped: a sprite at x = 250 shows six
        // columns.
        if (px >= 256 || py >= 224) continue;
        int c = tile4(rom, 0x8440, x, y);
        // Attribute bits 1-3 choose a group of 16 colours: attribute $36 gives palette 3, so
        // colour 2 is entry 50.
        if (c) want[py * 256 + px] = objpal(((attr >> 1) & 7) * 16 + c);
      }
  }
  expect_picture(load_png((tmp / "m1.png").string()), want);
}

// Decodes the ROM's sprite table in full, with 9-bit x, two sizes and both flips, and paints the
// sprites over a screen that BG1 fills with one colour.
TEST(RomrunPicture, SpriteSizesFlipsPalettesAndPriority) {
  testkit::TempDir tmp;
  const std::string rom_path = testkit::test_rom_path("rt_sprites");
  const std::vector<uint8_t> rom = testkit::read_bytes(rom_path);
  ASSERT_EQ(rom.size(), 0x20000u);
  RunResult r = romrun(rom_path + " --frames 8 --png " + (tmp / "s.png").string());
  ASSERT_EQ(r.status, 0) << r.out;
  // Bit 15 is dropped because the colours read back from the PNG have only 15 bits; a set top bit
  // would never match.
  auto cg = [&](int i) { return uint16_t(word_at(rom, 0x8000 + 2 * size_t(i)) & 0x7FFF); };
  // BG1 (map priority bit set) everywhere; in mode 1 only priority-3
  // sprites are drawn above a high-priority BG1 tile.
  std::array<uint16_t, 256 * 224> want;
  want.fill(cg(1));
  // The table holds 128 four-byte records in 512 bytes, followed by a part with two more bits per
  // sprite.
  const size_t oam = 0x8200, tiles = 0x8500;
  for (int n = 127; n >= 0; n--) {  // lower OAM index drawn last: it wins
    size_t o = oam + size_t(n) * 4;
    // Four sprites share a byte: sprite 5 uses byte 512 + 1, bits 2 and 3. The lower bit is bit 8
    // of x, the upper one selects the 16x16 size.
    int hi = (rom[oam + 512 + n / 4] >> ((n % 4) * 2)) & 3;
    int x = rom[o] | ((hi & 1) << 8), y = rom[o + 1], tile = rom[o + 2], attr = rom[o + 3];
    // x is a signed 9-bit value: $1F8 is 504 and becomes -8, so an 8x8 sprite there lies just off
    // the left edge.
    if (x >= 256) x -= 512;
    int size = (hi & 2) ? 16 : 8, pal = (attr >> 1) & 7, prio = (attr >> 4) & 3;
    if (prio != 3) continue;
    for (int sy = 0; sy < size; sy++)
      for (int sx = 0; sx < size; sx++) {
        int px = x + sx, py = y + sy;
        if (px < 0 || px >= 256 || py >= 224) continue;
        // Flipping mirrors the whole sprite, not each tile: in a flipped 16-wide sprite, sx = 0
        // reads column 15, which is in the right-hand tile.
        int tx = (attr & 0x40) ? size - 1 - sx : sx, ty = (attr & 0x80) ? size - 1 - sy : sy;
        // Tiles are laid out 16 to a row, so a 16x16 sprite uses tile, tile + 1, tile + 16 and
        // tile + 17. Position (10, 9) falls in the last of these.
        int t = tile + (ty / 8) * 16 + tx / 8;
        int c = tile4(rom, tiles + size_t(t) * 32, tx % 8, ty % 8);
        // Sprite palettes fill the upper half of CGRAM: palette 2, colour 3 is entry 128 + 32 + 3
        // = 163.
        if (c) want[py * 256 + px] = cg(128 + pal * 16 + c);
      }
  }
  expect_picture(load_png((tmp / "s.png").string()), want);
}

// The ROM shows the pad word as its backdrop colour, so one pixel tells which buttons it read. The
// first script still covers frame 8; the second ends at frame 5, so the last picture must show no
// buttons.
TEST(RomrunPicture, InputScriptHoldsThePadWordOverItsFrames) {
  testkit::TempDir tmp;
  const std::string rom = testkit::test_rom_path("rt_joy");
  // Y, Start, A, R: JOY1 bits 14, 12, 7, 4.
  tmp.write("held.txt", "# pad 1\n1 10 90A\n");
  tmp.write("released.txt", "1 5 90A\n");
  struct Case {
    const char* script;
    // Script bit n appears as JOY1 bit 15 - n: $90A has bits 1, 3, 8 and 11, giving bits 14, 12, 7
    // and 4, or $5090. Bit 15 is clear, so the word survives as a 15-bit colour.
    uint16_t backdrop;
  } cases[] = {{"held.txt", 0x5090}, {"released.txt", 0x0000}};
  for (const Case& c : cases) {
    std::string png = (tmp / (std::string(c.script) + ".png")).string();
    RunResult r = romrun(rom + " --frames 8 --input " + (tmp / c.script).string() + " --png " + png);
    ASSERT_EQ(r.status, 0) << r.out;
    Picture p = load_png(png);
    ASSERT_EQ(p.w, 256);
    EXPECT_EQ(p.bgr15(0, 0), c.backdrop) << c.script;
    EXPECT_EQ(p.bgr15(255, 223), c.backdrop) << c.script;
  }
}

// The same reset code runs from four kinds of image; the red backdrop proves that the image was
// mapped correctly enough for the code to start and reach its idle loop.
TEST(RomrunCli, BootsHiRomSuperFxAndCopierHeaderedImages) {
  // Reset code: native mode, backdrop colour $001F, screen on, idle loop.
  const std::vector<uint8_t> code = {0x78, 0x18, 0xFB, 0xE2, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x21, 0x9C, 0x21,
                                     0x21, 0xA9, 0x1F, 0x8D, 0x22, 0x21, 0x9C, 0x22, 0x21, 0x9C, 0x2C, 0x21,
                                     0xA9, 0x0F, 0x8D, 0x00, 0x21, 0x80, 0xFE};
  struct Case {
    const char* name;
    testkit::MapKind map;
    uint8_t map_mode, cart_type;
    bool copier;
  } cases[] = {
      {"lorom_copier", testkit::MapKind::LoROM, 0x20, 0x00, true},
      {"hirom", testkit::MapKind::HiROM, 0x21, 0x00, false},
      {"hirom_copier", testkit::MapKind::HiROM, 0x21, 0x00, true},
      {"superfx", testkit::MapKind::LoROM, 0x20, 0x13, false},
  };
  testkit::TempDir tmp;
  for (const Case& c : cases) {
    testkit::SynthRomSpec spec;
    spec.map = c.map;
    spec.map_mode = c.map_mode;
    spec.cart_type = c.cart_type;
    spec.copier_header = c.copier;
    // Only the $13 cartridge gets an expansion RAM size; the other cases keep the spec's default.
    if (c.cart_type == 0x13) spec.expansion_ram = 0x05;
    testkit::SynthRom rom(spec);
    // The code is placed by CPU address, so the same call serves both map kinds, with or without a
    // copier header.
    rom.put(0x008000, code);
    std::string path = tmp.write(std::string(c.name) + ".sfc", rom.image()).string();
    std::string png = (tmp / (std::string(c.name) + ".png")).string();
    RunResult r = romrun(path + " --frames 3 --png " + png);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out;
    Picture p = load_png(png);
    ASSERT_EQ(p.w, 256) << c.name;
    EXPECT_EQ(p.bgr15(10, 10), 0x001F) << c.name;
    EXPECT_EQ(p.bgr15(250, 220), 0x001F) << c.name;
  }
}

// Whether the output's last line is "frames=N seconds=S fps=F" (S and F
// decimal numbers).
bool ends_with_frame_report(const std::string& out, int frames) {
  if (out.empty() || out.back() != '\n') return false;
  // The search starts before the closing newline and so finds the end of the previous line; if
  // there is none, the output is a single line.
  const size_t start = out.rfind('\n', out.size() - 2);
  std::string line = out.substr(start == std::string::npos ? 0 : start + 1);
  line.pop_back();
  // The trailing space makes the count exact: "frames=6 " does not match a report of 60 frames.
  const std::string head = "frames=" + std::to_string(frames) + " ";
  if (line.compare(0, head.size(), head) != 0) return false;
  line.erase(0, head.size());
  // Removes the key and the digits and dots after it from the front of line, so calls must follow
  // the order of the report. A sign, "inf" or "nan" fails because no digit follows the key.
  auto number = [&](const char* key) {
    const std::string k = key;
    if (line.compare(0, k.size(), k) != 0) return false;
    size_t i = k.size();
    const size_t first = i;
    while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.')) i++;
    if (i == first) return false;
    line.erase(0, i);
    return true;
  };
  if (!number("seconds=") || line.empty() || line[0] != ' ') return false;
  line.erase(0, 1);
  // Nothing may be left after the last number, not even a space.
  return number("fps=") && line.empty();
}

TEST(RomrunCli, ReportsFramesAndWritesDumpsAndSound) {
  testkit::TempDir tmp;
  // Six frames with a dump every third must leave pictures 3 and 6, and none for frame 1.
  RunResult r = romrun(testkit::test_rom_path("rt_mode1") + " --frames 6 --dump-every 3 " + (tmp / "d").string() +
                       " --wav " + (tmp / "o.wav").string());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ends_with_frame_report(r.out, 6)) << r.out;
  EXPECT_TRUE(std::filesystem::exists(tmp / "d" / "frame_000003.png"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "d" / "frame_000006.png"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "d" / "frame_000001.png"));
  std::vector<uint8_t> wav = testkit::read_bytes(tmp / "o.wav");
  // The fixed offsets below index the 44-byte WAV header, so a shorter file must stop the test
  // here.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(wav[22], 2);                                             // stereo
  EXPECT_EQ(wav[24] | (wav[25] << 8) | (wav[26] << 16), 32040);      // rate
  // The top byte is widened before the shift, since shifting it by 24 as a signed int could
  // overflow.
  uint32_t data = wav[40] | (wav[41] << 8) | (wav[42] << 16) | (uint32_t(wav[43]) << 24);
  // The length in the header must equal what follows it, which shows it was filled in with the
  // final amount of sound.
  EXPECT_EQ(wav.size(), 44u + data);
}

TEST(RomrunCli, WorkRamTraceListsEveryByteThenTheChanges) {
  testkit::TempDir tmp;
  const std::string trace = (tmp / "wram.jsonl").string();
  // rt_sched in its NMI mode: the handler counts frames at $10.
  RunResult r = romrun("--frames 2 " + testkit::test_rom_path("rt_sched"));
  ASSERT_EQ(r.status, 0) << r.out;
  // The assignment in front of the command sets the variable for this one run and leaves the test
  // process unchanged.
  std::string cmd = "HALVEX_WRAM_TRACE_FILE=" + trace + " " + std::string(HALVEX_BIN_DIR) + "/romrun " +
                    testkit::test_rom_path("rt_sched") + " --frames 2 >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string text = testkit::read_text(trace);
  size_t first_frame = 0, second_frame = 0;
  // Stepping pos by one after a match lets the next search go on to the following line instead of
  // finding the same one again.
  for (size_t pos = 0; (pos = text.find("{\"f\":", pos)) != std::string::npos; pos++) {
    if (text.compare(pos, 6, "{\"f\":1") == 0) first_frame++;
    if (text.compare(pos, 6, "{\"f\":2") == 0) second_frame++;
  }
  EXPECT_EQ(first_frame, 8192u) << "one line per address on the first frame";
  // A backward search limited to position 0 succeeds only if the trace begins with this line.
  EXPECT_EQ(text.rfind("{\"f\":1,\"adr\":\"0x00000\",\"old\":\"0x00\",\"val\":\"0x00\"}\n", 0), 0u);
  EXPECT_NE(text.find("{\"f\":1,\"adr\":\"0x0001a\",\"old\":\"0x00\",\"val\":\"0x01\"}\n"), std::string::npos);
  EXPECT_NE(text.find("{\"f\":2,\"adr\":\"0x00010\",\"old\":\"0x01\",\"val\":\"0x02\"}\n"), std::string::npos)
      << "the NMI counter changed";
  EXPECT_GE(second_frame, 1u);
  EXPECT_LT(second_frame, 64u) << "later frames list only changed bytes";
}

TEST(RomrunCli, MultitapSettingIsReadFromTheEnvironment) {
  const std::string run = std::string(HALVEX_BIN_DIR) + "/romrun " + testkit::test_rom_path("rt_sched") + " --frames 1";
  struct Case {
    const char* value;
    const char* says;
  } cases[] = {
      {"8", "halvex: multitap port1=1 port2=1"},
      {"port2", "halvex: multitap port1=0 port2=1"},
      {"off", "halvex: multitap port1=0 port2=0"},
      {"PORT1", "SNES_MULTITAP=PORT1 not understood (expected port1, port2, both, or off)"},
  };
  for (const Case& c : cases) {
    std::string cmd = "SNES_MULTITAP=" + std::string(c.value) + " " + run + " 2>&1";
    RunResult r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.out += buf;
    // The raw wait status will do here, as it is 0 exactly when the child exited normally with
    // code 0. The unknown value "PORT1" is also expected to end so: it is reported, not fatal.
    r.status = pclose(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.value << ": " << r.out;
  }
}

TEST(RomrunCli, HandlerThatNeverReturnsGoesOnAsTheRunningCode) {
  // A cap below 1,000 is raised to 1,000; the trace shows the steps run.
  // The handler stops there and goes on as the running code: the run ends
  // normally.
  std::string cmd = "HALVEX_INTERP_STEP_CAP=5 HALVEX_INTERP_TRACE=1 " + std::string(HALVEX_BIN_DIR) + "/romrun " +
                    testkit::test_rom_path("rt_hang") + " --frames 3 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("[interp_cap] entry=$00"), std::string::npos) << r.out.substr(0, 2000);
  // Reaching 999 steps, rather than about 5, shows that the raised cap was in force.
  EXPECT_NE(r.out.find("total_steps=999"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_EQ(r.out.find("FATAL"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("frames=3"), std::string::npos);
}

TEST(RomrunCli, BadInputEndsWithStatus2) {
  testkit::TempDir tmp;
  const std::string rom = testkit::test_rom_path("rt_mode1");
  tmp.write("tiny.sfc", std::vector<uint8_t>(100, 0xEA));
  tmp.write("bad.txt", "1 x 3\n");
  const std::string cases[] = {
      "",                                                   // no ROM
      rom,                                                  // no --frames
      rom + " --frames",                                    // missing value
      rom + " --frames -3",                                 // negative
      rom + " --frames 2 --bogus",                          // unknown option
      (tmp / "missing.sfc").string() + " --frames 1",       // unreadable ROM
      (tmp / "tiny.sfc").string() + " --frames 1",          // rejected image
      rom + " --frames 1 --input " + (tmp / "bad.txt").string(),
      rom + " --frames 1 --dump-every 0 " + tmp.str(),
  };
  for (const std::string& args : cases) {
    RunResult r = romrun(args);
    EXPECT_EQ(r.status, 2) << "args: " << args << "\n" << r.out;
    // The program's own prefix tells its refusal from a shell error, which could also end with
    // status 2.
    EXPECT_NE(r.out.find("romrun:"), std::string::npos) << args;
  }
}

// Files romrun cannot hold end at once with status 2 and a reason: ROMs and
// input scripts alike.
TEST(RomrunCli, SpecialAndHugeFilesAreRefused) {
  testkit::TempDir tmp;
  // Extending the file gives it a size of 100 MiB, over the 64 MiB limit, without writing that
  // much data.
  std::filesystem::resize_file(tmp.write("huge.sfc", std::string()), 100ull << 20);  // sparse
  std::filesystem::create_directory(tmp / "folder.sfc");
  struct Case {
    std::string rom;
    const char* reason;
  } cases[] = {{"/dev/zero", "not a regular file"},
               {(tmp / "folder.sfc").string(), "not a regular file"},
               {(tmp / "huge.sfc").string(), "larger than the 64 MiB"}};
  for (const Case& c : cases) {
    RunResult r = romrun(c.rom + " --frames 1");
    EXPECT_EQ(r.status, 2) << c.rom << "\n" << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  }
  // A script over 1 MiB is refused whole rather than cut.
  std::string script;
  while (script.size() <= (1u << 20)) script += "0 0 1\n";
  // Lines of six bytes are added until the size passes 1,048,576, which ends at 1,048,578: two
  // bytes over the limit.
  tmp.write("long.txt", script);
  std::filesystem::create_directory(tmp / "folder.txt");
  // Opening a FIFO that has no writer normally blocks, so romrun must refuse it without waiting or
  // this test would hang.
  testkit::make_special(tmp / "fifo.txt", testkit::Special::kFifo);
  const Case scripts[] = {{"/dev/zero", "not a regular file"},
                          {(tmp / "folder.txt").string(), "not a regular file"},
                          {(tmp / "fifo.txt").string(), "not a regular file"},
                          {(tmp / "long.txt").string(), "file too large"}};
  for (const Case& c : scripts) {
    RunResult r = romrun(testkit::test_rom_path("rt_mode1") + " --frames 1 --input " + c.rom);
    EXPECT_EQ(r.status, 2) << c.rom << "\n" << r.out.substr(0, 500);
    EXPECT_NE(r.out.find("cannot read input script '" + c.rom + "': " + c.reason), std::string::npos) << r.out;
  }
}

// Arguments that do not say exactly one thing are refused with status 2; a
// picture that cannot be written whole ends with status 1.
TEST(RomrunCli, ArgumentsAreReadExactly) {
  testkit::TempDir tmp;
  const std::string rom = testkit::test_rom_path("rt_mode1");
  tmp.write("overflow.txt", "1 99999999999999999999 1\n");
  tmp.write("negative.txt", "-1 3 1\n");
  tmp.write("extra.txt", "1 3 1 x\n");
  // The mask is hexadecimal: $1000 is bit 12, just above the twelve buttons in bits 0-11.
  tmp.write("mask.txt", "1 3 1000\n");
  // The explicit length of 11 keeps the text after the NUL; without it the string would end at "1
  // 2 3".
  tmp.write("nul.txt", std::string("1 2 3\0junk\n", 11));
  const std::string refused[] = {
      rom + " --frames ' 5'",
      rom + " --frames '5 '",
      rom + " --frames +5",
      rom + " --frames 99999999999999999999",
      rom + " --frames 1 --dump-every ' 1' " + tmp.str(),
      rom + " --frames 1 --input " + (tmp / "overflow.txt").string(),
      rom + " --frames 1 --input " + (tmp / "negative.txt").string(),
      rom + " --frames 1 --input " + (tmp / "extra.txt").string(),
      rom + " --frames 1 --input " + (tmp / "mask.txt").string(),
      rom + " --frames 1 --input " + (tmp / "nul.txt").string(),
  };
  for (const std::string& args : refused) {
    RunResult r = romrun(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
    EXPECT_NE(r.out.find("romrun: "), std::string::npos) << args << "\n" << r.out;
    // No frame report may appear: the arguments are refused before a run is completed.
    EXPECT_EQ(r.out.find("frames="), std::string::npos) << args << "\n" << r.out;
  }
  // Accepted forms: a comment line, a 0x prefix, leading blanks and a CRLF line end.
  tmp.write("good.txt", "# comment\n1 3 0x1\n  2 2 fff\r\n");
  RunResult r = romrun(rom + " --frames 3 --input " + (tmp / "good.txt").string());
  EXPECT_EQ(r.status, 0) << r.out;
  // On Linux /dev/full opens normally but fails each write for lack of space, so this reaches the
  // write error and not the argument checks.
  r = romrun(rom + " --frames 1 --png /dev/full");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("romrun: cannot write '/dev/full'"), std::string::npos) << r.out;
}

}  // namespace

/*
 * Runs ROM loading, digest checks, the remembered path in rom.cfg and the choice of a ROM path
 * against synthetic files in a temporary directory. The first tests give the strict loader
 * expected digests computed from a generated payload, so no real game image is needed, and compare
 * its error texts word for word. The later tests share a fixture that points the process-wide
 * hooks (warning box, picker, rom.cfg location) at recorders, scripts and temporary files, then
 * resets them. Buffers handed out by the loaders belong to the caller, so the tests free them.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/file_read.h"
#include "game/rom_digests.h"
#include "runtime/rom/rom_size.h"
#include "runtime/rom/intake.h"
#include "base/sha256.h"
#include "tests/kit/special_files.h"
#include "tests/kit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The shift term changes every 512 bytes, so data displaced by a copier header never matches: byte
// 0 is 0, while byte 512 is (3584 ^ 1) cut to 8 bits, which is 1. A loader that forgot to skip the
// header would fail the comparison.
std::vector<uint8_t> make_payload() {
  std::vector<uint8_t> p(kRomPayloadSize);
  for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t((i * 7) ^ (i >> 9));
  return p;
}

struct Expect {
  uint8_t sha[32];
  uint32_t crc;
};

// Both digests cover the bare payload without a header, which is why the headered and headerless
// files below can share one expectation.
Expect digests_of(const std::vector<uint8_t>& p) {
  Expect e;
  sha256_compute(p.data(), p.size(), e.sha);
  e.crc = crc32_compute(p.data(), p.size());
  return e;
}

// 32 digest bytes make 64 hex digits, and the last place in the buffer is for the terminator.
std::string hex(const uint8_t* d) {
  char h[65];
  sha256_hex(d, h);
  return h;
}

TEST(RomVerify, SizesHeadersAndDigests) {
  testkit::TempDir td;
  const std::vector<uint8_t> payload = make_payload();
  const Expect want = digests_of(payload);
  std::vector<uint8_t> headered(512 + payload.size(), 0xAA);
  std::copy(payload.begin(), payload.end(), headered.begin() + 512);
  std::vector<uint8_t> one_off = payload;
  // Flipping one bit keeps the size right, so only the digests can tell this image from the good
  // one.
  one_off[123456] ^= 1;
  std::vector<uint8_t> one_more = payload;
  one_more.push_back(0);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    // An empty message on a refused case means the text is not compared in the loop; the changed
    // byte's text needs a computed digest and is checked after it.
    std::string message;
  } cases[] = {
      {"headerless", payload, true, ""},
      {"headered", headered, true, ""},
      {"one_byte_too_many", one_more, false, "Invalid file size 2097153 (expected 2097152 headerless or 2097664 headered)."},
      {"half_size", std::vector<uint8_t>(1048576), false,
       "File size (1048576 bytes) is smaller than expected (2097152 bytes)."},
      {"empty", {}, false, "File size (0 bytes) is smaller than expected (2097152 bytes)."},
      {"one_byte_changed", one_off, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The files stay in the directory after the loop, and the checks below open two of them again
    // by name.
    fs::path p = td.write(std::string(c.name) + ".sfc", c.bytes);
    char err[512] = "";
    size_t size = 0;
    uint8_t* got = load_and_verify_rom_expect(p.c_str(), &size, err, sizeof err, want.sha, want.crc);
    EXPECT_EQ(got != nullptr, c.ok) << err;
    if (got) {
      EXPECT_EQ(size, kRomPayloadSize);
      EXPECT_EQ(memcmp(got, payload.data(), kRomPayloadSize), 0);
      free(got);
    } else if (!c.message.empty()) {
      EXPECT_EQ(std::string(err), c.message);
    }
  }
  // One changed byte reports both digests.
  char err[512];
  // The size pointer may be null. This image has a wrong CRC as well, yet the SHA-256 message is
  // the one expected, so SHA-256 has to be compared first.
  uint8_t* got = load_and_verify_rom_expect((td / "one_byte_changed.sfc").c_str(), nullptr, err, sizeof err, want.sha,
                                            want.crc);
  ASSERT_EQ(got, nullptr);
  uint8_t bad[32];
  sha256_compute(one_off.data(), one_off.size(), bad);
  EXPECT_EQ(std::string(err), "ROM SHA-256 mismatch!\n  Got: " + hex(bad) + "\n  Exp: " + hex(want.sha));
  // Right SHA-256, wrong CRC.
  got = load_and_verify_rom_expect((td / "headerless.sfc").c_str(), nullptr, err, sizeof err, want.sha, 0x12345678u);
  ASSERT_EQ(got, nullptr);
  char crc_msg[128];
  // The file is the good one and only the expected CRC is altered, so the check gets past SHA-256
  // and "Got" must show the payload's true CRC.
  snprintf(crc_msg, sizeof crc_msg, "ROM CRC32 mismatch! Got 0x%08X, expected 0x12345678", want.crc);
  EXPECT_STREQ(err, crc_msg);
  // The real build constants reject a synthetic image.
  EXPECT_EQ(load_and_verify_rom((td / "headerless.sfc").c_str(), nullptr, err, sizeof err), nullptr);
}

TEST(RomVerify, MissingPathsAndShortErrorBuffers) {
  // Room for 15 characters and the terminator: "No ROM path pro" is exactly 15 long.
  char err[16];
  EXPECT_EQ(load_and_verify_rom("", nullptr, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "No ROM path pro");  // cut at the buffer's capacity
  char big[256];
  EXPECT_EQ(load_and_verify_rom("/nonexistent/rom.sfc", nullptr, big, sizeof big), nullptr);
  EXPECT_STREQ(big, "Failed to open file: /nonexistent/rom.sfc");
  testkit::TempDir td;
  EXPECT_EQ(load_and_verify_rom(td.str().c_str(), nullptr, big, sizeof big), nullptr);
  EXPECT_EQ(std::string(big), "Failed to open file: " + td.str() + " (not a regular file)");
  // A null path with no error buffer at all must still come back as a plain refusal, without
  // writing a message.
  EXPECT_EQ(load_and_verify_rom(nullptr, nullptr, nullptr, 0), nullptr);
}

// Stands in for the system read. Setting errno before returning -1 is what puts "Input/output
// error" into the loader's message.
ssize_t failing_read(int, void*, size_t) {
  errno = EIO;
  return -1;
}

// A ROM that is there but does not open, or fails part-way, is refused
// with the system's reason.
TEST(RomVerify, OpenAndReadFailuresCarryTheReason) {
  testkit::TempDir td;
  // Search permission on the directory lets a process that is not its owner reach the files.
  // Without it such a process could be denied at the directory, and the cases would no longer show
  // their own reasons.
  fs::permissions(td.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path loop = td / "loop.sfc", locked = td / "locked.sfc", whole = td / "whole.sfc";
  // The link's target is its own name, relative to its directory, so following it never ends and
  // the open fails.
  fs::create_symlink(loop.filename(), loop);
  td.write("locked.sfc", std::string("rom"));
  fs::permissions(locked, fs::perms::none);
  // 0x200000 is 2097152, the headerless size, so this file passes the size check and gets as far
  // as the failing read.
  testkit::make_oversized(whole, 0x200000);
  // 300 characters exceed the 255 that common file systems allow for one name.
  const std::string too_long = (td / std::string(300, 'n')).string();
  struct Case {
    std::string path;
    const char* want;
  } cases[] = {{loop.string(), "Failed to open file: %s (Too many levels of symbolic links)"},
               {too_long, "Failed to open file: %s (File name too long)"},
               {locked.string(), "Failed to open file: %s (Permission denied)"},
               {whole.string(), "Failed to read 2097152 bytes from %s (Input/output error)."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char want[512];
    snprintf(want, sizeof want, c.want, c.path.c_str());
    // Permission bits do not stop root, so the locked file needs an unprivileged caller. The
    // failing reader is installed for each case but matters just for the last, as the others fail
    // on opening. It is removed before returning, and the outcome travels back as text, where
    // "(accepted) " makes a wrongly loaded file fail the comparison.
    const std::string said = testkit::unprivileged([&] {
      char err[512] = "";
      file_read_set_reader(failing_read);
      const bool refused = load_and_verify_rom(c.path.c_str(), nullptr, err, sizeof err) == nullptr;
      file_read_set_reader(nullptr);
      return std::string(refused ? "" : "(accepted) ") + err;
    });
    EXPECT_EQ(said, want);
  }
}

std::vector<std::string> g_boxes;
void record_box(const char* title, const char* text) { g_boxes.push_back(std::string(title) + "|" + text); }

// The hooks outlive a single test, so TearDown clears them, including the picker that just one
// test installs. GoogleTest builds a new fixture object for each test, so each starts with an
// empty directory and no rom.cfg.
class RomChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    halvex_rom_set_warning_box(record_box);
    halvex_rom_cache_set_file((td_ / "rom.cfg").c_str());
  }
  void TearDown() override {
    halvex_rom_set_warning_box(nullptr);
    halvex_rom_set_picker(nullptr);
    halvex_rom_cache_set_file(nullptr);
  }
  testkit::TempDir td_;
};

TEST_F(RomChecks, LoaderTreatsOddHalfKilobyteAsHeader) {
  // 1536 bytes leave 512 over a whole number of kilobytes, which this loader takes as a header;
  // 2048 leave nothing, so the payload then starts at the data. Unlike the strict loader, it
  // accepts such small images.
  std::vector<uint8_t> bytes(1024 + 512);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i);
  fs::path p = td_.write("a.smc", bytes);
  RomImage img;
  ASSERT_EQ(rom_image_load(p.c_str(), &img), 1);
  EXPECT_EQ(img.payload_size, 1024u);
  EXPECT_EQ(img.payload, img.data + 512);
  // The payload pointer lies inside the data block, so data is the one pointer to free.
  free(img.data);
  bytes.resize(2048);
  p = td_.write("b.sfc", bytes);
  ASSERT_EQ(rom_image_load(p.c_str(), &img), 1);
  EXPECT_EQ(img.payload, img.data);
  free(img.data);
  // The image still holds the pointer just freed; a failed load must overwrite it with null and
  // zero the size.
  EXPECT_EQ(rom_image_load((td_ / "none").c_str(), &img), 0);
  EXPECT_EQ(img.data, nullptr);
  EXPECT_EQ(img.payload_size, 0u);
}

TEST_F(RomChecks, VerifyAndMatchHelpers) {
  std::vector<uint8_t> bytes(4096, 0x5A);
  fs::path p = td_.write("r.sfc", bytes);
  uint8_t sha[32];
  sha256_compute(bytes.data(), bytes.size(), sha);
  uint32_t crc = crc32_compute(bytes.data(), bytes.size());
  EXPECT_EQ(halvex_rom_verify_crc32(p.c_str(), crc), 1);
  // An expected CRC of 0, like a null digest below, means that no comparison is wanted, and the
  // file passes.
  EXPECT_EQ(halvex_rom_verify_crc32(p.c_str(), 0), 1);
  EXPECT_EQ(halvex_rom_verify_sha256(p.c_str(), sha), 1);
  EXPECT_EQ(halvex_rom_verify_sha256(p.c_str(), nullptr), 1);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(halvex_rom_verify_crc32(p.c_str(), crc ^ 1), 0);
  uint8_t other[32] = {};
  EXPECT_EQ(halvex_rom_verify_sha256(p.c_str(), other), 0);
  // Each mismatch shows one box, and the four passing calls before showed none.
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].rfind("Wrong ROM|ROM CRC32 mismatch.\n\nExpected: ", 0), 0u);
  EXPECT_NE(g_boxes[1].find("Got:\n" + hex(sha)), std::string::npos);
  const uint8_t list[2][32] = {{1}, {0}};
  uint8_t two[2][32];
  memcpy(two[0], list[0], 32);
  memcpy(two[1], sha, 32);
  // The result is the index of the matching row. The file's digest sits in row 1, so a list of two
  // gives 1 and a list cut to one row gives -1.
  EXPECT_EQ(halvex_rom_match_sha256(p.c_str(), two, 2), 1);
  EXPECT_EQ(halvex_rom_match_sha256(p.c_str(), two, 1), -1);
  EXPECT_EQ(halvex_rom_is_readable(p.c_str()), 1);
  EXPECT_EQ(halvex_rom_is_readable((td_ / "none").c_str()), 0);
}

TEST_F(RomChecks, RomCfgReadAndWrite) {
  char buf[64];
  EXPECT_EQ(halvex_rom_cache_read(buf, sizeof buf), 0);  // missing
  struct { const char* text; int ok; const char* path; } cases[] = {
      {"", 0, ""},
      {"\r\n", 0, ""},
      {"\r\r\r", 0, ""},
      {"/roms/game.sfc\r\n/other\n", 1, "/roms/game.sfc"},
      {"/roms/no-newline.sfc", 1, "/roms/no-newline.sfc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    td_.write("rom.cfg", std::string(c.text));
    // The old content shows that a failed read empties the buffer instead of leaving it as it was.
    strcpy(buf, "junk");
    EXPECT_EQ(halvex_rom_cache_read(buf, sizeof buf), c.ok);
    EXPECT_STREQ(buf, c.path);
  }
  // A remembered path longer than the buffer is not cut into another path.
  td_.write("rom.cfg", "/" + std::string(100, 'x') + "\n");
  // The path has 101 characters, and the buffer holds 63 and the terminator.
  EXPECT_EQ(halvex_rom_cache_read(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(halvex_rom_cache_write("/roms/a b.sfc"), 1);
  EXPECT_EQ(testkit::read_text(td_ / "rom.cfg"), "/roms/a b.sfc\n");
  // Just the first line is read back, so a path with a line break would return as "/roms/x". The
  // refused writes must leave the earlier entry in place.
  EXPECT_EQ(halvex_rom_cache_write("/roms/x\n/evil"), 0);
  EXPECT_EQ(halvex_rom_cache_write(""), 0);
  EXPECT_EQ(testkit::read_text(td_ / "rom.cfg"), "/roms/a b.sfc\n");
}

// Every ROM and rom.cfg reader refuses special files at once, and a huge
// file before reading it (the files here are sparse: nothing is written).
TEST_F(RomChecks, ReadersRefuseSpecialAndHugeFiles) {
  const fs::path p = td_ / "special";
  for (const auto& c : testkit::special_cases()) {
    SCOPED_TRACE(c.name);
    testkit::make_special(p, c.kind);
    char err[256] = {0};
    EXPECT_EQ(load_and_verify_rom(p.c_str(), nullptr, err, sizeof err), nullptr);
    // An empty file is a regular file and opens, so it fails on size; the looping link fails on
    // opening; the other kinds are turned away for their type.
    const char* want = c.kind == testkit::Special::kEmpty         ? "smaller than expected"
                       : c.kind == testkit::Special::kSymlinkLoop ? "Failed to open file"
                                                                  : "(not a regular file)";
    EXPECT_NE(std::string(err).find(want), std::string::npos) << err;
    RomImage img;
    EXPECT_EQ(rom_image_load(p.c_str(), &img), 0);
    EXPECT_EQ(halvex_rom_is_readable(p.c_str()), c.kind == testkit::Special::kEmpty ? 1 : 0);
    halvex_rom_cache_set_file(p.c_str());
    char buf[64] = "junk";
    EXPECT_EQ(halvex_rom_cache_read(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
  }
  // Ten gigabytes: refused by size alone.
  testkit::make_special(p, testkit::Special::kEmpty);
  fs::resize_file(p, 10ull << 30);
  char err[256] = {0};
  EXPECT_EQ(load_and_verify_rom(p.c_str(), nullptr, err, sizeof err), nullptr);
  EXPECT_NE(std::string(err).find("Invalid file size"), std::string::npos) << err;
  RomImage img;
  EXPECT_EQ(rom_image_load(p.c_str(), &img), 0);
  EXPECT_EQ(halvex_rom_is_readable(p.c_str()), 0);
  char buf[64];
  // The rom.cfg location still points at this path from the last round of the loop, so the read
  // meets the huge file.
  testing::internal::CaptureStderr();
  EXPECT_EQ(halvex_rom_cache_read(buf, sizeof buf), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than 4096 bytes"), std::string::npos);
  // rom.cfg: 4 KiB is the limit, whatever the first line's length.
  std::string text = "/roms/game.sfc\n";
  // The first line takes 15 bytes and the filler 4081. One more byte makes 4097 and is refused,
  // although the path in the first line is just as short.
  text.resize(4096, '#');
  td_.write("rom.cfg", text);
  halvex_rom_cache_set_file((td_ / "rom.cfg").c_str());
  EXPECT_EQ(halvex_rom_cache_read(buf, sizeof buf), 1);
  td_.write("rom.cfg", text + "#");
  EXPECT_EQ(halvex_rom_cache_read(buf, sizeof buf), 0);
}

std::vector<std::string> g_picks;
// Hands out the scripted picks in order; an empty script returns 0, which the resolvers take as a
// cancelled dialog. A script left empty afterwards proves that each pick was asked for.
int scripted_picker(char* buf, size_t cap) {
  if (g_picks.empty()) return 0;
  snprintf(buf, cap, "%s", g_picks.front().c_str());
  g_picks.erase(g_picks.begin());
  return 1;
}

TEST_F(RomChecks, ResolversTakeArgumentThenRomCfgThenPicker) {
  std::vector<uint8_t> good(2048, 1), bad(2048, 2);
  fs::path gp = td_.write("good.sfc", good);
  fs::path bp = td_.write("bad.sfc", bad);
  uint32_t crc = crc32_compute(good.data(), good.size());
  halvex_rom_set_picker(scripted_picker);
  char buf[512];

  // A positional argument is taken even when it does not match.
  std::string arg = bp.string();
  // "--x" comes first to show that an option is passed over in the search for the path. The count
  // of 3 leaves out the closing null.
  char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("--x"), arg.data(), nullptr};
  EXPECT_EQ(halvex_launcher_resolve_rom(3, argv, buf, sizeof buf, crc), 1);
  EXPECT_EQ(std::string(buf), bp.string());
  EXPECT_EQ(testkit::read_text(td_ / "rom.cfg"), bp.string() + "\n");

  // rom.cfg names the bad file: rejected; the picker's bad pick is rejected,
  // its good pick accepted and remembered.
  g_picks = {bp.string(), gp.string()};
  char* none[] = {const_cast<char*>("prog"), nullptr};
  EXPECT_EQ(halvex_launcher_resolve_rom(1, none, buf, sizeof buf, crc), 1);
  EXPECT_EQ(std::string(buf), gp.string());
  EXPECT_TRUE(g_picks.empty());
  EXPECT_EQ(testkit::read_text(td_ / "rom.cfg"), gp.string() + "\n");

  // Now rom.cfg verifies; no picker needed.
  EXPECT_EQ(halvex_launcher_resolve_rom(1, none, buf, sizeof buf, crc), 1);
  // The script is used up, so a call to the picker would have counted as a cancel; success means
  // the remembered path was enough.
  EXPECT_EQ(std::string(buf), gp.string());

  // Multi-digest: unreadable picks are asked again; an unknown ROM still loads.
  fs::remove(td_ / "rom.cfg");
  g_picks = {(td_ / "missing.sfc").string(), bp.string()};
  uint8_t digests[1][32] = {};
  // This resolver keeps bad.sfc, which the CRC resolver above turned down.
  EXPECT_EQ(halvex_launcher_resolve_rom_sha256_multi(1, none, buf, sizeof buf, digests, 1), 1);
  EXPECT_EQ(std::string(buf), bp.string());

  // Cancelled picker.
  fs::remove(td_ / "rom.cfg");
  // No argument, no rom.cfg and no picks remain, so the resolver reports 0 and clears the path
  // left by the call before.
  EXPECT_EQ(halvex_launcher_resolve_rom_sha256(1, none, buf, sizeof buf, digests[0]), 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace

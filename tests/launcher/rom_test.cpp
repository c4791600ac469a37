// ROM choice and verification against digests computed here, remembered
// paths, patches, battery-save import/clear, mods visibility and digests.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "launcher/launcher_digest.h"
#include "launcher/lm_files.h"
#include "launcher/mods/mods_ops.h"
#include "base/crc32.h"
#include "base/sha1.h"
#include "base/sha256.h"
#include "tests/kit/special_files.h"
#include "tests/launcher/launcher_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return v;
}

std::string sha1_of(const std::vector<uint8_t>& v, size_t skip = 0) {
  uint8_t d[20];
  sha1_compute(v.data() + skip, v.size() - skip, d);
  char hex[41];
  sha1_hex(d, hex);
  return hex;
}

// An IPS patch writing `bytes` at `offset`.
std::vector<uint8_t> ips(uint32_t offset, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> p = {'P', 'A', 'T', 'C', 'H'};
  p.push_back(static_cast<uint8_t>(offset >> 16));
  p.push_back(static_cast<uint8_t>(offset >> 8));
  p.push_back(static_cast<uint8_t>(offset));
  p.push_back(static_cast<uint8_t>(bytes.size() >> 8));
  p.push_back(static_cast<uint8_t>(bytes.size()));
  p.insert(p.end(), bytes.begin(), bytes.end());
  p.insert(p.end(), {'E', 'O', 'F'});
  return p;
}

class Rom : public lt::InTempDir {
 protected:
  // Descriptor expecting the CRC32 and SHA-256 of `image` (without skip bytes).
  void expect_image(const std::vector<uint8_t>& image, size_t skip = 0) {
    d_ = lt::snes_desc();
    d_.has_crc32 = 1;
    d_.expected_crc32 = crc32_compute(image.data() + skip, image.size() - skip);
    sha256_compute(image.data() + skip, image.size() - skip, sha_[0]);
    d_.sha256_list = sha_;
    d_.sha256_count = 1;
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return tmp_.write(name, bytes).string();
  }
  LauncherGameDesc d_{};
  uint8_t sha_[1][32]{};
};

TEST_F(Rom, HeaderStrippingBySize) {
  struct Case {
    size_t size;
    size_t skip;
    const char* size_text;
  } cases[] = {{2097664, 512, "2.00 MB (16 Mbit)"}, {2097152, 0, "2.00 MB (16 Mbit)"}, {1536, 512, nullptr},
               {1025, 0, nullptr},                  {16, 0, nullptr}};
  for (const Case& c : cases) {
    std::vector<uint8_t> img = pattern(c.size);
    if (c.size == 16) std::memcpy(img.data(), "NES\x1a", 4);
    expect_image(img, c.skip);
    std::string p = write("game.sfc", img);
    auto m = make_model(&d_, nullptr, p.c_str());
    EXPECT_TRUE(m->rom_chosen);
    EXPECT_TRUE(m->crc32_ok) << c.size;
    EXPECT_TRUE(m->sha256_ok) << c.size;
    EXPECT_TRUE(launcher_model_rom_verified(m.get()));
    EXPECT_TRUE(launcher_model_can_launch(m.get()));
    EXPECT_STREQ(m->rom_file_name, "game.sfc");
    if (c.size_text) {
      EXPECT_STREQ(m->rom_size_text, c.size_text);
    }
  }
}

TEST_F(Rom, InesHeaderIsSkippedForLargerFiles) {
  std::vector<uint8_t> img = pattern(64);
  std::memcpy(img.data(), "NES\x1a", 4);
  expect_image(img, 16);
  std::string p = write("g.nes", img);
  EXPECT_TRUE(make_model(&d_, nullptr, p.c_str())->crc32_ok);
}

TEST_F(Rom, DigestKindsMustAllMatch) {
  std::vector<uint8_t> img = pattern(4096);
  std::string p = write("g.sfc", img);
  std::string sha1 = sha1_of(img);
  std::string upper = sha1;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string longer = sha1 + "0";

  LauncherGameDesc d = lt::snes_desc();
  const char* list_upper[] = {upper.c_str()};
  d.sha1_list = list_upper;
  d.sha1_count = 1;
  auto m = make_model(&d, nullptr, p.c_str());
  EXPECT_TRUE(m->sha1_ok);
  EXPECT_STREQ(m->rom_sha1_hex, sha1.c_str());
  EXPECT_TRUE(launcher_model_rom_verified(m.get()));

  const char* list_long[] = {longer.c_str()};
  d.sha1_list = list_long;
  EXPECT_FALSE(make_model(&d, nullptr, p.c_str())->sha1_ok);

  // CRC matches, SHA-256 does not: not verified, PLAY refused.
  expect_image(img);
  sha_[0][0] ^= 1;
  m = make_model(&d_, nullptr, p.c_str());
  EXPECT_TRUE(m->crc32_ok);
  EXPECT_FALSE(launcher_model_rom_verified(m.get()));
  EXPECT_FALSE(launcher_model_can_launch(m.get()));

  // No expected digest at all: not verified, but any readable file may play.
  LauncherGameDesc none = lt::snes_desc();
  m = make_model(&none, nullptr, p.c_str());
  EXPECT_FALSE(launcher_model_rom_verified(m.get()));
  EXPECT_TRUE(launcher_model_can_launch(m.get()));
  std::string empty = write("empty.sfc", {});
  m = make_model(&none, nullptr, empty.c_str());
  EXPECT_STREQ(m->rom_size_text, "--");
  EXPECT_FALSE(launcher_model_can_launch(m.get()));
}

// A refused ROM says why in the model's status line, which the game panel
// shows; files above 64 MiB are refused without being read.
TEST_F(Rom, RefusalReasonReachesTheStatusLine) {
  std::vector<uint8_t> img = pattern(4096);
  expect_image(img);
  std::vector<uint8_t> other = img;
  other[100] ^= 1;
  std::vector<uint8_t> headered(512, 0);
  headered.reserve(512 + other.size());
  headered.insert(headered.end(), other.begin(), other.end());
  std::string big = path("big.sfc");
  {
    FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), 64L * 1024 * 1024 + 1), 0);  // sparse: nothing is written
    std::fclose(f);
  }
  struct Case {
    std::string path;
    const char* reason;  // null: verified, no reason
  } cases[] = {
      {write("good.sfc", img), nullptr},
      {path("missing.sfc"), "This file does not exist."},
      {write("empty.sfc", {}), "This file is empty."},
      {write("wrong.sfc", other), "Not the supported ROM: the CRC32 checksum does not match (4096 bytes)."},
      {write("wrong.smc", headered),
       "Not the supported ROM: the CRC32 checksum does not match (4608 bytes, 4096 after its header)."},
      {big, "This file is 64.0 MB; no cartridge ROM is larger than 64 MB."},
  };
  for (const Case& c : cases) {
    auto m = make_model(&d_, nullptr, c.path.c_str());
    EXPECT_STREQ(m->status_text, c.reason ? c.reason : "") << c.path;
    EXPECT_FALSE(launcher_model_status_is_notice(m.get())) << c.path;
    EXPECT_EQ(launcher_model_can_launch(m.get()), c.reason == nullptr) << c.path;
  }
  // With the supported size named, an image of another size is refused for
  // its size (a 1 MiB dump is no checksum question); one of the right size
  // still for its checksum.
  d_.expected_rom_size = 4096;
  struct Case sized[] = {
      {write("half.sfc", pattern(2048)),
       "Not the supported ROM: the file is 2048 bytes, where the supported image is 4096 bytes."},
      {write("half.smc", std::vector<uint8_t>(512 + 2048, 7)),
       "Not the supported ROM: the file is 2560 bytes, 2048 after its header, where the supported image is 4096 bytes."},
      {cases[3].path, "Not the supported ROM: the CRC32 checksum does not match (4096 bytes)."},
      {cases[0].path, nullptr},
  };
  for (const Case& c : sized) {
    auto m = make_model(&d_, nullptr, c.path.c_str());
    EXPECT_STREQ(m->status_text, c.reason ? c.reason : "") << c.path;
  }
  auto m = make_model(&d_, nullptr, big.c_str());
  EXPECT_STREQ(m->rom_size_text, "--");
  // Choosing a good file afterwards clears the reason.
  launcher_model_set_rom(m.get(), cases[0].path.c_str());
  EXPECT_STREQ(m->status_text, "");
}

TEST_F(Rom, SbiPathIsNotARom) {
  LauncherGameDesc d = lt::snes_desc();
  auto m = make_model(&d);
  launcher_model_set_rom(m.get(), "disc.SBI");
  EXPECT_FALSE(m->rom_chosen);
  EXPECT_STREQ(m->status_text, "Select a supported disc first, then select its matching SBI file.");
}

TEST_F(Rom, RememberedPathsAreReadAndWritten) {
  std::vector<uint8_t> img = pattern(2048);
  std::string rom = write("roms/game.sfc", img);
  expect_image(img);
  // rom.cfg in the working folder names a missing file; the copy beside the
  // executable (CR LF ended) is used instead.
  tmp_.write("rom.cfg", std::string("/nonexistent/x.sfc\n"));
  tmp_.write("exe/rom.cfg", rom + "\r\n");
  auto m = make_model(&d_, nullptr, "missing.sfc");
  EXPECT_STREQ(m->rom_path, rom.c_str());

  // Commit remembers the verified ROM in both places.
  fs::remove(tmp_ / "rom.cfg");
  launcher_model_commit(m.get(), nullptr);
  EXPECT_EQ(testkit::read_text(tmp_ / "rom.cfg"), fs::canonical(rom).string() + "\n");
  EXPECT_EQ(testkit::read_text(tmp_ / "exe/rom.cfg"), fs::canonical(rom).string() + "\n");

  // A ROM that fails its digest is not remembered.
  fs::remove(tmp_ / "rom.cfg");
  sha_[0][3] ^= 1;
  m = make_model(&d_, nullptr, rom.c_str());
  launcher_model_commit(m.get(), nullptr);
  EXPECT_FALSE(fs::exists(tmp_ / "rom.cfg"));

  // disc.cfg is the last resort.
  fs::remove(tmp_ / "exe/rom.cfg");
  tmp_.write("disc.cfg", rom + "\n");
  EXPECT_STREQ(make_model(&d_)->rom_path, rom.c_str());
}

// A program folder that takes no new file (here: one that is gone; a
// read-only one for a user): the remembered paths are written only in the
// working folder, where the settings notice says they are, and no write to
// the program folder is tried or complained about.
TEST_F(Rom, ProgramFolderThatTakesNoFilesIsLeftAlone) {
  std::vector<uint8_t> img = pattern(2048);
  std::string rom = write("roms/game.sfc", img);
  expect_image(img);
  std::string gone = path("gone");
  lm_set_exe_dir_for_tests(gone.c_str());
  auto m = make_model(&d_, nullptr, rom.c_str());
  testing::internal::CaptureStderr();
  launcher_model_commit(m.get(), nullptr);
  lm_persist_setup_sidecars(m.get());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("cannot write"), std::string::npos) << err;
  EXPECT_EQ(testkit::read_text(tmp_ / "rom.cfg"), rom + "\n");
  EXPECT_FALSE(fs::exists(gone));
  lm_set_exe_dir_for_tests(exe_.c_str());
}

TEST_F(Rom, SidecarsDeletedWithoutRom) {
  tmp_.write("rom.cfg", std::string("x\n"));
  tmp_.write("disc.cfg", std::string("x\n"));
  tmp_.write("exe/rom.cfg", std::string("x\n"));
  LauncherGameDesc d = lt::snes_desc();
  auto m = make_model(&d);
  EXPECT_EQ(lm_persist_setup_sidecars(m.get()), 0);
  EXPECT_FALSE(fs::exists(tmp_ / "rom.cfg"));
  EXPECT_FALSE(fs::exists(tmp_ / "disc.cfg"));
  EXPECT_FALSE(fs::exists(tmp_ / "exe/rom.cfg"));
  // A path with a line break is written on one line.
  lm_write_sidecar_in_dir(nullptr, "rom.cfg", "a\nb");
  EXPECT_EQ(testkit::read_text(tmp_ / "rom.cfg"), "a b\n");
}

TEST(RomPaths, SmallPathRoutines) {
  char out[128];
  EXPECT_EQ(lm_path_stem("C:\\games\\Disc 1.CUE", out), 6);
  EXPECT_STREQ(out, "disc 1");
  lm_path_stem("/x/.hidden", out);
  EXPECT_STREQ(out, ".hidden");
  EXPECT_EQ(lm_path_stem("/x/", out), 0);
  EXPECT_TRUE(lm_same_cache_name("/a/b/ROM.CFG", "rom.cfg"));
  EXPECT_FALSE(lm_same_cache_name("", "rom.cfg"));
  char p[16];
  EXPECT_TRUE(lm_cache_candidate_path("/d", "rom.cfg", p, sizeof p));
  EXPECT_STREQ(p, "/d/rom.cfg");
  EXPECT_TRUE(lm_cache_candidate_path("/d", "/e/rom.cfg", p, sizeof p));
  EXPECT_STREQ(p, "/e/rom.cfg");
  EXPECT_FALSE(lm_cache_candidate_path("/a/long/folder", "rom.cfg", p, sizeof p));
  char msu[600];
  lm_msu1_output_path("/g/Game.smc", msu, sizeof msu);
  EXPECT_STREQ(msu, "/g/Game.msu1.smc");
  lm_msu1_output_path("/g/Game", msu, sizeof msu);
  EXPECT_STREQ(msu, "/g/Game.msu1");
}

TEST_F(Rom, RomPatchNeedsVerifiedSha1Source) {
  std::vector<uint8_t> img = pattern(4096);
  std::string rom = write("src.sfc", img);
  std::string patch = write("fix.ips", ips(0x10, {0xAA, 0xBB}));
  fs::create_directories(tmp_ / "cache");
  std::string cache = (tmp_ / "cache").string();

  // Only CRC32 and SHA-256 expected: there is no SHA-1 text, so no patching.
  expect_image(img);
  d_.rom_patch = 1;
  d_.rom_patch_cache_dir = cache.c_str();
  auto m = make_model(&d_, nullptr, rom.c_str());
  launcher_model_set_rom_patch(m.get(), patch.c_str());
  EXPECT_FALSE(launcher_model_prepare_rom_patch(m.get()));
  EXPECT_STREQ(m->rom_patch_status, "The source ROM must verify before applying a patch.");

  std::string src_sha = sha1_of(img);
  const char* sha1s[] = {src_sha.c_str()};
  d_.sha1_list = sha1s;
  d_.sha1_count = 1;
  m = make_model(&d_, nullptr, rom.c_str());
  launcher_model_set_rom_patch(m.get(), patch.c_str());
  ASSERT_TRUE(launcher_model_prepare_rom_patch(m.get())) << m->rom_patch_status;
  std::vector<uint8_t> want = img;
  want[0x10] = 0xAA;
  want[0x11] = 0xBB;
  std::string expected = cache + "/" + src_sha + "-" + sha1_of(testkit::read_bytes(patch)) + ".sfc";
  EXPECT_STREQ(m->patched_rom_path, expected.c_str());
  EXPECT_EQ(testkit::read_bytes(expected), want);
  EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), expected.c_str());
  EXPECT_STREQ(m->settings.PatchedRomPath, rom.c_str());
  EXPECT_STREQ(m->settings.PatchedSha1, sha1_of(want).c_str());
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", crc32_compute(want.data(), want.size()));
  EXPECT_STREQ(m->settings.PatchedCrc32, crc);
  EXPECT_STREQ(m->rom_path, rom.c_str());  // the chosen ROM is untouched

  // The expected patched digest may be written in capitals.
  std::string upper = sha1_of(want);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  d_.patched_rom_expected_sha1 = upper.c_str();
  m = make_model(&d_, nullptr, rom.c_str());
  launcher_model_set_rom_patch(m.get(), patch.c_str());
  EXPECT_TRUE(launcher_model_prepare_rom_patch(m.get())) << m->rom_patch_status;

  // A release mismatch is refused.
  std::string wrong(40, '0');
  d_.patched_rom_expected_sha1 = wrong.c_str();
  m = make_model(&d_, nullptr, rom.c_str());
  launcher_model_set_rom_patch(m.get(), patch.c_str());
  EXPECT_FALSE(launcher_model_prepare_rom_patch(m.get()));
  EXPECT_STREQ(m->rom_patch_status, "This executable was built for a different patch release.");

  // Patching off: PLAY still records the chosen ROM.
  launcher_model_toggle_rom_patch(m.get());
  EXPECT_TRUE(launcher_model_prepare_rom_patch(m.get()));
  EXPECT_STREQ(m->settings.PatchedRomPath, rom.c_str());
  launcher_model_clear_rom_patch(m.get());
  launcher_model_toggle_rom_patch(m.get());
  EXPECT_EQ(m->settings.RomPatchEnabled, 0);
  EXPECT_STREQ(m->rom_patch_status, "Select a patch file first.");
}

TEST_F(Rom, Msu1PatchOfHeaderedRomIsPlayable) {
  std::vector<uint8_t> body = pattern(4096);
  std::vector<uint8_t> file(512 + body.size(), 0);
  std::copy(body.begin(), body.end(), file.begin() + 512);
  std::string rom = write("Game.smc", file);
  std::string patch = write("msu.ips", ips(0x20, {0x11}));
  expect_image(body);
  d_.msu1 = 1;
  d_.msu1_patch_path = patch.c_str();
  auto m = make_model(&d_, nullptr, rom.c_str());
  ASSERT_TRUE(m->msu1_patch_offered);
  launcher_model_apply_msu1_patch(m.get());
  std::string out = path("Game.msu1.smc");
  std::vector<uint8_t> want = body;
  want[0x20] = 0x11;  // offset within the cartridge image, not the file
  EXPECT_EQ(testkit::read_bytes(out), want);
  EXPECT_TRUE(m->msu1_patch_done);
  EXPECT_FALSE(m->msu1_patch_offered);
  EXPECT_STREQ(m->rom_path, rom.c_str());
  EXPECT_TRUE(launcher_model_can_launch(m.get()));
  EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), out.c_str());
}

TEST_F(Rom, SaveImportAndClearKeepBackups) {
  LauncherGameDesc d = lt::snes_desc();
  std::string save = path("saves/save.srm");
  fs::create_directories(tmp_ / "saves");
  d.save_path = save.c_str();
  auto m = make_model(&d);
  std::string incoming = write("import.srm", std::vector<uint8_t>(8192, 0x5A));

  EXPECT_TRUE(launcher_model_import_sram(m.get(), incoming.c_str()));
  EXPECT_EQ(testkit::read_bytes(save), std::vector<uint8_t>(8192, 0x5A));
  EXPECT_FALSE(fs::exists(save + ".bak"));

  std::string second = write("second.srm", std::vector<uint8_t>(8192, 0x33));
  EXPECT_TRUE(launcher_model_import_sram(m.get(), second.c_str()));
  EXPECT_EQ(testkit::read_bytes(save + ".bak"), std::vector<uint8_t>(8192, 0x5A));

  // Each backup keeps its own name: the older one is never replaced.
  EXPECT_TRUE(launcher_model_clear_sram(m.get()));
  EXPECT_FALSE(fs::exists(save));
  EXPECT_EQ(testkit::read_bytes(save + ".bak"), std::vector<uint8_t>(8192, 0x5A));
  EXPECT_EQ(testkit::read_bytes(save + ".bak.2"), std::vector<uint8_t>(8192, 0x33));
  EXPECT_EQ(std::string(m->status_text), "Save cleared. The old save is kept as " + save + ".bak.2.");
  EXPECT_TRUE(launcher_model_status_is_notice(m.get())) << "a success, not shown as an error";
  EXPECT_FALSE(launcher_model_clear_sram(m.get()));
  EXPECT_TRUE(fs::exists(save + ".bak.2"));
  EXPECT_FALSE(fs::exists(save + ".bak.3"));

  // A missing import source keeps the save as it is.
  tmp_.write("saves/save.srm", std::vector<uint8_t>(16, 1));
  EXPECT_FALSE(launcher_model_import_sram(m.get(), path("nope.srm").c_str()));
  EXPECT_EQ(testkit::read_bytes(save), std::vector<uint8_t>(16, 1));
}

// The game keeps battery saves of one size: Import names that size and
// refuses a file of another (a 32 KiB save, a 100-byte file), keeping the
// save as it is; a file of the right size is imported.
uint32_t eight_kib_saves(const char*) { return 8192; }

TEST_F(Rom, ImportRefusesASaveOfAnotherSize) {
  LauncherGameDesc d = lt::snes_desc();
  std::string save = path("save.srm");
  d.save_path = save.c_str();
  d.save_size_for_rom = eight_kib_saves;
  std::string rom = write("Game.sfc", std::vector<uint8_t>(0x8000, 0));
  auto m = make_model(&d, nullptr, rom.c_str());
  ASSERT_TRUE(m->rom_chosen);
  tmp_.write("save.srm", std::vector<uint8_t>(8192, 7));
  for (size_t size : {size_t{32768}, size_t{100}}) {
    std::string incoming = write("other.srm", std::vector<uint8_t>(size, 1));
    EXPECT_FALSE(launcher_model_import_sram(m.get(), incoming.c_str()));
    EXPECT_EQ(std::string(m->status_text), "Not imported: other.srm is " + std::to_string(size) +
                                               " bytes, but Glimmerfen keeps battery saves of 8192 bytes.");
    EXPECT_EQ(testkit::read_bytes(save), std::vector<uint8_t>(8192, 7));
    EXPECT_FALSE(fs::exists(save + ".bak"));
  }
  std::string right = write("right.srm", std::vector<uint8_t>(8192, 2));
  EXPECT_TRUE(launcher_model_import_sram(m.get(), right.c_str()));
  EXPECT_EQ(testkit::read_bytes(save), std::vector<uint8_t>(8192, 2));
}

// What Import says: a refusal stays only until an import works, which says
// so and names the kept copy of the old save.
uint32_t the_games_size(const char*) { return 8192; }

TEST_F(Rom, ImportSaysWhatItDid) {
  LauncherGameDesc d = lt::snes_desc();
  std::string save = path("save.srm");
  d.save_path = save.c_str();
  d.save_size_for_rom = the_games_size;
  auto m = make_model(&d);
  ASSERT_FALSE(m->rom_chosen);
  struct {
    const char* what;
    size_t size;
    bool imported;
    std::string said;
  } steps[] = {
      {"too small", 100, false, "Not imported: in.srm is 100 bytes, but Glimmerfen keeps battery saves of 8192 bytes."},
      {"too large", 32768, false,
       "Not imported: in.srm is 32768 bytes, but Glimmerfen keeps battery saves of 8192 bytes."},
      {"the game's size", 8192, true, "Save imported. The old save is kept as " + save + ".bak."},
  };
  tmp_.write("save.srm", std::vector<uint8_t>(8192, 7));
  for (auto& st : steps) {
    std::string incoming = write("in.srm", std::vector<uint8_t>(st.size, 1));
    EXPECT_EQ(launcher_model_import_sram(m.get(), incoming.c_str()), st.imported) << st.what;
    EXPECT_EQ(std::string(m->status_text), st.said) << st.what;
    EXPECT_EQ(launcher_model_status_is_notice(m.get()), st.imported) << st.what;
  }
  EXPECT_EQ(testkit::read_bytes(save), std::vector<uint8_t>(8192, 1));
  // No save yet: nothing kept.
  fs::remove(save);
  std::string first = write("first.srm", std::vector<uint8_t>(8192, 3));
  EXPECT_TRUE(launcher_model_import_sram(m.get(), first.c_str()));
  EXPECT_STREQ(m->status_text, "Save imported.");
}

// Import judges a file by the game's battery size (8 KiB here), asked of the
// descriptor for the chosen ROM or, with none chosen, for the game; never by
// the size of the save already there, which may be a file of another size
// imported while the size was not known. When the game's size is not known
// without a ROM, any size is taken.
const char* s_chosen_rom = "";
uint32_t size_of_the_game(const char* rom) {
  if (!rom) return 8192;  // the game's own
  return std::string(rom) == s_chosen_rom ? 8192 : 0;
}
uint32_t size_only_with_a_rom(const char* rom) { return rom ? size_of_the_game(rom) : 0; }

TEST_F(Rom, ImportJudgesByTheGamesBatterySize) {
  std::string rom = write("Game.sfc", std::vector<uint8_t>(0x8000, 0));
  s_chosen_rom = rom.c_str();
  std::string save = path("save.srm");
  for (bool chosen : {true, false})
    for (bool known : {true, false})
      for (size_t existing : {size_t{0}, size_t{8192}, size_t{32768}})
        for (size_t incoming : {size_t{8192}, size_t{32768}, size_t{100}}) {
          if (chosen && !known) continue;  // with the ROM chosen its size is known
          SCOPED_TRACE(std::string(chosen ? "ROM chosen" : "no ROM") + (known ? "" : ", size unknown") +
                       ", save of " + std::to_string(existing) + ", import of " + std::to_string(incoming));
          fs::remove(save);
          for (const fs::directory_entry& e : fs::directory_iterator(tmp_.path()))
            if (e.path().filename().string().rfind("save.srm.bak", 0) == 0) fs::remove(e.path());
          if (existing) tmp_.write("save.srm", std::vector<uint8_t>(existing, 7));
          LauncherGameDesc d = lt::snes_desc();
          d.save_path = save.c_str();
          d.save_size_for_rom = known ? size_of_the_game : size_only_with_a_rom;
          auto m = make_model(&d, nullptr, chosen ? rom.c_str() : nullptr);
          ASSERT_EQ(m->rom_chosen, chosen);
          std::string in = write("in.srm", std::vector<uint8_t>(incoming, 1));
          bool want = !known || incoming == 8192;
          EXPECT_EQ(launcher_model_import_sram(m.get(), in.c_str()), want) << m->status_text;
          if (want)
            EXPECT_EQ(testkit::read_bytes(save), std::vector<uint8_t>(incoming, 1));
          else if (existing)
            EXPECT_EQ(testkit::read_bytes(save), std::vector<uint8_t>(existing, 7));
          else
            EXPECT_FALSE(fs::exists(save));
        }
}

TEST_F(Rom, FailedBackupStopsClearAndImport) {
  LauncherGameDesc d = lt::snes_desc();
  std::string save = path("save.srm");
  d.save_path = save.c_str();
  tmp_.write("save.srm", std::vector<uint8_t>(32, 9));
  // Every backup name is taken (folders among them): no backup can be made
  // without replacing one.
  fs::create_directories(tmp_ / "save.srm.bak");
  for (int n = 2; n <= kSaveBackupsKept; ++n) tmp_.write("save.srm.bak." + std::to_string(n), std::vector<uint8_t>(1, 0));
  auto m = make_model(&d);
  EXPECT_FALSE(launcher_model_clear_sram(m.get()));
  EXPECT_TRUE(fs::exists(save));
  EXPECT_STREQ(m->status_text,
               "The save was kept: its 99 backups (save.srm.bak ...) are all in place; move some away first.");
  std::string incoming = write("in.srm", std::vector<uint8_t>(32, 1));
  EXPECT_FALSE(launcher_model_import_sram(m.get(), incoming.c_str()));
  EXPECT_EQ(testkit::read_bytes(save), std::vector<uint8_t>(32, 9));
}

// A save that exists but cannot be read cannot be backed up: the import is
// refused and the save stays as it is.
TEST_F(Rom, UnreadableSaveIsNotReplacedByAnImport) {
  LauncherGameDesc d = lt::snes_desc();
  std::string save = path("save.srm");
  d.save_path = save.c_str();
  auto m = make_model(&d);
  std::string incoming = write("in.srm", std::vector<uint8_t>(32, 1));
  testkit::make_special(save, testkit::Special::kSymlinkLoop);
  EXPECT_FALSE(launcher_model_import_sram(m.get(), incoming.c_str()));
  EXPECT_TRUE(testkit::special_kept(save, testkit::Special::kSymlinkLoop));
}

TEST_F(Rom, CopyReportsFailureAndLeavesNoPartialFile) {
  std::string src = write("src.bin", pattern(20000));
  EXPECT_TRUE(lm_copy_file(src.c_str(), path("dst.bin").c_str()));
  EXPECT_EQ(testkit::read_bytes(path("dst.bin")), pattern(20000));
  // Each failure names its step and the system's reason.
  struct {
    std::string from, to, says;
  } fails[] = {{src, path("no/such/dir/dst.bin"), "failed: cannot create a temporary file (No such file or directory)"},
               {path("missing"), path("dst2.bin"), "failed: cannot read " + path("missing") + " (no such file)"}};
  for (const auto& f : fails) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(lm_copy_file(f.from.c_str(), f.to.c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(f.says), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(path("dst2.bin")));
  for (auto& e : fs::directory_iterator(tmp_.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// The ROM intake, the remembered-ROM file and the launcher's file reader
// refuse special files at once and huge files before reading them.
TEST_F(Rom, IntakeRefusesSpecialAndHugeFiles) {
  d_ = lt::snes_desc();  // no digests: only the file checks can block PLAY
  const std::string p = path("pick.sfc");
  for (const auto& c : testkit::special_cases()) {
    if (c.kind == testkit::Special::kEmpty) continue;  // an empty file is a size, not a refusal
    SCOPED_TRACE(c.name);
    testkit::make_special(p, c.kind);
    auto m = make_model(&d_);
    launcher_model_set_rom(m.get(), p.c_str());
    EXPECT_STREQ(m->rom_size_text, "--");
    EXPECT_FALSE(launcher_model_can_launch(m.get()));
    EXPECT_NE(std::string(m->status_text).find(c.kind == testkit::Special::kSymlinkLoop ? "cannot open"
                                                                                         : "not a regular file"),
              std::string::npos)
        << m->status_text;
    uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_FALSE(lm_read_whole_file(p.c_str(), &data, &size));
    tmp_.write("rom.cfg", p + "\n");
    char found[1024] = "";
    EXPECT_TRUE(lm_try_cached_rom_name("rom.cfg", found) || c.kind == testkit::Special::kSymlinkLoop);
    testkit::make_special(path("rom.cfg"), c.kind);
    EXPECT_FALSE(lm_try_cached_rom_name("rom.cfg", found));
    fs::remove(path("rom.cfg"));
  }
  // Ten gigabytes (sparse): the size is shown, nothing is read or hashed.
  testkit::make_special(p, testkit::Special::kEmpty);
  fs::resize_file(p, 10ull << 30);
  auto m = make_model(&d_);
  launcher_model_set_rom(m.get(), p.c_str());
  EXPECT_FALSE(launcher_model_can_launch(m.get()));
  EXPECT_NE(std::string(m->status_text).find("larger than 64 MB"), std::string::npos) << m->status_text;
  uint8_t* data = nullptr;
  size_t size = 0;
  EXPECT_FALSE(lm_read_whole_file(p.c_str(), &data, &size));
  // A remembered-ROM file over 4 KiB is not read for its first line.
  std::string good = write("good.sfc", pattern(16));
  std::string cfg = good + "\n";
  cfg.resize(5000, '#');
  tmp_.write("rom.cfg", cfg);
  char found[1024] = "";
  EXPECT_FALSE(lm_try_cached_rom_name("rom.cfg", found));
}

// Writers use a new, exclusively created temporary: a file or link planted
// under a predictable name is never written through.
TEST_F(Rom, WritersNeverFollowAPlantedTemporary) {
  std::string victim = write("victim.txt", pattern(8));
  fs::create_symlink(victim, path("out.ini.tmp" + std::to_string(getpid())));
  ASSERT_TRUE(lm_write_file_atomic(path("out.ini").c_str(), "new\n", 4));
  std::string src = write("src.bin", pattern(100));
  ASSERT_TRUE(lm_copy_file(src.c_str(), path("out.ini").c_str()));
  EXPECT_EQ(testkit::read_bytes(victim), pattern(8));
  EXPECT_EQ(testkit::read_bytes(path("out.ini")), pattern(100));
  int temps = 0;
  for (auto& e : fs::directory_iterator(tmp_.path())) temps += e.path().filename().string().find("out.ini.tmp") == 0;
  EXPECT_EQ(temps, 1);  // only the planted link
}

// ---- mods visibility ----

struct FakeMods {
  struct F {
    const char* package;
    int enabled, hidden;
  };
  std::vector<F> features;
  static int count(void* u) { return static_cast<int>(static_cast<FakeMods*>(u)->features.size()); }
  static int get(void* u, int i, RecompLauncherCModFeature* out) {
    const F& f = static_cast<FakeMods*>(u)->features[static_cast<size_t>(i)];
    std::strcpy(out->package_id, f.package);
    out->enabled = f.enabled;
    out->hidden = f.hidden;
    return 1;
  }
};

TEST(Mods, HiddenFeaturesAndPackages) {
  FakeMods fm{{{"alpha", 1, 1}, {"alpha", 0, 1}, {"beta", 0, 0}, {"gamma", 1, 1}, {"gamma", 1, 0}}};
  RecompLauncherCModCallbacks mods{};
  mods.user_data = &fm;
  mods.feature_count = FakeMods::count;
  mods.get_feature = FakeMods::get;
  EXPECT_EQ(launcher_mod_listed_feature_count(&mods), 4);  // hidden ones listed when enabled
  EXPECT_TRUE(launcher_mod_package_listed(&mods, "alpha"));
  mods.conceal_hidden_features = 1;
  EXPECT_EQ(launcher_mod_listed_feature_count(&mods), 2);
  EXPECT_FALSE(launcher_mod_package_listed(&mods, "alpha"));
  EXPECT_TRUE(launcher_mod_package_listed(&mods, "gamma"));
  EXPECT_TRUE(launcher_mod_package_listed(&mods, "delta"));
  EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
  EXPECT_FALSE(launcher_mod_feature_listed(&mods, nullptr));
}

// ---- digests and memory card ----

TEST(Digests, StandardVectors) {
  uint8_t d1[20], d2[32];
  char hex[41];
  lantrel_sha1_compute("abc", 3, d1);
  lantrel_sha1_hex(d1, hex);
  EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
  lantrel_sha1_compute("", 0, d1);
  lantrel_sha1_hex(d1, hex);
  EXPECT_STREQ(hex, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  lantrel_sha256_compute("abc", 3, d2);
  EXPECT_EQ(d2[0], 0xba);
  EXPECT_EQ(d2[31], 0xad);
  EXPECT_EQ(lantrel_crc32_compute("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(lantrel_crc32_compute("", 0), 0u);
}

TEST(Digests, MemoryCardImage) {
  testkit::TempDir t;
  std::string p = (t / "card.mcd").string();
  ASSERT_EQ(lantrel_memcard_format_file(p.c_str()), 0);
  std::vector<uint8_t> img = testkit::read_bytes(p);
  ASSERT_EQ(img.size(), 131072u);
  EXPECT_EQ(img[0], 'M');
  EXPECT_EQ(img[0x7F], 0x0E);
  EXPECT_EQ(img[0x1FFF], 0x0E);
  EXPECT_EQ(img[0x80], 0xA0);
  EXPECT_EQ(img[0x88], 0xFF);
  EXPECT_EQ(img[0xFF], 0xA0);
  EXPECT_EQ(img[0x800], 0xFF);
  EXPECT_EQ(img[0x87F], 0x00);
  EXPECT_EQ(img[0x1200], 0x00);
  EXPECT_EQ(img[0x2000], 0xFF);
  EXPECT_EQ(lantrel_memcard_format_file(""), -1);
  EXPECT_EQ(lantrel_memcard_format_file((t / "no/dir/c.mcd").string().c_str()), -1);
}

}  // namespace

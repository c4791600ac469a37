// The check against a ROM image without the game: the image of our own
// transcription of every bank (game/check/our_image.h) checks equal, every
// body at each of its widths with its bytes equal (the bodies the game
// never enters at their widths: never entered); one changed byte in a
// body's code, whatever path its plan compares it by, lists that body with
// its verdict, and the list it writes, given to the program through
// HALVEX_LLE_INTERP_TARGET_FILE, names it and has the interpreter run it
// where another body calls it directly. The built `romrun --check-bodies`
// exits 0 on our image and 1 on a planted one, and refuses a missing file
// and an image that is not the game with status 2; `romrun
// --write-our-image` writes our image with its digests.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/env.h"
#include "base/sha256.h"
#include "game/bank00.h"
#include "game/game_banks.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/dma.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "game/check/bank_plans.h"
#include "game/check/body_check.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "game/check/our_image.h"
#include "game/check/superfx_fixture.h"
#include "tests/game/code_bytes.h"
#include "tests/kit/temp_dir.h"

namespace {

using namespace b00test;

const BodyInfo* bank00_body(const char* name) {
  size_t n = 0;
  const BodyInfo* b = bank00_bodies(&n);
  for (size_t i = 0; i < n; i++)
    if (std::string(b[i].name) == name) return &b[i];
  return nullptr;
}

size_t rom_offset(const BodyInfo& b, uint16_t addr) { return lorom_offset(b, addr); }

// Our transcription of every bank as one 2 MiB LoROM image.
const std::vector<uint8_t>& our_banks() {
  std::string missing;
  const std::vector<uint8_t>& image = our_image(&missing);
  EXPECT_FALSE(image.empty()) << missing;
  return image;
}

// Where the immediate of dma_init_gen_purpose's LDA #$3480 (the DMA mode
// and B-bus address of channel 0) lies in the image.
size_t dma_mode_byte(const std::vector<uint8_t>& img) {
  for (size_t off = 0x82AB - 0x8000; off + 3 < 0x8400 - 0x8000; off++)
    if (img[off] == 0xA9 && img[off + 1] == 0x80 && img[off + 2] == 0x34) return off + 1;
  return 0;
}

void use_target_file(const char* path) {
  if (path)
    setenv("HALVEX_LLE_INTERP_TARGET_FILE", path, 1);
  else
    unsetenv("HALVEX_LLE_INTERP_TARGET_FILE");
  halvex_env_reset_cache_for_tests();
  interp_bridge_set_interp_targets(nullptr, 0);  // read at the next look-up
}

const BodyInfo* find_body(const char* name) {
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    for (size_t i = 0; i < n; i++)
      if (std::string(b[i].name) == name) return &b[i];
  }
  return nullptr;
}

// Where the bank byte of CODE_12ABE1's STA $7F8000,X (its one store of the
// tile word) lies in the image.
size_t tile_store_bank_byte(const BodyInfo& b) {
  std::vector<uint16_t> addrs;
  for (uint16_t s = 0; s < b.code_count; s++)
    for (uint16_t a = 0; a < b.code[s].length; a++) addrs.push_back(uint16_t(b.code[s].addr + a));
  for (size_t k = 0; k + 3 < addrs.size(); k++)
    if (b.bytes[k] == 0x9F && b.bytes[k + 1] == 0x00 && b.bytes[k + 2] == 0x80 && b.bytes[k + 3] == 0x7F)
      return rom_offset(b, addrs[k + 3]);
  return 0;
}

// The image with the tile word of CODE_12ABE1 (bank 12) stored to
// $7E:8000+X instead of $7F:8000+X.
std::vector<uint8_t> bank12_planted(const BodyInfo& planted_body) {
  std::vector<uint8_t> planted = our_banks();
  const size_t at = tile_store_bank_byte(planted_body);
  EXPECT_NE(at, 0u);
  if (at) planted[at] = 0x7E;
  return planted;
}

struct RunResult {
  int status = -1;
  std::string out;
};
// The built romrun with `args`: its standard output, and its standard error
// with it or, when `err` names a file, there (the console's own messages of
// every image it loads).
RunResult romrun(const std::string& env, const std::string& args, const std::string& err = "") {
  const std::string cmd =
      env + " " + std::string(HALVEX_BIN_DIR) + "/romrun " + args + (err.empty() ? " 2>&1" : " 2>" + err);
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The verdict of a body whose code is the image's: equal, or never entered
// for a body the game never enters at its widths.
BodyVerdict clean_verdict(const BodyInfo& b) { return b.never_entered ? BodyVerdict::kNeverEntered : BodyVerdict::kEqual; }

// Every bank of our image checks equal (a body the game never enters at its
// widths: never entered), each a case of its own (by its index in the
// registry), and the list written of it names none of it.
class BodyCheckBank : public ::testing::TestWithParam<size_t> {};

TEST_P(BodyCheckBank, OurImageIsEqual) {
  const std::vector<uint8_t>& ours = our_banks();
  ASSERT_EQ(ours.size(), 0x200000u);
  const GameBank& bank = kGameBanks[GetParam()];
  size_t n_bodies = 0;
  bank.bodies(&n_bodies);
  const std::vector<BodyResult> clean = check_bodies(ours, nullptr, bank.bank);
  ASSERT_EQ(clean.size(), n_bodies);
  for (const BodyResult& r : clean) {
    EXPECT_TRUE(r.bytes_equal) << r.body->name;
    EXPECT_EQ(r.verdict, clean_verdict(*r.body)) << r.body->name << ": " << r.first;
  }
  testkit::TempDir dir;
  const std::string list = (dir / "bodies.txt").string();
  ASSERT_TRUE(write_interp_list(list, clean));
  use_target_file(list.c_str());
  for (const BodyResult& r : clean) EXPECT_EQ(rtl_aot_node_denied(r.body->pc), 0) << r.body->name;
  use_target_file(nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryBank, BodyCheckBank, ::testing::Range(size_t(0), kGameBankCount),
                         [](const ::testing::TestParamInfo<size_t>& p) { return std::string(kGameBanks[p.param].stem); });

TEST(BodyCheck, APlantedDifferenceIsListedAlone) {
  // The tile word goes to $7E:8000+X instead of $7F:8000+X. Checked again:
  // the planted body's bank whole, and the first body of every other bank
  // (all of them would take as long again).
  const BodyInfo* planted_body = find_body("CODE_12ABE1_M1X1");
  ASSERT_NE(planted_body, nullptr);
  const std::vector<uint8_t> planted = bank12_planted(*planted_body);
  std::set<uint8_t> first_taken;
  const std::vector<BodyResult> found = check_bodies(planted, nullptr, -1, [&](const BodyInfo& b) {
    const uint8_t bank = uint8_t(b.pc >> 16);
    if (bank == 0x12) return true;
    if (first_taken.count(bank)) return false;
    first_taken.insert(bank);
    return true;
  });
  size_t n_bank12 = 0;
  for (size_t k = 0; k < kGameBankCount; k++)
    if (kGameBanks[k].bank == 0x12) kGameBanks[k].bodies(&n_bank12);
  size_t n_banks = 0;
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    kGameBanks[k].bodies(&n);
    n_banks += n > 0;
  }
  EXPECT_EQ(found.size(), n_bank12 + n_banks - 1);
  std::vector<std::string> listed;
  for (const BodyResult& r : found) {
    if (r.verdict != clean_verdict(*r.body)) listed.push_back(r.body->name);
    if (r.body == planted_body) {
      EXPECT_EQ(r.verdict, BodyVerdict::kBehaviour);
    }
    EXPECT_EQ(r.bytes_equal, r.body != planted_body) << r.body->name;
  }
  EXPECT_EQ(listed, std::vector<std::string>{"CODE_12ABE1_M1X1"});

  // The program reads the written list as naming that entry alone.
  testkit::TempDir dir;
  const std::string list = (dir / "bodies.txt").string();
  ASSERT_TRUE(write_interp_list(list, found));
  use_target_file(list.c_str());
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    for (size_t i = 0; i < n; i++) EXPECT_EQ(rtl_aot_node_denied(b[i].pc) != 0, &b[i] == planted_body) << b[i].name;
  }
  use_target_file(nullptr);
}

TEST(BodyCheck, OurImageIsEqualAndAPlantedDifferenceIsListedAndInterpreted) {
  const std::vector<uint8_t>& ours = our_banks();
  size_t n_bodies = 0;
  bank00_bodies(&n_bodies);
  const std::vector<BodyResult> clean = check_bodies(ours, nullptr, 0x00);
  ASSERT_EQ(clean.size(), n_bodies);
  for (const BodyResult& r : clean) {
    EXPECT_EQ(r.verdict, BodyVerdict::kEqual) << r.body->name << ": " << r.first;
    EXPECT_TRUE(r.bytes_equal) << r.body->name;
  }

  std::vector<uint8_t> planted = ours;
  const size_t at = dma_mode_byte(planted);
  ASSERT_NE(at, 0u);
  planted[at] = 0x81;  // channel 0 writes two registers per unit
  const std::vector<BodyResult> found = check_bodies(planted, nullptr, 0x00);
  std::vector<std::string> listed;
  for (const BodyResult& r : found) {
    if (r.verdict != BodyVerdict::kEqual) listed.push_back(r.body->name);
    EXPECT_EQ(r.bytes_equal, r.body->pc != 0x0082AB) << r.body->name;
  }
  EXPECT_EQ(listed, std::vector<std::string>{"dma_init_gen_purpose_M0X1"});

  testkit::TempDir dir;
  const std::string list = (dir / "bodies.txt").string();
  ASSERT_TRUE(write_interp_list(list, found));
  EXPECT_NE(testkit::read_text(list).find("0082AB\n"), std::string::npos);

  // clear_basic_states calls dma_init_gen_purpose directly, five times.
  const BodyInfo* caller = bank00_body("clear_basic_states_M1X1");
  ASSERT_NE(caller, nullptr);
  const auto fx = fixtures().find(caller->label);
  ASSERT_NE(fx, fixtures().end());
  size_t n_rows = 0;
  const DispatchEntry* rows = bank00_rows(&n_rows);
  struct Case {
    const char* file;
    uint8_t mode;  // channel 0's transfer mode after the call: the body's, or the planted code's
  } cases[] = {{nullptr, 0}, {list.c_str(), 1}};
  uint32_t tiers[2] = {};
  for (int k = 0; k < 2; k++) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.file ? "with the list" : "without a list");
    Harness h;
    Harness::PinImage(&planted);
    ASSERT_TRUE(h.Load("", rows, n_rows));
    Harness::PinImage(nullptr);
    use_target_file(c.file);  // in place of the harness's own list
    const uint32_t before = interp_tier_hit_count();
    const Outcome o = h.RunNative(caller->body, start_for(*caller, fx->second, 0));
    tiers[k] = interp_tier_hit_count() - before;
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(g_snes->dma->channel[0].mode, c.mode);
    h.Unload();
  }
  EXPECT_EQ(tiers[0], 0u);
  EXPECT_EQ(tiers[1], 5u) << "each of the five calls went through the interpreter";
  use_target_file(nullptr);
}

// The entries a written list names.
std::set<uint32_t> listed_entries(const std::string& path) {
  std::set<uint32_t> listed;
  const std::string text = testkit::read_text(path);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line[0] != '#') listed.insert(uint32_t(std::stoul(line, nullptr, 16)));
  }
  return listed;
}

// The digests an image is verified against in place of the game's.
std::string digests_of(const std::vector<uint8_t>& image) {
  uint8_t sha[32];
  sha256_compute(image.data(), image.size(), sha);
  char sha_hex[65], crc_hex[16];
  sha256_hex(sha, sha_hex);
  std::snprintf(crc_hex, sizeof crc_hex, "%08X", crc32_compute(image.data(), image.size()));
  return std::string("HALVEX_TEST_EXPECT_SHA256=") + sha_hex + " HALVEX_TEST_EXPECT_CRC32=" + crc_hex;
}

// Our image with CODE_12ABE1's tile store planted (bank12_planted), written
// into `dir`: the body (null when missing), the file and the digests to
// verify it by.
struct PlantedFile {
  const BodyInfo* body = nullptr;
  std::string rom, digests;
};
PlantedFile planted_file(testkit::TempDir& dir) {
  PlantedFile p;
  p.body = find_body("CODE_12ABE1_M1X1");
  if (!p.body) return p;
  const std::vector<uint8_t> image = bank12_planted(*p.body);
  p.rom = dir.write("planted.sfc", image).string();
  p.digests = digests_of(image);
  return p;
}

// The number of bodies of every bank, as the check's total line gives it.
std::string all_bodies() {
  size_t n_bodies = 0;
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    kGameBanks[k].bodies(&n);
    n_bodies += n;
  }
  return std::to_string(n_bodies);
}

// The bodies declared never entered by the game at their widths.
std::vector<const BodyInfo*> never_entered_bodies() {
  std::vector<const BodyInfo*> v;
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    for (size_t i = 0; i < n; i++)
      if (b[i].never_entered) v.push_back(&b[i]);
  }
  return v;
}

// The check's total line for an image that holds our transcription's code
// at every body: every body equal but those the game never enters at their
// widths, every body's bytes equal.
void expect_clean_total(const std::string& out) {
  const size_t all = size_t(std::stoul(all_bodies())), never = never_entered_bodies().size();
  char want[256];
  std::snprintf(want, sizeof want,
                "all banks: %zu bodies | equal %zu | differ in clocks only 0 | differ in behaviour 0 | not proven 0 | "
                "not compared 0 | bytes differ 0 | never entered %zu | bytes equal %zu\n",
                all, all - never, never, all);
  EXPECT_NE(out.find(want), std::string::npos) << want << " in " << out;
}

// The check as the player runs it: `romrun --write-our-image` writes our
// image and prints the digests to verify it by; romrun checks it, prints a
// line per body, a table per bank and the total, exits 0 and lists nothing.
// A missing file, an image that is not the game and a list path in a
// missing folder end at once with 2.
TEST(BodyCheck, RomrunPassesOurImage) {
  testkit::TempDir dir;
  const std::string ours_path = (dir / "ours.sfc").string();
  const RunResult w = romrun("", "--write-our-image " + ours_path);
  ASSERT_EQ(w.status, 0) << w.out;
  const std::vector<uint8_t> written = testkit::read_bytes(ours_path);
  EXPECT_TRUE(written == our_banks()) << "the image written is the one the tests check";
  const std::string digests = digests_of(written);
  for (const std::string& d : {digests.substr(0, digests.find(' ')), digests.substr(digests.find(' ') + 1)})
    EXPECT_NE(w.out.find(d + "\n"), std::string::npos) << d << " in " << w.out;

  const PlantedFile planted = planted_file(dir);
  ASSERT_NE(planted.body, nullptr);
  const std::string& rom = planted.rom;
  const std::string& planted_digests = planted.digests;
  const std::string list = (dir / "bodies.txt").string();

  struct Refused {
    const char* what;
    std::string env, args, message;
  } refused[] = {
      {"a missing file", planted_digests, "--check-bodies " + (dir / "none.sfc").string(), "cannot read"},
      {"not the game", "", "--check-bodies " + rom + " --write-list " + list, "is not the supported image"},
      {"a list in a missing folder", planted_digests,
       "--check-bodies " + rom + " --write-list " + (dir / "no/b.txt").string(), "cannot write the list"},
      {"our image into a missing folder", "", "--write-our-image " + (dir / "no/ours.sfc").string(),
       "cannot write the image"},
  };
  for (const Refused& c : refused) {
    const RunResult r = romrun(c.env, c.args);
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    EXPECT_FALSE(std::filesystem::exists(list)) << c.what;
  }

  const RunResult r = romrun(digests, "--check-bodies " + ours_path + " --write-list " + list, (dir / "err.txt").string());
  EXPECT_EQ(r.status, 0) << r.out;
  expect_clean_total(r.out);
  EXPECT_TRUE(listed_entries(list).empty());
  EXPECT_NE(r.out.find("every body is shown equal to the ROM's code: " + list + " lists none"), std::string::npos) << r.out;
}

// With a byte of CODE_12ABE1 changed romrun's check exits 1 and lists that
// body alone.
TEST(BodyCheck, RomrunListsAPlantedBody) {
  testkit::TempDir dir;
  const PlantedFile planted = planted_file(dir);
  ASSERT_NE(planted.body, nullptr);
  const std::string& rom = planted.rom;
  const std::string& planted_digests = planted.digests;
  const std::string list = (dir / "bodies.txt").string();
  const std::string all = all_bodies();
  const RunResult r = romrun(planted_digests, "--check-bodies " + rom + " --write-list " + list, (dir / "err.txt").string());
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the 1 body not shown equal to the ROM's code is listed in " + list), std::string::npos) << r.out;
  std::set<std::string> differing;
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    if (n) {
      EXPECT_NE(r.out.find(std::string("\n") + kGameBanks[k].stem + ": " + std::to_string(n) + " bodies | equal "),
                std::string::npos)
          << kGameBanks[k].stem;
    }
    for (size_t i = 0; i < n; i++) {
      const size_t at = r.out.find(std::string(kGameBanks[k].stem) + " " + b[i].name + " ");
      ASSERT_NE(at, std::string::npos) << b[i].name;
      const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
      if (line.find(b[i].never_entered ? " never entered by the game at its widths;" : " equal;") == std::string::npos)
        differing.insert(b[i].name);
      EXPECT_NE(line.find(&b[i] == planted.body ? "differ from the ROM's" : "equal the ROM's"), std::string::npos) << line;
    }
  }
  EXPECT_NE(r.out.find("all banks: " + all + " bodies | "), std::string::npos);
  EXPECT_EQ(differing, std::set<std::string>{planted.body->name});
  EXPECT_EQ(listed_entries(list), std::set<uint32_t>{planted.body->pc});
}

// One changed byte of a body's code, whatever path its plan compares it
// by, lists that body with the verdict the change earns; the image as it
// is leaves each of them native. The kinds: a body run directly (the RTL
// of player_death made a BRK, which only the ROM's code meets), under a
// caller of ours of its bank's plan, from its callers to their wait
// (CompareUntil), under a caller of ours of its fixture, the halt that never
// returns (its branch changed into the free bytes before it: a BRK there
// takes the image's code to the BRK vector, as the console's does),
// a body that walks a list of ROM data the check's image holds at $4C:D61A
// (its store made STA [dp] for STA [dp],Y), a body no comparison enters (a plan that compares nothing) and the bodies
// the game never enters at their widths (told by their bytes alone); and
// one body of each other bank, whose changed byte lists it whatever it does.
TEST(BodyCheck, APlantedByteListsItsBodyWhateverPathComparesIt) {
  const BankPlan none = {"", [] { return std::vector<DispatchEntry>(); }, [](Harness&, const BodyInfo&, Tally&) {}};
  struct Row {
    const char* kind;
    const char* body;
    uint32_t at;  // the changed byte (0: the last byte of the body's first code span)
    uint8_t from, to;
    BodyVerdict clean, planted;  // kEqual for planted: any verdict that lists the body
    const BankPlan* plan = nullptr;
  };
  std::vector<Row> rows = {
      {"direct", "player_death_M0X0", 0x04F707, 0x6B, 0x00, BodyVerdict::kEqual, BodyVerdict::kBehaviour},
      {"outer caller", "CODE_0C9613_M0X1", 0x0C9614, 0x36, 0x38, BodyVerdict::kEqual, BodyVerdict::kBehaviour},
      {"CompareUntil", "CODE_0CE4E9_M1X1", 0x0CE4EA, 0xED, 0xEE, BodyVerdict::kEqual, BodyVerdict::kBehaviour},
      {"fixture outer", "CODE_03A5B7_M0X1", 0x03A5B8, 0x36, 0x38, BodyVerdict::kEqual, BodyVerdict::kBehaviour},
      {"endless", "CODE_109A85_M1X1", 0x109A86, 0xFE, 0xFC, BodyVerdict::kEqual, BodyVerdict::kBehaviour},
      {"a list in ROM", "CODE_109257_M1X1", 0x10927F, 0x97, 0x87, BodyVerdict::kEqual, BodyVerdict::kBehaviour},
      {"never compared", "CODE_12ABE1_M1X1", 0, 0, 0, BodyVerdict::kNotCompared, BodyVerdict::kNotCompared, &none},
      {"never entered", "CODE_0FCCBC_M1X1", 0, 0, 0, BodyVerdict::kNeverEntered, BodyVerdict::kBytesDiffer},
      {"never entered", "CODE_0CFF61_M1X1", 0, 0, 0, BodyVerdict::kNeverEntered, BodyVerdict::kBytesDiffer},
      {"never entered", "CODE_03C640_M1X1", 0, 0, 0, BodyVerdict::kNeverEntered, BodyVerdict::kBytesDiffer},
  };
  std::set<uint8_t> banks = {0x03, 0x04, 0x0C, 0x10, 0x12};
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    if (n && banks.insert(kGameBanks[k].bank).second)
      rows.push_back({"one of its bank", b[0].name, 0, 0, 0, BodyVerdict::kEqual, BodyVerdict::kEqual});
  }
  const std::vector<uint8_t>& ours = our_banks();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + ": " + row.body);
    const BodyInfo* b = find_body(row.body);
    ASSERT_NE(b, nullptr);
    auto only = [b](const BodyInfo& x) { return &x == b; };
    const uint8_t bank = uint8_t(b->pc >> 16);
    const std::vector<BodyResult> clean = check_bodies(ours, nullptr, bank, only, row.plan);
    ASSERT_EQ(clean.size(), 1u);
    EXPECT_EQ(clean[0].verdict, row.clean) << clean[0].first;
    EXPECT_TRUE(clean[0].bytes_equal);

    std::vector<uint8_t> planted = ours;
    size_t at = 0;
    if (row.at) {
      at = lorom_offset(*b, uint16_t(row.at));
      ASSERT_EQ(planted[at], row.from);
      planted[at] = row.to;
    } else {
      at = lorom_offset(*b, uint16_t(b->code[0].addr + b->code[0].length - 1));
      planted[at] ^= 0x01;
    }
    const std::vector<BodyResult> found = check_bodies(planted, nullptr, bank, only, row.plan);
    ASSERT_EQ(found.size(), 1u);
    const BodyResult& r = found[0];
    EXPECT_FALSE(r.bytes_equal);
    EXPECT_TRUE(verdict_listed(r.verdict)) << verdict_text(r.verdict);
    if (row.planted != BodyVerdict::kEqual) {
      EXPECT_EQ(r.verdict, row.planted) << verdict_text(r.verdict) << ": " << r.first;
    }
    testkit::TempDir dir;
    const std::string list = (dir / "bodies.txt").string();
    ASSERT_TRUE(write_interp_list(list, found));
    EXPECT_EQ(listed_entries(list), std::set<uint32_t>{b->pc & 0xFFFFFF});
  }
}

// An NMI handler's JSL $03:B24B at M0X1 with a sprite that is not exempt:
// the exemption test goes on into the defeat routine's own body at
// $03:B25B, as the frame driver has it, with no run of the interpreter in
// between (ID $0028 passes the defeat untouched); and both agree with the
// interpreter.
TEST(BodyCheck, TheExemptionTestEntersTheDefeatBody) {
  const BodyInfo* b = find_body("CODE_03B24B_M0X1");
  ASSERT_NE(b, nullptr);
  size_t n_rows = 0;
  const DispatchEntry* rows = nullptr;
  for (size_t k = 0; k < kGameBankCount; k++)
    if (kGameBanks[k].bank == 0x03) rows = kGameBanks[k].rows(&n_rows);
  ASSERT_NE(rows, nullptr);
  Harness h;
  Harness::PinImage(&our_banks());
  ASSERT_TRUE(h.Load("", rows, n_rows));
  Harness::PinImage(nullptr);
  StartState s;
  s.p = 0x10;
  s.x = 0x08;
  s.dp = 0x0000;
  s.db = 0x03;
  s.interrupt = true;
  put16(s, 0x007360 + 0x08, 0x0028);
  s.mem.push_back({0x000012, {0x08}});
  const uint32_t before = interp_tier_hit_count();
  const Outcome o = h.RunNative(b->body, s);
  EXPECT_EQ(interp_tier_hit_count() - before, 0u) << "the interpreter ran part of the defeat";
  EXPECT_FALSE(o.handover.hit) << std::hex << o.handover.site;
  EXPECT_EQ(o.result, 0);
  EXPECT_TRUE(h.Compare(b->body, b->pc, s, options_for(*b)));
  h.Unload();
}

// The rows of the registry's bank `bank`.
std::vector<DispatchEntry> bank_rows(uint8_t bank) {
  for (size_t k = 0; k < kGameBankCount; k++)
    if (kGameBanks[k].bank == bank) {
      size_t n = 0;
      const DispatchEntry* r = kGameBanks[k].rows(&n);
      return std::vector<DispatchEntry>(r, r + n);
    }
  return {};
}

// A comparison proves a body only from a state at the body's own widths:
// the program picks a body by the widths in force and never runs this one
// at others. CODE_0CFF61_M1X1 (PHY TXY JSL PLY RTL) and the map-point
// hand-off CODE_03C640_M1X1 (its two loads and its store of bytes, with the
// high bytes the words' own) do at M0X1 what they do at M1X1, so that their
// comparisons from M0X1 states agree: neither counts.
TEST(BodyCheck, AComparisonAtOtherWidthsDoesNotCount) {
  const std::vector<uint8_t>& ours = our_banks();
  const BodyInfo* sparkle = find_body("CODE_0CFF61_M1X1");
  const BodyInfo* hand_off = find_body("CODE_03C640_M1X1");
  ASSERT_NE(sparkle, nullptr);
  ASSERT_NE(hand_off, nullptr);
  {
    const std::vector<DispatchEntry> rows = plan0C::rows();
    Harness h;
    Harness::PinImage(&ours);
    ASSERT_TRUE(h.Load("", rows.data(), rows.size()));
    Harness::PinImage(nullptr);
    h.SetBounds(1000, 200000);
    struct Case {
      uint8_t widths;  // of the state
      long counted;
    } cases[] = {{1, 0}, {3, 1}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.widths == 1 ? "M0X1 state" : "M1X1 state");
      h.UnderCheck(sparkle);
      const StartState s = plan0C::state_for(sparkle->pc, c.widths, 0);
      const CheckResult r = plan0C::compare(h, *sparkle, s);
      if (c.widths == 1) {
        EXPECT_TRUE(r) << r.message();
      }
      EXPECT_EQ(Harness::NativeComparisons(), c.counted);
      h.UnderCheck(nullptr);
    }
    h.Unload();
  }
  // The map-point hand-off from its fixture's states at M0X1: equal, and
  // not counted.
  const auto fx = fixtures().find(hand_off->label);
  ASSERT_NE(fx, fixtures().end());
  {
    const std::vector<DispatchEntry> rows = bank_rows(0x03);
    Harness h;
    Harness::PinImage(&ours);
    ASSERT_TRUE(h.Load("", rows.data(), rows.size()));
    Harness::PinImage(nullptr);
    h.UnderCheck(hand_off);
    for (unsigned seed = 0; seed < 3; seed++) {
      StartState s = start_for(*hand_off, fx->second, seed);
      s.p &= uint8_t(~0x20);
      const uint8_t hi = uint8_t(s.a >> 8), sign = hi & 0x80;
      s.mem = {{0x007900u + s.x, {uint8_t(sign | 0x35), hi}},
               {0x007902u + s.x, {uint8_t(sign | 0x57), hi}},
               {0x007965, {hi}}};
      Options opt = options_for(*hand_off);
      opt.clocks = false;  // 16-bit loads cost more
      const CheckResult r = h.Compare(hand_off->body, hand_off->pc, s, opt);
      EXPECT_TRUE(r) << "seed " << seed << ": " << r.message();
    }
    EXPECT_EQ(Harness::NativeComparisons(), 0);
    h.UnderCheck(nullptr);
    h.Unload();
  }
}

// The bodies declared never entered by the game at their widths are the
// three whose routine's code cannot run at them: our transcription, run in
// the interpreter from any state at the body's widths, meets a BRK or COP
// (the high byte of a 16-bit immediate read as an opcode) in the code it
// goes on into, the same one from every state.
TEST(BodyCheck, TheBodiesNeverEnteredCannotRunAtTheirWidths) {
  const std::vector<uint8_t>& ours = our_banks();
  std::set<std::string> names;
  for (const BodyInfo* b : never_entered_bodies()) names.insert(b->name);
  EXPECT_EQ(names, (std::set<std::string>{"CODE_03C640_M1X1", "CODE_0CFF61_M1X1", "CODE_0FCCBC_M1X1"}));
  for (const BodyInfo* b : never_entered_bodies()) {
    SCOPED_TRACE(b->name);
    const uint8_t bank = uint8_t(b->pc >> 16);
    const std::vector<DispatchEntry> rows = bank_rows(bank);
    Harness h;
    Harness::PinImage(&ours);
    ASSERT_TRUE(h.Load("", rows.data(), rows.size()));
    Harness::PinImage(nullptr);
    h.SetBounds(1000, 20000);
    std::mt19937 rng(b->pc);
    std::set<uint32_t> met;
    for (int seed = 0; seed < 8; seed++) {
      StartState s;
      s.p = uint8_t((b->widths << 4) | (rng() & 0xCF));
      s.a = uint16_t(rng());
      s.x = uint16_t(b->widths & 1 ? rng() & 0xFF : rng());
      s.y = uint16_t(b->widths & 1 ? rng() & 0xFF : rng());
      s.db = bank;
      s.kind = bank == 0x0F ? 2 : 3;  // CODE_0FCCBC ends with RTS, the others with RTL
      s.caller = (uint32_t(bank) << 16) | 0xF000;
      s.mem.push_back({0x000000, drawn_bytes(rng, 0x100)});
      s.mem.push_back({0x006000, drawn_bytes(rng, 0x1C00)});
      s.mem.push_back({0x007000, drawn_bytes(rng, 0x1000)});
      const Outcome o = h.RunInterp(b->pc & 0xFFFFFF, s);  // every call in its own steps
      EXPECT_TRUE(o.soft_interrupt) << "seed " << seed;
      if (o.soft_interrupt) met.insert(o.soft_interrupt_at);
    }
    EXPECT_EQ(met.size(), 1u);
    h.Unload();
  }
}

// A player's ROM holds other bytes where our image has free space, among
// them where the check's callers of ours lie: the check lays ours there, so
// that an image with $FF or random bytes in every byte of those places that
// no body holds gets the verdicts our image gets. The bodies those callers
// enter, in-process on the random image; every body, by the built romrun, on
// the $FF one: all equal, bytes equal, exit 0.
TEST(BodyCheck, OtherBytesWhereOurCallersLieGiveTheSameVerdicts) {
  const std::vector<uint8_t>& ours = our_banks();
  auto stand_in = [&](bool random) {
    std::vector<uint8_t> img = ours;
    std::mt19937 rng(85);
    for (const CallerRegion& r : caller_regions())
      for (uint32_t a = r.begin; a < r.end; a++)
        if (!in_body_code(a)) img[rom_image_offset(a)] = random ? uint8_t(rng()) : 0xFF;
    return img;
  };
  const std::set<uint32_t> entered = {0x03A5B7, 0x03A6F5, 0x03B3C2, 0x0C9613, 0x0C9926, 0x0C9B02, 0x0C9F76, 0x0CC8D4,
                                      0x0CE4E9, 0x0CE4ED, 0x0D821E, 0x0D8284, 0x0DA69C, 0x0DAC2D, 0x0ECCF9};
  const std::vector<uint8_t> random = stand_in(true);
  ASSERT_NE(random, ours);
  std::set<uint32_t> seen;
  for (uint8_t bank : {0x03, 0x0C, 0x0D, 0x0E}) {
    const std::vector<BodyResult> found =
        check_bodies(random, nullptr, bank, [&](const BodyInfo& b) { return entered.count(b.pc) != 0; });
    for (const BodyResult& r : found) {
      seen.insert(r.body->pc);
      EXPECT_EQ(r.verdict, BodyVerdict::kEqual) << r.body->name << ": " << r.first;
      EXPECT_TRUE(r.bytes_equal) << r.body->name;
    }
  }
  EXPECT_EQ(seen, entered);

  testkit::TempDir dir;
  const std::vector<uint8_t> ff = stand_in(false);
  const std::string rom = dir.write("ff.sfc", ff).string();
  const RunResult r = romrun(digests_of(ff), "--check-bodies " + rom, (dir / "err.txt").string());
  EXPECT_EQ(r.status, 0) << r.out;
  expect_clean_total(r.out);
}

// "Not proven" needs our transcription, run by the interpreter from the
// same state, to meet the same BRK or COP at the same address as the ROM's
// code: with random bytes in every byte of the image that no body's
// code holds, the two sides meet different ones for these bodies, which
// then differ in behaviour.
TEST(BodyCheck, NotProvenOnlyForTheSameSoftInterrupt) {
  std::vector<uint8_t> img = our_banks();
  const std::vector<bool> code = body_code_bytes(img.size());
  std::mt19937 rng(7);
  for (size_t off = 0; off < img.size(); off++)
    if (!code[off]) img[off] = uint8_t(rng());
  for (const char* name : {"CODE_03B24B_M1X1", "CODE_0CEA92_M0X1"}) {
    const BodyInfo* b = find_body(name);
    ASSERT_NE(b, nullptr) << name;
    const std::vector<BodyResult> found =
        check_bodies(img, nullptr, uint8_t(b->pc >> 16), [b](const BodyInfo& x) { return &x == b; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].bytes_equal) << name;
    EXPECT_EQ(found[0].verdict, BodyVerdict::kBehaviour) << name << ": " << verdict_text(found[0].verdict) << ": " << found[0].first;
  }
}

}  // namespace

namespace {

// What a stand-in image changes of our image: bytes outside every body's
// code spans, which a player's ROM holds as the game has them and our image
// as our transcription's units have them (free space, tables, fixture data,
// stand-ins for routines without a body). The cartridge header and the
// vectors ($FFB0-$FFFF of bank 0) stay: the program verifies the image, so
// a player's ROM that reaches the check holds the game's own.
enum StandIn : unsigned {
  kPadding = 1,     // runs of one byte, $00 or $FF, 8 or more long
  kCallers = 2,     // the places of the check's callers of ours
  kOtherBytes = 4,  // every other byte outside the spans
  kAllOutside = kPadding | kCallers | kOtherBytes,
};

const char* stand_in_name(unsigned kinds) {
  switch (kinds) {
    case kPadding:
      return "padding";
    case kPadding | kCallers:
      return "padding and callers";
    case kOtherBytes:
      return "other non-span bytes";
    case kAllOutside:
      return "everything outside the spans";
  }
  return "?";
}

// Our image with the bytes of `kinds` random (seeded by `seed`).
std::vector<uint8_t> stand_in_image(unsigned kinds, unsigned seed) {
  std::vector<uint8_t> img = our_banks();
  const std::vector<bool> code = body_code_bytes(img.size());
  std::vector<uint8_t> kind(img.size());
  for (size_t off = 0; off < img.size(); off++) kind[off] = code[off] ? uint8_t(0) : uint8_t(kOtherBytes);
  for (size_t off = 0x7FB0; off < 0x8000; off++) kind[off] = 0;
  for (size_t off = 0; off < img.size();) {
    size_t end = off;
    while (end < img.size() && img[end] == img[off] && kind[end] == kOtherBytes) end++;
    if ((img[off] == 0x00 || img[off] == 0xFF) && end - off >= 8)
      for (size_t i = off; i < end; i++) kind[i] = kPadding;
    off = end > off ? end : off + 1;
  }
  for (const CallerRegion& r : caller_regions())
    for (uint32_t a = r.begin; a < r.end; a++) {
      const size_t off = rom_image_offset(a);
      if (kind[off]) kind[off] = kCallers;
    }
  std::mt19937 rng(seed);
  for (size_t off = 0; off < img.size(); off++)
    if (kind[off] & kinds) img[off] = uint8_t(rng());
  return img;
}

// The bodies the check lists on `img` with their own bytes equal.
std::vector<std::string> listed_with_bytes_equal(const std::vector<BodyResult>& found) {
  std::vector<std::string> out;
  for (const BodyResult& r : found)
    if (verdict_listed(r.verdict) && r.bytes_equal) out.push_back(std::string(r.body->name) + " (" + verdict_text(r.verdict) + ": " + r.first + ")");
  return out;
}

// The sample's bodies (by name, or every width of a routine by its label)
// checked on one stand-in image: none whose bytes are equal is listed.
// Gives how many were compared.
size_t expect_none_listed(unsigned kinds, unsigned seed, const std::set<std::string>& sample) {
  const std::vector<uint8_t> img = stand_in_image(kinds, seed);
  const std::vector<BodyResult> found = check_bodies(
      img, nullptr, -1, [&](const BodyInfo& b) { return sample.count(b.name) != 0 || sample.count(b.label) != 0; });
  EXPECT_EQ(listed_with_bytes_equal(found), std::vector<std::string>{}) << stand_in_name(kinds) << " seed " << seed;
  return found.size();
}

}  // namespace

// A sample of that table in the suite: the bodies whose verdicts hung on
// bytes outside their spans (a callee's code, a table or list they read, a
// Super FX program they start, the code a pointer or an index past a table
// leads to) keep theirs on the images with random padding and callers'
// places, two seeds each.
TEST(BodyCheck, StandInImagesListNoSampledBodyWithItsBytesEqual) {
  const std::set<std::string> sample = {
      "execute_ptr",     "set_level_music",  "upload_music_data", "main_frog_pirate", "CODE_108B61",
      "CODE_109257",     "CODE_0DF058",      "CODE_0EC914",       "update_grumak_distant_spr",
      "CODE_03A1BE",     "CODE_03B133",      "CODE_0E8CEA",       "bank_10_E855"};
  for (unsigned kinds : {unsigned(kPadding), unsigned(kPadding | kCallers)})
    for (unsigned seed : {1u, 2u}) {
      EXPECT_GE(expect_none_listed(kinds, seed, sample), sample.size());
    }
}

// The same on the image with every byte outside the spans random, for
// bodies whose verdicts hung on the harness's rules there: the bodies of
// plans that compared without the body's code and hand-over sites (banks
// 04, 10, 12), a callee body's own hand-over met first (CODE_1285EC), the
// PPU's port latches left by the run before (CODE_10C4CB), and a callee
// that leaves the Super FX holding the ROM where the body's code lies
// (CODE_0F9BAB: that state is not compared; its other states are); callees
// that run away, stopped by the bridge's step cap on both sides well within
// the bound (CODE_03B24B, CODE_0C9926, CODE_17BF7C); and bodies under our
// callers, whose callees the reference ran in its own steps (CODE_0DA69C,
// CODE_0ECCF9, CODE_0C9F76, CODE_03B3C2).
TEST(BodyCheck, AllRandomImageListsNoSampledBodyWithItsBytesEqual) {
  const std::set<std::string> sample = {"CODE_048BDB_M1X1", "bank_04_E10B_M0X0", "CODE_108B61_M1X1",
                                        "CODE_12BD8E_M1X1", "CODE_1285EC_M1X1",  "CODE_10C4CB_M1X1",
                                        "CODE_0F9BAB_M1X1", "CODE_03B24B_M1X1",  "CODE_0C9926_M0X1",
                                        "CODE_17BF7C_M1X1", "CODE_0DA69C_M0X1",  "CODE_0ECCF9_M0X1",
                                        "CODE_0C9F76_M0X1", "CODE_03B3C2_M0X1"};
  EXPECT_EQ(expect_none_listed(kAllOutside, 1, sample), sample.size());
}

// The bodies whose two runs parted on stand-in images, though both ran the
// same code, keep their verdicts on the seeds that showed it: a callee the
// interpreter ran (through a table or directly) that left other widths or
// was stopped in another bank, and a run that found the PPU's ports as the
// run before left them.
TEST(BodyCheck, StandInImagesListNoBodyWhoseRunsPartedWithItsBytesEqual) {
  const std::set<std::string> sample = {"CODE_178919", "CODE_17AD93", "CODE_0CEAA5", "CODE_11A4F4"};
  const std::pair<unsigned, unsigned> images[] = {
      {kPadding, 1}, {kPadding, 3}, {kPadding | kCallers, 2}, {kPadding | kCallers, 3}, {kAllOutside, 2}};
  for (const auto& [kinds, seed] : images) {
    EXPECT_EQ(expect_none_listed(kinds, seed, sample), sample.size());
  }
}

// The bodies whose runs parted after a callee ran away on the images that
// showed it keep their verdicts: a body going on after its callee's return
// was handed to the tier (bank 0F's states, CODE_0E8C9A), a return from a
// stack moved far off (CODE_0ECCF9), a rewritten return under our caller
// or in the world map (CODE_0DAC2D, CODE_17E6C5), a callee stopped at its
// cap in other widths (bank_0F_B4A5 on everything outside the spans) and
// in emulation mode (main_frog_pirate).
TEST(BodyCheck, StandInImagesListNoBodyWhoseCalleeRanAwayWithItsBytesEqual) {
  struct Case {
    unsigned kinds, seed;
    std::set<std::string> sample;
  };
  const Case cases[] = {
      {kOtherBytes, 2, {"bank_0F_B4A5_M1X1", "bank_0F_B53C_M1X1", "CODE_0ECCF9_M0X1"}},
      {kAllOutside, 1,
       {"bank_0F_B4A5_M1X1", "bank_0F_B53C_M1X1", "CODE_0E8C9A_M0X1", "CODE_0DAC2D_M0X1", "CODE_17E6C5_M1X1"}},
      {kAllOutside, 3, {"main_frog_pirate_M0X1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expect_none_listed(c.kinds, c.seed, c.sample), c.sample.size());
  }
}

// Bodies whose runs parted on stand-in images at one byte or one step,
// though both ran the same code: list copiers whose loop ran on into the
// counters' latch and the game-pak RAM window past $5FFF (a read made at
// another clock, a word's high byte taken for a register), and the stake
// game's steps, whose table index past the table left another bank or
// other widths behind the interpreter's return.
TEST(BodyCheck, StandInImagesListNoCopyLoopOrStepBodyWithItsBytesEqual) {
  struct Case {
    unsigned kinds, seed;
    std::set<std::string> sample;
  };
  const Case cases[] = {
      {kOtherBytes, 1, {"CODE_11942C", "bank_10_C7B2"}},
      {kOtherBytes, 3, {"CODE_11942C"}},
      {kAllOutside, 2, {"CODE_11942C", "bank_10_C5AF", "bank_10_C7B2"}},
      {kAllOutside, 3, {"CODE_11942C", "CODE_119305"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expect_none_listed(c.kinds, c.seed, c.sample), c.sample.size());
  }
}

// The loaders, whose work their lists and tables set (a music set's
// blocks, palette copy lists, transfer chains, the tile animation's
// routines, the map's slot lists and steps, the egg handlers' table), are
// compared on images whose bytes outside the spans are all random, and so
// is a body under our caller whose callee returns past it (CODE_0C9F76: the
// caller goes on and its own return is resolved as a body's is, on both
// sides).
TEST(BodyCheck, LoadersAndOurCallersAreComparedOnAllRandomImages) {
  struct Case {
    unsigned seed;
    std::set<std::string> sample;
  };
  const Case cases[] = {
      {3,
       {"set_level_music_M1X1", "upload_music_data_M1X1", "load_level_palettes_M1X1", "CODE_00BAEA_M1X1",
        "load_levelmode_0A_palettes_M1X1", "init_tileset_animation_M1X1", "process_vram_dma_queue_M1X1",
        "process_vram_dma_queue_l_M1X1", "prepare_tilemap_dma_queue_M1X1", "prepare_tilemap_dma_queue_l_M1X1",
        "CODE_17E1A6_M1X1", "CODE_0C9F76_M0X1"}},
      {2, {"CODE_02A982_M0X1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expect_none_listed(kAllOutside, c.seed, c.sample), c.sample.size());
  }
}

// The whole table: every body on one stand-in image a case (padding, the
// callers' regions, the other bytes outside the spans, everything outside
// them), three seeds each; a case takes seconds.
class StandInTable : public ::testing::TestWithParam<std::tuple<unsigned, unsigned>> {};

TEST_P(StandInTable, ListsNoBodyWithItsBytesEqual) {
  const unsigned kinds = std::get<0>(GetParam()), seed = std::get<1>(GetParam());
  const std::vector<uint8_t> img = stand_in_image(kinds, seed);
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<std::string> listed = listed_with_bytes_equal(check_bodies(img, nullptr));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s, seed %u: %zu listed with their bytes equal, %.1f s\n", stand_in_name(kinds), seed, listed.size(), s);
  for (const std::string& n : listed) std::printf("  %s\n", n.c_str());
  EXPECT_TRUE(listed.empty()) << stand_in_name(kinds) << " seed " << seed;
}
INSTANTIATE_TEST_SUITE_P(EveryBody, StandInTable,
                         ::testing::Combine(::testing::Values(unsigned(kPadding), unsigned(kPadding | kCallers),
                                                              unsigned(kOtherBytes), unsigned(kAllOutside)),
                                            ::testing::Values(1u, 2u, 3u)));

// No wall clock enters a comparison under the clock bound: with the frame
// watchdog's wall-time limit at 0 ms and the interpreted run's step bound at
// one step, process_tilemap_dma_queue's run through its queue (tens of
// thousands of the watchdog's calls) compares equal and counts, as though
// the clock had jumped past every wall-time limit; without the clock bound
// the same bounds cut the runs short.
TEST(BodyCheck, NoWallClockEntersAComparisonUnderTheClockBound) {
  const std::vector<uint8_t>& ours = our_banks();
  const BodyInfo* b = find_body("process_tilemap_dma_queue_M1X0");
  ASSERT_NE(b, nullptr);
  const auto fx = fixtures().find(b->label);
  ASSERT_NE(fx, fixtures().end());
  const std::vector<DispatchEntry> rows = bank_rows(0x00);
  Harness h;
  Harness::PinImage(&ours);
  ASSERT_TRUE(h.Load("", rows.data(), rows.size()));
  Harness::PinImage(nullptr);
  h.SetBounds(0, 1);
  const StartState s = start_for(*b, fx->second, 0);
  h.UnderCheck(b);
  Harness::BoundByClock(32000000);
  const CheckResult bounded = h.Compare(b->body, b->pc, s, options_for(*b));
  EXPECT_TRUE(bounded) << bounded.message();
  EXPECT_EQ(Harness::NativeComparisons(), 1);
  EXPECT_GT(h.RunNative(b->body, s).master, 0u);
  EXPECT_GT(g_watchdog_calls, 10000u) << "the wall clock would have been looked at";
  Harness::BoundByClock(0);
  EXPECT_FALSE(h.Compare(b->body, b->pc, s, options_for(*b)));
  h.UnderCheck(nullptr);
  h.Unload();
}

// A hand-over of a body run under a caller of ours ends the body's frame
// alone, on both sides, and the caller goes on as its native call does
// whenever the result is 0, wherever the hand-over left S: with the
// interpreter stopped at once where CODE_0C9613 hands over at $0C:964C (an
// STP there), or with CODE_0ECCF9's hand-over at $0E:CD10 returning long
// from the near call of our caller (an RTL there: one byte more pulled),
// the native body gives its caller back the frame and the caller clears
// $0F6A; the reference must go on in the caller as well.
TEST(BodyCheck, AHandOverUnderOurCallerEndsTheBodysFrameAlone) {
  struct Case {
    const char* body;
    uint32_t site;
    uint8_t was, planted;
  };
  for (const Case& c : {Case{"CODE_0C9613_M0X1", 0x0C964C, 0x8D, 0xDB}, Case{"CODE_0ECCF9_M0X1", 0x0ECD10, 0x2A, 0x6B}}) {
    std::vector<uint8_t> img = our_banks();
    ASSERT_EQ(img[rom_image_offset(c.site)], c.was) << c.body;
    img[rom_image_offset(c.site)] = c.planted;
    const BodyInfo* b = find_body(c.body);
    ASSERT_NE(b, nullptr);
    const std::vector<BodyResult> found =
        check_bodies(img, nullptr, uint8_t(b->pc >> 16), [b](const BodyInfo& x) { return &x == b; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].bytes_equal) << c.body;
    EXPECT_FALSE(verdict_listed(found[0].verdict)) << c.body << ": " << verdict_text(found[0].verdict) << ": " << found[0].first;
  }
}

// The one rule for an index past a jump table: the body has the
// interpreter make the call through the bytes after the table, as the
// console does. With the routine at $03:D35D answering Y = 8, both contact
// dispatches call through the word behind their four entries.
TEST(BodyCheck, AnIndexPastTheTableCallsAsTheConsoleDoes) {
  std::vector<uint8_t> img = our_banks();
  const size_t at = rom_image_offset(0x03D35D);
  ASSERT_EQ(std::vector<uint8_t>(img.begin() + at, img.begin() + at + 4), (std::vector<uint8_t>{0xAC, 0x62, 0x0F, 0x6B}));
  img[at] = 0xA0;  // LDY #$08; RTL
  img[at + 1] = 0x08;
  img[at + 2] = 0x6B;
  const std::set<std::string> names = {"CODE_03B133_M1X1", "CODE_03A1BE_M1X1"};
  const std::vector<BodyResult> found =
      check_bodies(img, nullptr, 0x03, [&](const BodyInfo& x) { return names.count(x.name) != 0; });
  ASSERT_EQ(found.size(), 2u);
  for (const BodyResult& r : found) EXPECT_EQ(r.verdict, BodyVerdict::kEqual) << r.body->name << ": " << r.first;
}

// A body's own return is resolved alike on both sides, the reference
// handing on to the interpreter tier where the body does:
// - a return whose bytes a callee changed goes where they point: the
//   routine at $00:DFE2 (no body) points the return address of its caller
//   CODE_00E013 at $00:DFF0 (INC $0100; RTL);
// - a return through a pushed address runs its target under the tier's
//   step cap: every game mode's handler is a BRA to itself at $00:DFE2,
//   which run_current_gamemode returns into;
// - a return from a stack moved more than $8000 bytes off its entry S is
//   one from below it, the address popped: CODE_0ECCF9's hand-over at
//   $0E:CD10 moves S into bank 0's ROM, where its caller of ours finds an
//   address of an RTL to return to.
TEST(BodyCheck, ABodysReturnIsResolvedAlikeOnBothSides) {
  struct Case {
    const char* body;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> patches;
  };
  std::vector<uint8_t> modes;
  for (int m = 0; m < 69; m++) modes.insert(modes.end(), {0xE1, 0xDF, 0x00});
  // Eight bytes of one value ($00 or $FF) in bank 0 past $8200 that no
  // body's code and no caller of ours holds: the caller's return address
  // there (to the RTL after it), S just below it after the hand-over's RTS.
  const std::vector<uint8_t> ours = our_banks();
  uint32_t far = 0;
  for (uint32_t a = 0x008200; a < 0x00FFB0 && !far; a++) {
    bool free = true;
    for (uint32_t k = 0; k < 8 && free; k++) {
      for (const CallerRegion& r : caller_regions()) free &= a + k < r.begin || a + k >= r.end;
      free = free && !in_body_code(a + k) && ours[rom_image_offset(a + k)] == ours[rom_image_offset(a)] &&
             (ours[rom_image_offset(a)] == 0x00 || ours[rom_image_offset(a)] == 0xFF);
    }
    if (free) far = a;
  }
  ASSERT_NE(far, 0u);
  const uint16_t rtl_at = uint16_t(far + 3), s_moved = uint16_t(far - 3);
  const Case cases[] = {
      {"CODE_0ECCF9_M0X1",
       {{0x0ECD10, {0xA9, uint8_t(s_moved), uint8_t(s_moved >> 8), 0x1B, 0x60}},  // LDA #S; TCS; RTS
        {far, {uint8_t(rtl_at - 1), uint8_t((rtl_at - 1) >> 8), 0x00, 0x6B}}}},  // the address; RTL
      {"CODE_00E013_M1X1",
       {{0x00DFE2, {0xC2, 0x20, 0xA9, 0xEF, 0xDF,  // REP #$20; LDA #$DFEF
                    0x83, 0x03, 0xE2, 0x20,        // STA $03,S; SEP #$20
                    0xA9, 0x00, 0x83, 0x05, 0x60,  // LDA #$00; STA $05,S; RTS
                    0xEE, 0x00, 0x01, 0x6B}}}},    // $DFF0: INC $0100; RTL
      {"run_current_gamemode_M1X1", {{0x00DFE2, {0x80, 0xFE}}, {0x00816A, modes}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> img = our_banks();
    for (const auto& [addr, bytes] : c.patches)
      std::copy(bytes.begin(), bytes.end(), img.begin() + long(rom_image_offset(addr)));
    const BodyInfo* b = find_body(c.body);
    ASSERT_NE(b, nullptr) << c.body;
    const std::vector<BodyResult> found =
        check_bodies(img, nullptr, uint8_t(b->pc >> 16), [b](const BodyInfo& x) { return &x == b; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].bytes_equal) << c.body;
    EXPECT_EQ(found[0].verdict, BodyVerdict::kEqual) << c.body << ": " << found[0].first;
  }
}

namespace {
uint32_t plant(std::vector<uint8_t>& img, uint8_t bank, const std::vector<uint8_t>& code);
}  // namespace

// A body's own return to an address a callee rewrote is resolved alike on
// both sides: the body hands the rest to the interpreter tier at the new
// address, and so does the reference, under our caller of the body's plan
// (CODE_0DAC2D, whose callee at $03:A2DE writes the address of a BRA to
// itself: the tier's step cap ends it and the caller goes on after its
// call) as for a body its plan compares directly (CODE_17E6C5, whose JSR
// ($E6C1,X) reaches the code that writes the address of INC $0100; RTS).
TEST(BodyCheck, ABodysRewrittenReturnIsResolvedAlikeOnBothSides) {
  struct Case {
    const char* body;
    bool m16;                        // the writer runs with a 16-bit A
    std::vector<uint32_t> pointers;  // table words pointed at the writer (none: it is placed at `writer`)
    uint32_t writer;
    std::vector<uint8_t> target;
  };
  const Case cases[] = {
      {"CODE_0DAC2D_M0X1", true, {}, 0x03A2DE, {0x80, 0xFE}},                      // BRA to itself
      {"CODE_17E6C5_M1X1", false, {0x17E6C1, 0x17E6C3}, 0, {0xEE, 0x00, 0x01, 0x60}},  // INC $0100; RTS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const BodyInfo* b = find_body(c.body);
    ASSERT_NE(b, nullptr);
    const uint8_t bank = uint8_t(b->pc >> 16);
    std::vector<uint8_t> img = our_banks();
    const uint32_t to = plant(img, bank, c.target);
    ASSERT_NE(to, 0u);
    const uint16_t ret = uint16_t(to - 1);
    // The body's return address lies above the writer's own: 3 bytes of a
    // JSL's, 2 of a JSR's.
    const std::vector<uint8_t> writer =
        c.m16 ? std::vector<uint8_t>{0xA9, uint8_t(ret), uint8_t(ret >> 8), 0x83, 0x04, 0x18, 0x6B}  // LDA #; STA $04,S; CLC; RTL
              : std::vector<uint8_t>{0xA9, uint8_t(ret), 0x83, 0x03, 0xA9, uint8_t(ret >> 8), 0x83, 0x04, 0x60};
    uint32_t at = c.writer;
    if (at) {
      for (size_t k = 0; k < writer.size(); k++) ASSERT_FALSE(in_body_code(at + uint32_t(k)));
      std::copy(writer.begin(), writer.end(), img.begin() + long(rom_image_offset(at)));
    } else {
      at = plant(img, bank, writer);
      ASSERT_NE(at, 0u);
    }
    for (uint32_t p : c.pointers) {
      ASSERT_FALSE(in_body_code(p));
      img[rom_image_offset(p)] = uint8_t(at);
      img[rom_image_offset(p + 1)] = uint8_t(at >> 8);
    }
    const std::vector<BodyResult> found = check_bodies(img, nullptr, bank, [b](const BodyInfo& x) { return &x == b; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].bytes_equal);
    EXPECT_EQ(found[0].verdict, BodyVerdict::kEqual) << verdict_text(found[0].verdict) << ": " << found[0].first;
  }
}

// Both runs have the same callees: the bodies the body calls or jumps to
// run natively in the reference too. CODE_0FB8F8 branches into
// CODE_0FB91A, whose jump through circle_quadrants (the table outside its
// code) finds no body: with every entry at a BRA to itself, the body's
// jump has the interpreter tier run it to its step cap, and so must the
// reference's, whose BRA reaches CODE_0FB91A's body.
TEST(BodyCheck, TheCalleesOfABodyAreTheSameOnBothSides) {
  std::vector<uint8_t> img = our_banks();
  uint32_t spin = 0;
  for (uint32_t a = 0x0F8000; a < 0x0FFFB0 && !spin; a++) {
    bool free = true;
    for (uint32_t k = 0; k < 8 && free; k++)
      free = !in_body_code(a + k) && img[rom_image_offset(a + k)] == img[rom_image_offset(a)] &&
             (img[rom_image_offset(a)] == 0x00 || img[rom_image_offset(a)] == 0xFF);
    if (free) spin = a;
  }
  ASSERT_NE(spin, 0u);
  img[rom_image_offset(spin)] = 0x80;  // BRA to itself
  img[rom_image_offset(spin + 1)] = 0xFE;
  for (uint32_t k = 0; k < 4; k++) {
    ASSERT_FALSE(in_body_code(0x0FB925 + 2 * k));
    img[rom_image_offset(0x0FB925 + 2 * k)] = uint8_t(spin);
    img[rom_image_offset(0x0FB926 + 2 * k)] = uint8_t(spin >> 8);
  }
  const BodyInfo* b = find_body("CODE_0FB8F8_M1X1");
  const BodyInfo* callee = find_body("CODE_0FB91A_M1X1");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(callee, nullptr);
  EXPECT_TRUE(body_bytes_match(*callee, img.data(), img.size()));
  const std::vector<BodyResult> found = check_bodies(img, nullptr, 0x0F, [b](const BodyInfo& x) { return &x == b; });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].bytes_equal);
  EXPECT_EQ(found[0].verdict, BodyVerdict::kEqual) << found[0].first;
}

// A run is a property of the state it starts from alone: on the image with
// every byte outside the spans random (seed 3), CODE_0CF752's state of seed 1
// runs into code of bank $F0 after a $420D write, and the native run and the
// interpreted one from that state take the same clocks and leave the same
// state whichever ran before, the first run of the process included.
TEST(BodyCheck, ARunDoesNotDependOnTheRunsBefore) {
  const std::vector<uint8_t> img = with_our_callers(stand_in_image(kAllOutside, 3), our_image());
  const BodyInfo* b = find_body("CODE_0CF752_M0X1");
  ASSERT_NE(b, nullptr);
  Harness h;
  Harness::PinImage(&img);
  const BankPlan plan = plan0C::bank_plan();
  const std::vector<DispatchEntry> rows = plan.rows();
  ASSERT_TRUE(h.Load(plan.image, rows.data(), rows.size()));
  h.UnderCheck(b);
  Harness::BoundByClock(check_clock_bound(*b));
  StartState s = plan0C::state_for(b->pc, b->widths, 1);
  s.mem.push_back({0x007978u + s.x, {1}});
  const Options opt = superfx_options(options_for(*b));
  const Outcome first = h.RunNative(b->body, s);
  const Outcome again = h.RunNative(b->body, s);
  const Outcome ref = h.RunInterp(b->pc, s, &opt);
  Harness::BoundByClock(0);
  h.UnderCheck(nullptr);
  h.Unload();
  Harness::PinImage(nullptr);
  EXPECT_TRUE(first.finished);
  for (const Outcome* o : {&again, &ref}) {
    EXPECT_EQ(o->master, first.master);
    EXPECT_EQ(o->cycles, first.cycles);
    EXPECT_TRUE(o->wram == first.wram);
    EXPECT_TRUE(o->console == first.console);
  }
}

namespace {

// `code` planted in `bank` on a run of one value ($00 or $FF) at least 8
// bytes and the code long that no body's code and no caller of ours holds;
// its 24-bit address (0: none).
uint32_t plant(std::vector<uint8_t>& img, uint8_t bank, const std::vector<uint8_t>& code) {
  auto usable = [&](uint32_t a) {
    for (const CallerRegion& r : caller_regions())
      if (a >= r.begin && a < r.end) return false;
    return !in_body_code(a) && (img[rom_image_offset(a)] == 0x00 || img[rom_image_offset(a)] == 0xFF);
  };
  const uint32_t n = uint32_t(std::max<size_t>(8, code.size()));
  for (uint32_t a = (uint32_t(bank) << 16) | 0x8000; a < ((uint32_t(bank) << 16) | 0xFFB0) - n; a++) {
    bool free = true;
    for (uint32_t k = 0; k < n && free; k++)
      free = usable(a + k) && img[rom_image_offset(a + k)] == img[rom_image_offset(a)];
    if (!free) continue;
    std::copy(code.begin(), code.end(), img.begin() + long(rom_image_offset(a)));
    return a;
  }
  return 0;
}
// A BRA to itself in `bank`.
uint32_t plant_spin(std::vector<uint8_t>& img, uint8_t bank) { return plant(img, bank, {0x80, 0xFE}); }

}  // namespace

// A body goes on after a callee the interpreter runs as the console would:
// at the widths the callee left (the code after the call read at them), in
// its own bank when the interpreter tier stopped the callee at its step cap
// elsewhere. Each image changes bytes outside every body's code only:
// - CODE_178919's handler (through its JSR ($890B,X)) returns with 16-bit
//   index registers;
// - CODE_0CEAA5's first callee (a routine without a body) returns with an
//   8-bit accumulator;
// - CODE_11A4F4's near callee (no body) runs into a spin in bank $16, and
//   the body's RTS returns in bank $11.
TEST(BodyCheck, ABodyGoesOnAfterAnInterpretedCalleeAsTheConsoleDoes) {
  struct Case {
    const char* body;
    uint32_t callee;
    std::vector<uint8_t> code;  // empty: a JML to a spin in bank $16
  };
  const Case cases[] = {
      {"CODE_178919_M1X1", 0x178700, {0xC2, 0x10, 0x60}},  // REP #$10; RTS
      {"CODE_0CEAA5_M0X1", 0x03D3EB, {0xE2, 0x20, 0x6B}},  // SEP #$20; RTL
      {"CODE_11A4F4_M1X1", 0x11A051, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> img = our_banks();
    std::vector<uint8_t> code = c.code;
    if (code.empty()) {
      const uint32_t spin = plant_spin(img, 0x16);
      ASSERT_NE(spin, 0u);
      code = {0x5C, uint8_t(spin), uint8_t(spin >> 8), uint8_t(spin >> 16)};
    }
    for (size_t k = 0; k < code.size(); k++) {
      ASSERT_FALSE(in_body_code(c.callee + uint32_t(k))) << c.body;
      img[rom_image_offset(c.callee + uint32_t(k))] = code[k];
    }
    const BodyInfo* b = find_body(c.body);
    ASSERT_NE(b, nullptr) << c.body;
    const std::vector<BodyResult> found =
        check_bodies(img, nullptr, uint8_t(b->pc >> 16), [b](const BodyInfo& x) { return &x == b; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].bytes_equal) << c.body;
    EXPECT_EQ(found[0].verdict, BodyVerdict::kEqual)
        << c.body << " with $" << std::hex << c.callee << " changed: " << verdict_text(found[0].verdict) << ": "
        << found[0].first;
  }
}

// The reference reads the bus as the interpreter bridge does: where a
// register leaves bits undriven (JOYA's upper six, RDNMI's bits 4-6,
// HVBJOY's 1-5) they are the bus's last byte, the indexed read's operand
// high byte here, not the register's page. The bridge's run and the
// reference's of the same code agree.
TEST(BodyCheck, TheReferenceReadsUndrivenRegisterBitsAsTheBridge) {
  std::vector<uint8_t> img = our_banks();
  // LDA $3FF6,X; STA $0100; LDA $41F0,Y; STA $0101; LDA $41F2,Y; STA $0102; RTS
  const uint32_t at = plant(img, 0x00, {0xBD, 0xF6, 0x3F, 0x8D, 0x00, 0x01, 0xB9, 0xF0, 0x41, 0x8D,
                                        0x01, 0x01, 0xB9, 0xF2, 0x41, 0x8D, 0x02, 0x01, 0x60});
  ASSERT_NE(at, 0u);
  const std::vector<DispatchEntry> rows = bank_rows(0x00);
  Harness h;
  Harness::PinImage(&img);
  ASSERT_TRUE(h.Load("", rows.data(), rows.size()));
  Harness::PinImage(nullptr);
  StartState s;
  s.p = 0x30;
  s.x = 0x20;  // $4016
  s.y = 0x20;  // $4210, $4212
  EXPECT_TRUE(h.CompareBounced(at, nullptr, s));
  h.Unload();
}

// The reference runs a BRK as the console does, as the interpreter bridge
// runs it for the native run's callees: its signature byte skipped, the
// frame pushed, the handler the native BRK vector names run, and the RTI
// back past it. (Not one byte of no operation: the RTL after it would
// return at once.)
TEST(BodyCheck, TheReferenceRunsABrkAsTheConsoleDoes) {
  std::vector<uint8_t> img = our_banks();
  const uint32_t handler = plant(img, 0x00, {0xA9, 0x42, 0x8D, 0x00, 0x01, 0x40});  // LDA #$42; STA $0100; RTI
  const uint32_t code = plant(img, 0x0D, {0x00, 0x00, 0x6B});                        // BRK #$00; RTL
  ASSERT_NE(handler, 0u);
  ASSERT_NE(code, 0u);
  img[rom_image_offset(0x00FFE6)] = uint8_t(handler);
  img[rom_image_offset(0x00FFE7)] = uint8_t(handler >> 8);
  Harness h;
  Harness::PinImage(&img);
  ASSERT_TRUE(h.Load("", nullptr, 0));
  Harness::PinImage(nullptr);
  StartState s;
  s.p = 0x30;
  put8(s, 0x000100, 0x00);
  const Outcome o = h.RunInterp(code, s);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.wram[0x100], 0x42);
  EXPECT_EQ(o.cpu.s, 0x01F0);
  h.Unload();
}

namespace {
uint8_t g_pb_at_entry = 0;
// A body that notes its PB and returns as a JSL's callee.
int note_pb(CpuState* c) {
  g_pb_at_entry = c->pb;
  c->s = uint16_t(c->s + 3);
  return 0;
}
}  // namespace

// The native run starts in the routine's bank, as the call that enters it
// makes it and as the reference starts: its near returns compare what they
// pull with the return address in that bank.
TEST(BodyCheck, TheNativeRunStartsInTheRoutinesBank) {
  std::vector<uint8_t> img = our_banks();
  const uint32_t code = plant(img, 0x0D, {0x6B});  // RTL
  ASSERT_NE(code, 0u);
  Harness h;
  Harness::PinImage(&img);
  ASSERT_TRUE(h.Load("", nullptr, 0));
  Harness::PinImage(nullptr);
  StartState s;
  s.p = 0x30;
  s.kind = 3;
  s.caller = 0x00F000;
  Options opt;
  opt.clocks = false;
  g_pb_at_entry = 0;
  EXPECT_TRUE(h.Compare(note_pb, code, s, opt));
  EXPECT_EQ(g_pb_at_entry, 0x0D);
  h.Unload();
}

// A run finds the PPU's ports as its own state has them, not as the run
// before left them: the VRAM and CGRAM addresses, the first byte of a
// write-twice scroll or Mode 7 register. After a run that set them all,
// the second bytes of a run from the plain state land as they do when
// that state runs first.
TEST(BodyCheck, ARunFindsThePpuPortsAsItsStateHasThem) {
  const std::vector<uint8_t>& ours = our_banks();
  const std::vector<DispatchEntry> rows = bank_rows(0x00);
  Harness h;
  Harness::PinImage(&ours);
  ASSERT_TRUE(h.Load("", rows.data(), rows.size()));
  Harness::PinImage(nullptr);
  struct Ports {
    uint16_t vofs4, m7y, cgram0;
    std::vector<uint16_t> vram;
    bool operator==(const Ports&) const = default;
  };
  auto second_bytes = [&] {
    h.Prepare(StartState());
    for (const auto& [reg, v] : std::vector<std::pair<uint16_t, uint8_t>>{
             {0x2114, 0x01}, {0x2120, 0x02}, {0x2118, 0xAB}, {0x2122, 0x7F}})
      cpu_write8(&g_cpu, 0, reg, v);
    const Ppu* p = g_snes->ppu;
    return Ports{p->vScroll[3], uint16_t(p->m7y), p->cgram[0], std::vector<uint16_t>(p->vram, p->vram + 0x8000)};
  };
  const Ports first = second_bytes();
  StartState dirty;
  dirty.setup = [] {
    for (const auto& [reg, v] : std::vector<std::pair<uint16_t, uint8_t>>{
             {0x2115, 0x80}, {0x2116, 0x34}, {0x2117, 0x12}, {0x2114, 0x55}, {0x2120, 0x66}, {0x2121, 0x10}, {0x2122, 0x01}})
      cpu_write8(&g_cpu, 0, reg, v);
  };
  h.Prepare(dirty);
  EXPECT_TRUE(second_bytes() == first);
  h.Unload();
}


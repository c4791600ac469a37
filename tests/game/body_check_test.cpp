// The check against a ROM image without the game: an image made from our own
// transcription of every bank (its units' images and every body's code in
// one 2 MiB image) checks equal, every body at each of its widths but three
// whose states cannot fit the code they call, which it names unproven; the same
// image with one routine's bytes changed (in bank 12, and in bank 00) lists
// that routine alone, and the list it writes, given to the program through
// HALVEX_LLE_INTERP_TARGET_FILE, names it alone and has the interpreter run
// it where another body calls it directly. The built `romrun --check-bodies`
// does the same on the planted image, and refuses a missing file and an
// image that is not the game with status 2.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/env.h"
#include "base/sha256.h"
#include "game/bank00.h"
#include "game/game_banks.h"
#include "runtime/interp_bridge.h"
#include "snes/dma.h"
#include "snes/snes.h"
#include "game/check/body_check.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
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

// The ROM offset of an address of a body's bank in a LoROM image.
size_t rom_offset(const BodyInfo& b, uint16_t addr) { return ((b.pc >> 16) & 0x3F) * 0x8000u + (addr - 0x8000u); }

// The assembled images of a bank's units (build/roms/STEM_UNIT.sfc), by name.
std::vector<std::filesystem::path> unit_paths(const GameBank& bank) {
  std::vector<std::filesystem::path> paths;
  const std::string prefix = std::string(bank.stem) + "_";
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(testkit::test_rom_path("x")).parent_path()))
    if (e.path().extension() == ".sfc" && e.path().filename().string().rfind(prefix, 0) == 0) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}
std::vector<std::vector<uint8_t>> unit_images(const GameBank& bank) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& p : unit_paths(bank)) out.push_back(testkit::read_bytes(p));
  return out;
}

// The bank each 32 KiB of a unit's image is linked for, in file order, from
// the memory areas of its linker configuration (game/STEM/UNIT.cfg): a
// short image is mirrored by the console, so only its configuration tells
// which bank a part of it holds.
std::vector<uint8_t> unit_chunk_banks(const GameBank& bank, const std::filesystem::path& image) {
  const std::string unit = image.stem().string().substr(std::string(bank.stem).size() + 1);
  const std::vector<uint8_t> cfg =
      testkit::read_bytes(std::filesystem::path(HALVEX_SOURCE_DIR) / "game" / bank.stem / (unit + ".cfg"));
  const std::string text(cfg.begin(), cfg.end());
  std::vector<uint8_t> banks;
  for (size_t at = text.find("start = $"); at != std::string::npos; at = text.find("start = $", at + 1)) {
    const size_t eol = text.find('\n', at);
    const std::string line = text.substr(at, eol - at);
    const size_t size_at = line.find("size = $");
    if (size_at == std::string::npos || line.find("file = %O") == std::string::npos) continue;
    const unsigned long start = std::strtoul(line.c_str() + 9, nullptr, 16);
    const unsigned long size = std::strtoul(line.c_str() + size_at + 8, nullptr, 16);
    for (unsigned long k = 0; k < size / 0x8000; k++) banks.push_back(uint8_t((start >> 16) + k));
  }
  return banks;
}

// Copies into `dst` each piece of code of `src` (its non-zero bytes with
// gaps of at most four zeros) that lands where `dst` is still empty or
// already holds the same bytes; a piece that would overwrite other bytes is
// left out whole.
void fill_pieces(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n;) {
    if (src[i] == 0) {
      i++;
      continue;
    }
    size_t end = i + 1, zeros = 0;
    for (size_t q = end; q < n && zeros <= 4; q++) {
      if (src[q] != 0) {
        end = q + 1;
        zeros = 0;
      } else {
        zeros++;
      }
    }
    bool empty = true;
    for (size_t q = i; q < end; q++) empty &= dst[q] == 0 || dst[q] == src[q];
    if (empty) std::copy(src + i, src + end, dst + i);
    i = end;
  }
}

// Our transcription of every bank as one 2 MiB LoROM image: each bank's
// 32 KiB as its own units' images hold it (the first unit with a non-zero
// byte there gives it), a bank without a unit of its own from the images
// that reach it as a bank of their own (the data the bodies read), and
// every body's code bytes at its code spans, so that no stand-in of a
// unit's image is left where another bank's real code lies.
const std::vector<uint8_t>& our_banks() {
  static const std::vector<uint8_t> image = [] {
    constexpr size_t kBank = 0x8000, kBanks = 64;
    std::vector<uint8_t> img(kBank * kBanks, 0);
    std::vector<const std::vector<uint8_t>*> own[kBanks];
    std::vector<std::vector<uint8_t>> all;
    all.reserve(64);
    for (size_t k = 0; k < kGameBankCount; k++) {
      std::vector<std::vector<uint8_t>> units = unit_images(kGameBanks[k]);
      EXPECT_FALSE(units.empty()) << kGameBanks[k].stem;
      for (auto& u : units) all.push_back(std::move(u));
    }
    size_t at = 0;
    for (size_t k = 0; k < kGameBankCount; k++) {
      const size_t n = unit_images(kGameBanks[k]).size();
      for (size_t i = 0; i < n; i++) own[kGameBanks[k].bank & 0x3F].push_back(&all[at++]);
    }
    for (size_t b = 0; b < kBanks; b++) {
      uint8_t* dst = img.data() + b * kBank;
      std::vector<const std::vector<uint8_t>*> from = own[b];
      if (from.empty())
        for (const auto& u : all)
          if (u.size() >= (b + 1) * kBank) from.push_back(&u);
      for (const std::vector<uint8_t>* u : from) {
        if (u->empty()) continue;
        const uint8_t* src = u->data() + (b * kBank) % u->size();
        for (size_t i = 0; i < kBank; i++)
          if (dst[i] == 0) dst[i] = src[i];
      }
    }
    // What the bank's own units leave empty, the other units' images fill:
    // there they hold their stand-ins of the routines of this bank that no
    // unit transcribes, which the bodies of their bank call.
    at = 0;
    for (size_t k = 0; k < kGameBankCount; k++) {
      for (const auto& path : unit_paths(kGameBanks[k])) {
        const std::vector<uint8_t>& u = all[at++];
        const std::vector<uint8_t> chunks = unit_chunk_banks(kGameBanks[k], path);
        for (size_t c = 0; c < chunks.size() && (c + 1) * kBank <= u.size(); c++) {
          const size_t b = chunks[c] & 0x3F;
          if (!own[b].empty() && std::find(own[b].begin(), own[b].end(), &u) == own[b].end())
            fill_pieces(img.data() + b * kBank, u.data() + c * kBank, kBank);
        }
      }
    }
    for (size_t k = 0; k < kGameBankCount; k++) {
      size_t n = 0;
      const BodyInfo* b = kGameBanks[k].bodies(&n);
      for (size_t i = 0; i < n; i++) {
        size_t j = 0;
        for (uint16_t s = 0; s < b[i].code_count; s++)
          for (uint16_t a = 0; a < b[i].code[s].length; a++)
            img[rom_offset(b[i], uint16_t(b[i].code[s].addr + a))] = b[i].bytes[j++];
      }
    }
    return img;
  }();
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

// The bodies for an 8-bit accumulator whose code goes on in code written
// for a 16-bit one, which on the image of every bank is that code itself
// and not their unit's stand-in: CODE_03C640 jumps to CODE_03D3F3 (its
// AND #$000F leaves a zero byte that runs as BRK), CODE_0CFF61 calls
// $03:B4DF (its LDA #$0208 leaves $02, a COP) and CODE_0FCCBC calls
// CODE_0FCDAA (its LDA #$0080 leaves a BRK). No state at their widths fits
// that code, so the check does not prove them, says so, and lists them for
// the interpreter.
const std::set<std::string> kNotProven = {"CODE_03C640_M1X1", "CODE_0CFF61_M1X1", "CODE_0FCCBC_M1X1"};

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

TEST(BodyCheck, EveryBankOfOurImageIsEqualAndAPlantedDifferenceIsListedAlone) {
  const std::vector<uint8_t>& ours = our_banks();
  ASSERT_EQ(ours.size(), 0x200000u);
  size_t n_bodies = 0;
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    kGameBanks[k].bodies(&n);
    n_bodies += n;
  }
  const std::vector<BodyResult> clean = check_bodies(ours, nullptr);
  ASSERT_EQ(clean.size(), n_bodies);
  for (const BodyResult& r : clean) {
    EXPECT_TRUE(r.bytes_equal) << r.body->name;
    EXPECT_EQ(r.verdict, kNotProven.count(r.body->name) ? BodyVerdict::kUnfit : BodyVerdict::kEqual)
        << r.body->name << ": " << r.first;
  }
  {
    testkit::TempDir dir;
    const std::string list = (dir / "bodies.txt").string();
    ASSERT_TRUE(write_interp_list(list, clean));
    // The list names entries: every width of a listed one goes to the
    // interpreter.
    std::set<uint32_t> entries;
    for (const BodyResult& r : clean)
      if (kNotProven.count(r.body->name)) entries.insert(r.body->pc);
    use_target_file(list.c_str());
    for (const BodyResult& r : clean)
      EXPECT_EQ(rtl_aot_node_denied(r.body->pc) != 0, entries.count(r.body->pc) != 0) << r.body->name;
    use_target_file(nullptr);
  }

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
    if (kNotProven.count(b.name) || first_taken.count(bank)) return false;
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
    if (r.verdict != BodyVerdict::kEqual) listed.push_back(r.body->name);
    if (r.body == planted_body) { EXPECT_EQ(r.verdict, BodyVerdict::kBehaviour); }
    EXPECT_EQ(r.bytes_equal, r.body != planted_body) << r.body->name;
  }
  EXPECT_EQ(listed, std::vector<std::string>{"CODE_12ABE1_M1X1"});

  // The program reads the written list as naming that entry alone.
  testkit::TempDir dir;
  const std::string list = (dir / "bodies.txt").string();
  ASSERT_TRUE(write_interp_list(list, found));
  use_target_file(list.c_str());
  for (const BodyResult& r : clean) EXPECT_EQ(rtl_aot_node_denied(r.body->pc) != 0, r.body == planted_body) << r.body->name;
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

// The check as the player runs it: romrun verifies the planted image (the
// test's digests standing in for the game's), prints a line per body, a
// table per bank and the total, exits 1 and lists the planted body, with
// none but the bodies it does not prove beside it. A missing file, an image that is
// not the game and a list path in a missing folder end at once with 2.
TEST(BodyCheck, RomrunChecksTheImageAndListsThePlantedBody) {
  const BodyInfo* planted_body = find_body("CODE_12ABE1_M1X1");
  ASSERT_NE(planted_body, nullptr);
  const std::vector<uint8_t> planted = bank12_planted(*planted_body);
  testkit::TempDir dir;
  const std::string rom = dir.write("ours.sfc", planted).string();
  const std::string list = (dir / "bodies.txt").string();
  uint8_t sha[32];
  sha256_compute(planted.data(), planted.size(), sha);
  char sha_hex[65], crc_hex[16];
  sha256_hex(sha, sha_hex);
  std::snprintf(crc_hex, sizeof crc_hex, "%08X", crc32_compute(planted.data(), planted.size()));
  const std::string digests =
      std::string("HALVEX_TEST_EXPECT_SHA256=") + sha_hex + " HALVEX_TEST_EXPECT_CRC32=" + crc_hex;

  struct Refused {
    const char* what;
    std::string env, args, message;
  } refused[] = {
      {"a missing file", digests, "--check-bodies " + (dir / "none.sfc").string(), "cannot read"},
      {"not the game", "", "--check-bodies " + rom + " --write-list " + list, "is not the supported image"},
      {"a list in a missing folder", digests, "--check-bodies " + rom + " --write-list " + (dir / "no/b.txt").string(),
       "cannot write the list"},
  };
  for (const Refused& c : refused) {
    const RunResult r = romrun(c.env, c.args);
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    EXPECT_FALSE(std::filesystem::exists(list)) << c.what;
  }

  const RunResult r = romrun(digests, "--check-bodies " + rom + " --write-list " + list, (dir / "err.txt").string());
  EXPECT_EQ(r.status, 1) << r.out;
  size_t n_bodies = 0;
  std::set<std::string> differing;
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    n_bodies += n;
    if (n) {
      EXPECT_NE(r.out.find(std::string("\n") + kGameBanks[k].stem + ": " + std::to_string(n) + " bodies | equal "),
                std::string::npos)
          << kGameBanks[k].stem;
    }
    for (size_t i = 0; i < n; i++) {
      const size_t at = r.out.find(std::string(kGameBanks[k].stem) + " " + b[i].name + " ");
      ASSERT_NE(at, std::string::npos) << b[i].name;
      const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
      if (line.find("differs in behaviour") != std::string::npos) differing.insert(b[i].name);
      EXPECT_NE(line.find(&b[i] == planted_body ? "differ from the ROM's" : "equal the ROM's"), std::string::npos) << line;
    }
  }
  EXPECT_NE(r.out.find("all banks: " + std::to_string(n_bodies) + " bodies | "), std::string::npos);
  EXPECT_EQ(differing, std::set<std::string>{planted_body->name});
  std::set<uint32_t> unproven_pcs;
  for (const std::string& name : kNotProven) {
    const size_t at = r.out.find(std::string(" ") + name + " ");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_NE(r.out.substr(at, r.out.find('\n', at) - at).find("not proven"), std::string::npos) << name;
    unproven_pcs.insert(find_body(name.c_str())->pc);
  }
  // The list: the planted entry, and beside it only the bodies not proven.
  std::set<uint32_t> listed;
  std::string text = testkit::read_text(list);
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line[0] != '#') listed.insert(uint32_t(std::stoul(line, nullptr, 16)));
  }
  EXPECT_TRUE(listed.count(planted_body->pc));
  listed.erase(planted_body->pc);
  EXPECT_EQ(listed, unproven_pcs);
}

}  // namespace

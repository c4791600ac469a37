#include "game/check/our_image.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/file_read.h"
#include "game/game_banks.h"

namespace b00test {

namespace {

constexpr size_t kBank = 0x8000, kBanks = 64;

std::vector<uint8_t> read_all(const std::filesystem::path& p) {
  std::vector<uint8_t> bytes;
  if (read_regular_file(p.c_str(), 64u << 20, &bytes) != FileReadStatus::kOk) bytes.clear();
  return bytes;
}

// The assembled images of a bank's units (build/roms/STEM_UNIT.sfc), by name.
std::vector<std::filesystem::path> unit_paths(const GameBank& bank) {
  std::vector<std::filesystem::path> paths;
  const std::string prefix = std::string(bank.stem) + "_";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(HALVEX_CHECK_IMAGE_DIR, ec))
    if (e.path().extension() == ".sfc" && e.path().filename().string().rfind(prefix, 0) == 0) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The bank each 32 KiB of a unit's image is linked for, in file order, from
// the memory areas of its linker configuration (game/STEM/UNIT.cfg): a
// short image is mirrored by the console, so only its configuration tells
// which bank a part of it holds. Empty when the configuration is missing.
std::vector<uint8_t> unit_chunk_banks(const GameBank& bank, const std::filesystem::path& image) {
  const std::string unit = image.stem().string().substr(std::string(bank.stem).size() + 1);
  const std::vector<uint8_t> cfg = read_all(std::filesystem::path(HALVEX_CHECK_GAME_DIR) / bank.stem / (unit + ".cfg"));
  const std::string text(cfg.begin(), cfg.end());
  std::vector<uint8_t> banks;
  for (size_t at = text.find("start = $"); at != std::string::npos; at = text.find("start = $", at + 1)) {
    const size_t eol = text.find('\n', at);
    const std::string line = text.substr(at, eol - at);
    const size_t size_at = line.find("size = $");
    if (size_at == std::string::npos || line.find("file = %O") == std::string::npos) continue;
    const unsigned long start = std::strtoul(line.c_str() + 9, nullptr, 16);
    const unsigned long size = std::strtoul(line.c_str() + size_at + 8, nullptr, 16);
    for (unsigned long k = 0; k < size / kBank; k++) banks.push_back(uint8_t((start >> 16) + k));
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

// Data a unit's image holds for a bank read through whole: the unit's
// image, [begin, end) 24-bit addresses.
struct FarData {
  const char* unit;
  uint32_t begin, end;
};
constexpr FarData kFarData[] = {
    {"bank10_core.sfc", 0x4CD61A, 0x4CD661},  // CODE_109257's start-value list
};

// Each bank's 32 KiB as its own units' images hold it (the first unit with
// a non-zero byte there gives it), a bank without a unit of its own from
// the images that reach it as a bank of their own (the data the bodies
// read), the stand-ins other units' images hold where a bank's own units
// leave it empty, the data of kFarData, and every body's code bytes at its
// code spans, so that no stand-in of a unit's image is left where another
// bank's real code lies.
std::vector<uint8_t> build(std::string* missing) {
  struct Unit {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
    uint8_t bank;
    size_t k;  // its bank's place in the registry
  };
  std::vector<Unit> all;
  for (size_t k = 0; k < kGameBankCount; k++) {
    const std::vector<std::filesystem::path> paths = unit_paths(kGameBanks[k]);
    if (paths.empty()) {
      *missing = std::string(HALVEX_CHECK_IMAGE_DIR) + "/" + kGameBanks[k].stem + "_*.sfc";
      return {};
    }
    for (const auto& p : paths) {
      all.push_back({p, read_all(p), kGameBanks[k].bank, k});
      if (all.back().bytes.empty()) {
        *missing = p.string();
        return {};
      }
    }
  }
  std::vector<uint8_t> img(kBank * kBanks, 0);
  std::vector<const Unit*> own[kBanks];
  for (const Unit& u : all) own[u.bank & 0x3F].push_back(&u);
  for (size_t b = 0; b < kBanks; b++) {
    uint8_t* dst = img.data() + b * kBank;
    std::vector<const Unit*> from = own[b];
    if (from.empty())
      for (const Unit& u : all)
        if (u.bytes.size() >= (b + 1) * kBank) from.push_back(&u);
    for (const Unit* u : from) {
      const uint8_t* src = u->bytes.data() + (b * kBank) % u->bytes.size();
      for (size_t i = 0; i < kBank; i++)
        if (dst[i] == 0) dst[i] = src[i];
    }
  }
  for (size_t k = 0; k < kGameBankCount; k++) {
    for (const Unit& u : all) {
      if (u.k != k) continue;
      const std::vector<uint8_t> chunks = unit_chunk_banks(kGameBanks[k], u.path);
      if (chunks.empty()) {
        *missing = u.path.string() + " (its linker configuration)";
        return {};
      }
      for (size_t c = 0; c < chunks.size() && (c + 1) * kBank <= u.bytes.size(); c++) {
        const size_t b = chunks[c] & 0x3F;
        if (!own[b].empty() && std::find(own[b].begin(), own[b].end(), &u) == own[b].end())
          fill_pieces(img.data() + b * kBank, u.bytes.data() + c * kBank, kBank);
      }
    }
  }
  // The data of the banks read through whole (from $40 on) that a unit's
  // image holds where the console mirrors it there.
  for (const FarData& d : kFarData)
    for (const Unit& u : all)
      if (u.path.filename() == d.unit)
        for (uint32_t a = d.begin; a < d.end; a++) img[rom_image_offset(a)] = u.bytes[rom_image_offset(a) % u.bytes.size()];
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    for (size_t i = 0; i < n; i++) {
      size_t j = 0;
      for (uint16_t s = 0; s < b[i].code_count; s++)
        for (uint16_t a = 0; a < b[i].code[s].length; a++)
          img[lorom_offset(b[i], uint16_t(b[i].code[s].addr + a))] = b[i].bytes[j++];
    }
  }
  return img;
}

}  // namespace

const std::vector<uint8_t>& our_image(std::string* missing) {
  static std::string why;
  static const std::vector<uint8_t> image = build(&why);
  if (missing) *missing = why;
  return image;
}

}  // namespace b00test

namespace b00test {

const std::vector<CallerRegion>& caller_regions() {
  static const std::vector<CallerRegion> kRegions = {
      {0x03F100, 0x03F116},  // share2's callers of the contact dispatch, the ride and the drop
      {0x0CA7F4, 0x0CA801},  // the landing of CODE_0CE4ED's return
      {0x0CF100, 0x0CF12C},  // bank 0C's callers of the routines that end their caller's frame
      {0x0CF1E5, 0x0CF1F7},  // the landing of CODE_0CE4E9's return and the wait on $0F6E
      {0x0CF2EE, 0x0CF2FB},  // the caller of CODE_0CE4E9
      {0x0CF359, 0x0CF368},  // the caller of CODE_0CE4ED
      {0x0DFF00, 0x0DFF1C},  // bank 0D's callers
      {0x0EFF00, 0x0EFF07},  // bank 0E's caller
      {0x10DFF0, 0x10DFFE},  // the flash step's table of routine addresses (bank_10_E855)
      {0x4CD61A, 0x4CD661},  // CODE_109257's start-value list: two records and the end
      // The lists and tables whose entries set a loader's work (counts, a
      // chain's links, a transfer's size, a music set's blocks): on other
      // bytes the work is the data's, unbounded where they are random, and
      // both runs would pass any bound. The bytes a loader only copies are
      // left as the image has them.
      {0x0084AE, 0x008543},  // the music sets' pointers, slot rows and values (set_level_music, upload_music_data)
      {0x038000, 0x03800A},  // the three music sets' block streams those pointers name
      {0x038040, 0x038049},
      {0x038080, 0x03818A},
      {0x00B78A, 0x00BA24},  // the palette copy lists and source-offset tables (load_level_palettes and its entries)
      {0x00BAE2, 0x00BAEA},  // CODE_00BAEA's pair tables
      {0x00D59D, 0x00D65D},  // the tile animation's phase tables (init_tileset_animation, animate_bg_tilesets)
      {0x00D6C2, 0x00D6E6},  // and its routine table, which each of init_tileset_animation's 32 passes calls through
      {0x00E383, 0x00E3AA},  // the tilemap list table (prepare_tilemap_dma_queue)
      {0x00E3CE, 0x00E3D7},  // the VRAM list table (process_vram_dma_queue)
      {0x02A96D, 0x02A981},  // the egg handlers' table, which CODE_02A982 calls through for each egg
      {0x17C93A, 0x17C946},  // the worlds' slot list addresses and the map's steps, which CODE_17E1A6 walks by
      {0x17E182, 0x17E187},
      // The Super FX programs the bodies start (our stand-ins: a STOP each,
      // and CODE_17AD93's program of ours).
      {0x089981, 0x089983},
      {0x09F5F4, 0x09F5F6},
      {0x0AE602, 0x0AE604},
      {0x0B9567, 0x0B9569},
      {0x0B96EA, 0x0B96EC},
      {0x17B396, 0x17B39E},
  };
  return kRegions;
}

bool in_body_code(uint32_t addr) {
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    for (size_t i = 0; i < n; i++) {
      if ((b[i].pc >> 16) != (addr >> 16)) continue;
      for (uint16_t s = 0; s < b[i].code_count; s++)
        if (uint16_t(addr) >= b[i].code[s].addr && uint32_t(uint16_t(addr)) < uint32_t(b[i].code[s].addr) + b[i].code[s].length)
          return true;
    }
  }
  return false;
}

std::vector<uint8_t> with_our_callers(const std::vector<uint8_t>& image, const std::vector<uint8_t>& ours) {
  std::vector<uint8_t> out = image;
  if (ours.size() != image.size() || image.size() < kBanks * kBank) return out;
  for (const CallerRegion& r : caller_regions())
    for (uint32_t a = r.begin; a < r.end; a++) {
      const size_t off = rom_image_offset(a);
      if (!in_body_code(a) && off < out.size()) out[off] = ours[off];
    }
  return out;
}

}  // namespace b00test

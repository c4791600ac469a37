// The image of our own transcription of every bank: one 2 MiB LoROM image
// made from the build's unit images (build/roms) and every body's code at
// its code spans. The check of the bodies runs on it in the tests, `romrun
// --write-our-image` writes it, and the check against a player's ROM runs
// our code from a comparison's state on it to tell a state that does not
// fit the code from code that differs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/translation_info.h"

namespace b00test {

// Empty when a unit image of the build or its linker configuration cannot
// be read; `missing` then names it.
const std::vector<uint8_t>& our_image(std::string* missing = nullptr);

// The offset in a LoROM image of `addr` in the bank of `body`.
inline size_t lorom_offset(const BodyInfo& body, uint16_t addr) {
  return ((body.pc >> 16) & 0x3F) * 0x8000u + (addr - 0x8000u);
}

// The offset in the image of a 24-bit ROM address as the console maps this
// board's ROM: 32 KiB banks at $8000-$FFFF, and the banks from $40 on read
// through whole, 64 KiB a bank.
inline size_t rom_image_offset(uint32_t a) {
  const uint8_t bank = uint8_t(a >> 16);
  if (bank & 0x40) return size_t(bank & 0x3F) * 0x10000u + (a & 0xFFFF);
  return size_t(bank & 0x3F) * 0x8000u + ((a & 0xFFFF) - 0x8000u);
}

}  // namespace b00test

namespace b00test {

// The places of the check's callers of ours: the code that calls a body
// whose return ends its caller's frame, the landings its return finds and
// the wait both runs end at; and of the data our comparisons give the
// bodies that read ROM (a list a body walks, a table a body reads its
// targets from that our transcription places, the lists and tables that
// set a loader's work). They lie where our image has no code of the
// game's, so a player's ROM holds other bytes there: the check lays ours
// over them in the image it runs (not in the one whose bytes it compares),
// and both runs read the same bytes. [begin, end) 24-bit addresses.
struct CallerRegion {
  uint32_t begin, end;
};
const std::vector<CallerRegion>& caller_regions();
// Whether a body's code spans hold the 24-bit address.
bool in_body_code(uint32_t addr);
// `image` with the bytes of caller_regions() that no body's code holds
// taken from `ours` (unchanged when `ours` is empty or of another size).
std::vector<uint8_t> with_our_callers(const std::vector<uint8_t>& image, const std::vector<uint8_t>& ours);

}  // namespace b00test

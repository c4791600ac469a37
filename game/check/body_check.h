// The check of every translated body against a ROM image's own code: for
// each body of each bank of the program at each of its widths, the row
// harness's comparisons (its fixture's starting states, or its bank's
// plan) run natively and in the interpreter on the image's bytes, with and
// without the clocks, and our transcription's bytes are compared with the
// image's at the body's code spans. `romrun --check-bodies`, the user's
// ROM check of the tests (UserRom.*) and its tests without the game call it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/translation_info.h"

namespace b00test {

// kUnfit: the comparisons that differ all run the ROM's code into a BRK or
// COP (the states drawn for the body do not fit the code it calls at its
// widths), and the others are equal: the body is not proven, and the list
// names it with those that differ in behaviour.
enum class BodyVerdict { kEqual, kClocksOnly, kBehaviour, kUnfit };

struct BodyResult {
  uint8_t bank;
  const BodyInfo* body;
  BodyVerdict verdict;
  bool bytes_equal;   // our transcription's bytes are the image's at the body's code
  std::string first;  // the first difference found
};

// Checks the bodies of every bank of the program (of `only_bank` alone when
// it is 0-255; of those, the ones `only` takes when it is given) on
// `image`, printing one line per body and a table per bank to `out` (null:
// nothing printed).
std::vector<BodyResult> check_bodies(const std::vector<uint8_t>& image, FILE* out, int only_bank = -1,
                                     const std::function<bool(const BodyInfo&)>& only = {});

// Writes the entry addresses of the bodies that differ in behaviour or are
// not proven, one a line in hexadecimal, as HALVEX_LLE_INTERP_TARGET_FILE
// reads them. False when the file cannot be written.
bool write_interp_list(const std::string& path, const std::vector<BodyResult>& results);

}  // namespace b00test

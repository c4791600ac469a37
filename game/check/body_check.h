// The check of every translated body against a ROM image's own code: for
// each body of each bank of the program at each of its widths, the row
// harness's comparisons (its fixture's starting states, or its bank's
// plan) run the body natively and the image's code in the interpreter, with
// and without the clocks, and our transcription's bytes are compared with
// the image's at the body's code spans. `romrun --check-bodies`, the user's
// ROM check of the tests (UserRom.*) and its tests without the game call it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/check/fixtures.h"
#include "game/translation_info.h"

namespace b00test {

// What the check found of one body. A body stays native only when it is
// kEqual (or kClocksOnly, the same work in other clocks) with its bytes
// equal; kNeverEntered is not listed either (the program never selects the
// body); every other verdict lists it for the interpreter:
// kBehaviour: a comparison differs in what the body does;
// kUnfit: the comparisons that differ all run the image's code into a BRK
//   or COP, and so does our transcription's code from the same states (the
//   states drawn for the body do not fit the code it calls at its widths):
//   the body is not proven;
// kNotCompared: no comparison entered the body (its code was never run
//   natively against the image's);
// kBytesDiffer: every comparison agrees, but our transcription's bytes are
//   not the image's at the body's code spans (or, for a body the game never
//   enters at its widths, its bytes are not the image's);
// kNeverEntered: a body declared never entered by the game at its widths
//   (BodyInfo::never_entered: its routine's code cannot run at them, so no
//   comparison can prove it), with its bytes equal: it is not compared and
//   not listed, for the program never selects it.
enum class BodyVerdict { kEqual, kClocksOnly, kBehaviour, kUnfit, kNotCompared, kBytesDiffer, kNeverEntered };
constexpr int kBodyVerdictCount = 7;

// The verdict's words in the per-body line.
const char* verdict_text(BodyVerdict v);
// Whether the list for the interpreter names a body of this verdict.
inline bool verdict_listed(BodyVerdict v) {
  return v != BodyVerdict::kEqual && v != BodyVerdict::kClocksOnly && v != BodyVerdict::kNeverEntered;
}
// The per-bank and total table of `counts` (by verdict) and `bytes_equal`:
// "N bodies | equal ... | never entered K | bytes equal M".
std::string verdict_table(size_t bodies, const int* counts, int bytes_equal);

struct BodyResult {
  uint8_t bank;
  const BodyInfo* body;
  BodyVerdict verdict;
  bool bytes_equal;   // our transcription's bytes are the image's at the body's code
  std::string first;  // the first difference found
  uint64_t longest = 0;  // master clocks of its comparisons' longest run that returned
};

// Checks the bodies of every bank of the program (of `only_bank` alone when
// it is 0-255; of those, the ones `only` takes when it is given) on
// `image`, printing one line per body and a table per bank to `out` (null:
// nothing printed). `plan`, when given, makes the comparisons of every
// bank checked in place of its own (tests).
std::vector<BodyResult> check_bodies(const std::vector<uint8_t>& image, FILE* out, int only_bank = -1,
                                     const std::function<bool(const BodyInfo&)>& only = {},
                                     const BankPlan* plan = nullptr);

// The console's master clocks both runs of each comparison of `b` may take
// before they count as not returning (Harness::BoundByClock).
uint64_t check_clock_bound(const BodyInfo& b);

// A pass of a body's comparisons (with the clocks, without them, with the
// unfit states passed) ends at its first failure; while `on`, every pass
// runs every comparison (the plain way, which gives the same verdicts and
// texts: a test compares the two).
void check_whole_passes(bool on);

// Reads and verifies the image at `path` as the program does (malloc'd
// bytes, null with the reason in `err` when it is refused), or, when
// HALVEX_TEST_EXPECT_SHA256 and HALVEX_TEST_EXPECT_CRC32 are both set (the
// digests `romrun --write-our-image` prints), against those digests, which
// `*test_digests` then tells.
uint8_t* load_image_for_check(const char* path, size_t* size, char* err, size_t err_cap, bool* test_digests);

// Writes the entry addresses of the bodies whose verdict is listed
// (verdict_listed), one a line in hexadecimal, as
// HALVEX_LLE_INTERP_TARGET_FILE reads them. False when the file cannot be
// written.
bool write_interp_list(const std::string& path, const std::vector<BodyResult>& results);

}  // namespace b00test

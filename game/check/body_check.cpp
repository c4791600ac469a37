#include "game/check/body_check.h"

#include <algorithm>
#include <map>

#include <cstdlib>
#include <cstring>

#include "base/atomic_file.h"
#include "base/env.h"
#include "game/game_banks.h"
#include "game/rom_digests.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "game/check/our_image.h"
#include "runtime/rom/intake.h"

namespace b00test {

namespace {

// About three quarters of a second of the console's time (45 frames):
// more than ten times the clocks of the longest state of every body's
// comparisons on our image but those of clock_bound_for. Under it the steps
// a run of the interpreter bridge may take are cut in proportion
// (Harness::BoundByClock), so that a callee that runs away is stopped
// before the bound on both sides.
constexpr uint64_t kCheckClockBound = 16000000;

// The row harness's comparisons of one body on the loaded image.
Tally run_comparisons(Harness& h, const BodyInfo& b, const BankPlan* plan) {
  Tally t;
  if (plan) {
    plan->compare(h, b, t);
  } else if (auto it = fixtures().find(b.label); it == fixtures().end()) {
    t += CheckResult::Fail("no fixture for ") << b.label;
  } else {
    const Fixture& f = it->second;
    const Options opt = options_for(b);
    for (unsigned seed = 0; seed < 3; seed++) {
      const StartState s = start_for(b, f, seed);
      t += (f.outer ? h.Compare(f.outer, f.outer_pc, s, outer_options(opt)) : h.Compare(b.body, b.pc, s, opt))
           << " seed " << seed;
    }
  }
  return t;
}

bool s_whole_passes = false;  // check_whole_passes

// The same up to the first comparison that fails: a verdict and its text
// come from the first failure of a pass, the comparisons after it would
// tell nothing more.
Tally first_failure(Harness& h, const BodyInfo& b, const BankPlan* plan) {
  if (s_whole_passes) return run_comparisons(h, b, plan);
  Harness::EndAtFirstFailure(true);
  Tally t = run_comparisons(h, b, plan);
  Harness::EndAtFirstFailure(false);
  return t;
}

// The console's master clocks both runs of a comparison of `b` may take
// before they count as not returning: the same for both, whatever the
// machine's load. The routines that upload to the sound processor or fill
// the video memories do work that grows with the data they are given.
uint64_t clock_bound_for(const BodyInfo& b) {
  static const std::map<std::string, uint64_t> kLonger = {
      // A music set's blocks to the sound processor, a handshake a byte.
      {"upload_music_data", 384000000},
      {"set_level_music", 384000000},
      // Palettes and tile maps copied by counts their data gives.
      {"load_level_palettes", 192000000},
      {"CODE_00BAEA", 192000000},
      {"load_levelmode_0A_palettes", 192000000},
      {"CODE_17E1A6", 192000000},
      {"bank_17_E6DE", 192000000},
      // The routine a pointer names, whichever it is.
      {"execute_ptr", 96000000},
      // A transfer queue's entries, a Super FX program waited for, a panel's
      // and a level's set-up with the interpreter running their callees:
      // 10-14 M clocks on our image.
      {"process_tilemap_dma_queue", 48000000},
      {"CODE_17AD93", 48000000},
      {"CODE_11B8E2", 48000000},
      {"CODE_108B61", 48000000},
  };
  const auto it = kLonger.find(b.label);
  return it == kLonger.end() ? kCheckClockBound : it->second;
}

std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

void check_whole_passes(bool on) { s_whole_passes = on; }
uint64_t check_clock_bound(const BodyInfo& b) { return clock_bound_for(b); }

const char* verdict_text(BodyVerdict v) {
  switch (v) {
    case BodyVerdict::kEqual:
      return "equal";
    case BodyVerdict::kClocksOnly:
      return "differs in clocks only";
    case BodyVerdict::kBehaviour:
      return "differs in behaviour";
    case BodyVerdict::kUnfit:
      return "not proven (its states run our code and the ROM's into the same BRK or COP)";
    case BodyVerdict::kNotCompared:
      return "not compared (no comparison ran the body natively)";
    case BodyVerdict::kBytesDiffer:
      return "bytes differ (no comparison differs in behaviour)";
    case BodyVerdict::kNeverEntered:
      return "never entered by the game at its widths";
  }
  return "?";
}

std::string verdict_table(size_t bodies, const int* counts, int bytes_equal) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "%zu bodies | equal %d | differ in clocks only %d | differ in behaviour %d | not proven %d | "
                "not compared %d | bytes differ %d | never entered %d | bytes equal %d",
                bodies, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], counts[6], bytes_equal);
  return buf;
}

std::vector<BodyResult> check_bodies(const std::vector<uint8_t>& image, FILE* out, int only_bank,
                                     const std::function<bool(const BodyInfo&)>& only, const BankPlan* given) {
  std::vector<BodyResult> all;
  // Our transcription's code, where a comparison's reference meets a BRK or
  // COP: a state that runs ours into one as well does not fit the code.
  const std::vector<uint8_t>& ours = our_image();
  // The image the comparisons run: the player's, with our callers in their
  // places (a body's bytes are compared with the player's own).
  const std::vector<uint8_t> run_image = with_our_callers(image, ours);
  Harness h;
  Harness::PinImage(&run_image);
  for (size_t k = 0; k < kGameBankCount; k++) {
    const GameBank& bank = kGameBanks[k];
    if (only_bank >= 0 && bank.bank != only_bank) continue;
    size_t n_rows = 0, n_bodies = 0;
    const DispatchEntry* bank_rows = bank.rows(&n_rows);
    const BodyInfo* bodies = bank.bodies(&n_bodies);
    std::vector<const BodyInfo*> checked;
    for (size_t i = 0; i < n_bodies; i++)
      if (!only || only(bodies[i])) checked.push_back(&bodies[i]);
    if (checked.empty()) continue;
    auto p = bank_plans().find(bank.bank);
    const BankPlan* plan = given ? given : p != bank_plans().end() ? &p->second : nullptr;
    std::vector<DispatchEntry> rows = plan ? plan->rows() : std::vector<DispatchEntry>(bank_rows, bank_rows + n_rows);
    const bool loaded = h.Load(plan ? plan->image : "", rows.data(), rows.size());
    int counts[kBodyVerdictCount] = {}, bytes_equal = 0;
    for (const BodyInfo* body : checked) {
      const BodyInfo& b = *body;
      BodyResult r{bank.bank, &b, BodyVerdict::kEqual, body_bytes_match(b, image.data(), image.size()), {}, 0};
      h.UnderCheck(&b);
      Harness::BoundByClock(check_clock_bound(b));
      if (b.never_entered) {
        // No state at its widths runs its routine's code to an end: its
        // bytes alone tell whether the image holds the code it was built from.
        r.verdict = r.bytes_equal ? BodyVerdict::kNeverEntered : BodyVerdict::kBytesDiffer;
      } else if (!loaded) {
        r.verdict = BodyVerdict::kBehaviour;
        r.first = "the image does not load";
      } else if (const Tally with = first_failure(h, b, plan); with.failures()) {
        Harness::CompareClocks(false);
        const Tally without = first_failure(h, b, plan);
        bool unfit = false;
        if (without.failures()) {
          Harness::PassUnfitRuns(true, &ours);
          unfit = first_failure(h, b, plan).failures() == 0 && Harness::UnfitRuns() > 0;
          Harness::PassUnfitRuns(false);
        }
        Harness::CompareClocks(true);
        r.verdict = unfit ? BodyVerdict::kUnfit : without.failures() ? BodyVerdict::kBehaviour : BodyVerdict::kClocksOnly;
        r.first = one_line(without.failures() ? without.first() : with.first());
      }
      r.longest = Harness::LongestRun();
      if (loaded && !b.never_entered && !verdict_listed(r.verdict) && Harness::NativeComparisons() == 0) {
        r.verdict = BodyVerdict::kNotCompared;
        if (Harness::BoundedComparisons() > 0)
          r.first = "both runs of every comparison that entered it ran past the bound of " +
                    std::to_string(Harness::ClockBound()) + " master clocks";
        else if (Harness::HiddenCodeComparisons() > 0)
          r.first = "the Super FX held the ROM where the body's code lies in every comparison that entered it";
      }
      Harness::BoundByClock(0);
      if (!r.bytes_equal && !verdict_listed(r.verdict)) r.verdict = BodyVerdict::kBytesDiffer;
      h.UnderCheck(nullptr);
      counts[int(r.verdict)]++;
      bytes_equal += r.bytes_equal;
      if (out) {
        std::fprintf(out, "%s %-40s %s%s%s; transcription bytes %s\n", bank.stem, b.name, verdict_text(r.verdict),
                     r.first.empty() ? "" : ": ", r.first.c_str(), r.bytes_equal ? "equal the ROM's" : "differ from the ROM's");
      }
      all.push_back(std::move(r));
    }
    h.Unload();
    if (out) std::fprintf(out, "%s: %s\n", bank.stem, verdict_table(checked.size(), counts, bytes_equal).c_str());
  }
  Harness::PinImage(nullptr);
  return all;
}

namespace {
// A hexadecimal digest of `n` bytes into `out`; false when it is not one.
bool parse_hex(const char* s, uint8_t* out, size_t n) {
  if (!s || std::strlen(s) != 2 * n) return false;
  for (size_t i = 0; i < n; i++) {
    char byte[3] = {s[2 * i], s[2 * i + 1], 0};
    char* end = nullptr;
    out[i] = uint8_t(std::strtoul(byte, &end, 16));
    if (*end) return false;
  }
  return true;
}
}  // namespace

uint8_t* load_image_for_check(const char* path, size_t* size, char* err, size_t err_cap, bool* test_digests) {
  uint8_t sha[32];
  const char* test_sha = halvex_env_now("HALVEX_TEST_EXPECT_SHA256");
  const char* test_crc = halvex_env_now("HALVEX_TEST_EXPECT_CRC32");
  *test_digests = test_sha && test_crc && parse_hex(test_sha, sha, sizeof sha);
  return *test_digests ? load_and_verify_rom_expect(path, size, err, err_cap, sha,
                                                    uint32_t(std::strtoul(test_crc, nullptr, 16)))
                       : load_and_verify_rom(path, size, err, err_cap);
}

bool write_interp_list(const std::string& path, const std::vector<BodyResult>& results) {
  std::vector<uint32_t> pcs;
  for (const BodyResult& r : results)
    if (verdict_listed(r.verdict)) pcs.push_back(r.body->pc & 0xFFFFFF);
  std::sort(pcs.begin(), pcs.end());
  pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
  std::string text =
      "# Bodies not shown equal to this ROM's code (bytes or behaviour differ, not compared, not proven): the "
      "interpreter runs them.\n";
  char line[16];
  for (uint32_t pc : pcs) {
    std::snprintf(line, sizeof line, "%06X\n", pc);
    text += line;
  }
  return halvex_write_file_atomic(path.c_str(), text.data(), text.size(), "body list");
}

}  // namespace b00test

#include "game/check/body_check.h"

#include <algorithm>

#include "base/atomic_file.h"
#include "game/game_banks.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"

namespace b00test {

namespace {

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

std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

const char* verdict_text(BodyVerdict v) {
  switch (v) {
    case BodyVerdict::kEqual:
      return "equal";
    case BodyVerdict::kClocksOnly:
      return "differs in clocks only";
    case BodyVerdict::kBehaviour:
      return "differs in behaviour";
    case BodyVerdict::kUnfit:
      return "not proven (its states run the code into a BRK or COP)";
  }
  return "?";
}

}  // namespace

std::vector<BodyResult> check_bodies(const std::vector<uint8_t>& image, FILE* out, int only_bank,
                                     const std::function<bool(const BodyInfo&)>& only) {
  std::vector<BodyResult> all;
  Harness h;
  Harness::PinImage(&image);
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
    const BankPlan* plan = p != bank_plans().end() ? &p->second : nullptr;
    std::vector<DispatchEntry> rows = plan ? plan->rows() : std::vector<DispatchEntry>(bank_rows, bank_rows + n_rows);
    const bool loaded = h.Load(plan ? plan->image : "", rows.data(), rows.size());
    h.SetBounds(1000, 2000000);
    int counts[4] = {}, bytes_equal = 0;
    for (const BodyInfo* body : checked) {
      const BodyInfo& b = *body;
      BodyResult r{bank.bank, &b, BodyVerdict::kEqual, body_bytes_match(b, image.data(), image.size()), {}};
      if (!loaded) {
        r.verdict = BodyVerdict::kBehaviour;
        r.first = "the image does not load";
      } else if (const Tally with = run_comparisons(h, b, plan); with.failures()) {
        Harness::CompareClocks(false);
        const Tally without = run_comparisons(h, b, plan);
        bool unfit = false;
        if (without.failures()) {
          Harness::PassUnfitRuns(true);
          unfit = run_comparisons(h, b, plan).failures() == 0 && Harness::UnfitRuns() > 0;
          Harness::PassUnfitRuns(false);
        }
        Harness::CompareClocks(true);
        r.verdict = unfit ? BodyVerdict::kUnfit : without.failures() ? BodyVerdict::kBehaviour : BodyVerdict::kClocksOnly;
        r.first = one_line(without.failures() ? without.first() : with.first());
      }
      counts[int(r.verdict)]++;
      bytes_equal += r.bytes_equal;
      if (out) {
        std::fprintf(out, "%s %-40s %s%s%s; transcription bytes %s\n", bank.stem, b.name, verdict_text(r.verdict),
                     r.first.empty() ? "" : ": ", r.first.c_str(), r.bytes_equal ? "equal the ROM's" : "differ from the ROM's");
      }
      all.push_back(std::move(r));
    }
    h.Unload();
    if (out) {
      std::fprintf(out,
                   "%s: %zu bodies | equal %d | differ in clocks only %d | differ in behaviour %d | not proven %d | "
                   "bytes equal %d\n",
                   bank.stem, checked.size(), counts[0], counts[1], counts[2], counts[3], bytes_equal);
    }
  }
  Harness::PinImage(nullptr);
  return all;
}

bool write_interp_list(const std::string& path, const std::vector<BodyResult>& results) {
  std::vector<uint32_t> pcs;
  for (const BodyResult& r : results)
    if (r.verdict == BodyVerdict::kBehaviour || r.verdict == BodyVerdict::kUnfit) pcs.push_back(r.body->pc & 0xFFFFFF);
  std::sort(pcs.begin(), pcs.end());
  pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
  std::string text =
      "# Bodies that differ in behaviour from this ROM's code, or that it does not prove: the interpreter runs "
      "them.\n";
  char line[16];
  for (uint32_t pc : pcs) {
    std::snprintf(line, sizeof line, "%06X\n", pc);
    text += line;
  }
  return halvex_write_file_atomic(path.c_str(), text.data(), text.size(), "body list");
}

}  // namespace b00test

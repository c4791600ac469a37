// Per-routine fixtures of the bank-00 bodies: how each is entered and the
// memory and registers it needs to run to its end, and the starting states
// generated from them (registers within the body's widths, the other flags
// and, where the routine allows, the direct page varied by the seed).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/translation_info.h"
#include "game/check/harness.h"

namespace b00test {

struct Fixture {
  const char* image = "bank00_core";  // the test image holding the routine
  uint8_t kind = 3;                   // entered by JSL (3) or JSR (2)
  bool free_dp = false;               // D may move off $0000
  std::function<void(StartState&, std::mt19937&)> prepare;
  // A routine that returns past its caller runs under a caller of ours, as
  // the game's callers call it: `outer` natively, the code at `outer_pc` of
  // the image in the interpreter. While the body is under check the
  // reference runs the callees as the native run does (a callee without a
  // body in the interpreter bridge), and one that returns past the body
  // into our caller's frame has the caller go on after its call, as the
  // native caller does; else it interprets every call itself
  // (Options::outer).
  RecompBody outer = nullptr;
  uint32_t outer_pc = 0;
};

// By routine label.
const std::map<std::string, Fixture>& fixtures();
StartState start_for(const BodyInfo& b, const Fixture& f, unsigned seed);
// The comparison options of a body: its hand-over sites, and what of its
// result depends on the beam by design.
Options options_for(const BodyInfo& b);
// How the row harness runs the bodies of a bank that has a plan of its own
// (a bank without one runs each body from its fixture above): the image and
// table the bank's bodies run in, and the comparisons of one body in the
// harness loaded with them.
struct BankPlan {
  const char* image;
  std::function<std::vector<DispatchEntry>()> rows;
  // Each comparison's result goes into the tally.
  std::function<void(Harness&, const BodyInfo&, Tally&)> compare;
};
// By bank number (the plans of game/check/bank_plans.h).
const std::map<uint8_t, BankPlan>& bank_plans();

// The options of a run under a fixture's `outer` caller.
inline Options outer_options(Options opt) {
  opt.outer = true;
  return opt;
}

}  // namespace b00test

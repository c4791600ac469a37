// Native-against-interpreter comparison of translated routines: the same
// starting state runs once through the routine's 65816 code in a plain
// interpreter and once through its native body; registers, flags, every
// memory and the console's register state, the result and the clocks are
// compared. Reusable for every translated bank: load an image whose code
// sits at the routines' ROM addresses, then Compare() per starting state.
//
// Both runs happen as inside a frame of the frame driver: the APU runs on
// the CPU's master clock, and both pay the DRAM refresh (the interpreted
// run after every instruction, the native one at its block heads), so the
// master clocks of the two agree exactly. Both are bounded (SetBounds): an
// interpreted run by a step count, a native one by the frame watchdog.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/check/check_result.h"
#include "game/translation_info.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bodies/kit.h"

struct Interp816;

namespace b00test {

struct StartState {
  uint16_t a = 0, x = 0, y = 0, dp = 0, s = 0x01F0;
  uint8_t db = 0;
  uint8_t p = 0x30;        // N V M X D I Z C; M and X give the widths
  uint8_t kind = 3;        // how the routine is entered: 3 JSL, 2 JSR
  uint32_t caller = 0x00F000;  // address of the calling instruction
  // Bytes written through the bus before the run (24-bit address, bytes).
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mem;
  // Extra set-up after the registers and memory (joypad words, clocks ...).
  std::function<void()> setup;
  uint64_t clock_offset = 0;  // master clocks added to the base clock
  // Both runs as inside an interrupt handler the interpreter runs (the
  // interrupt context of the tier entry points).
  bool interrupt = false;
  // A scripted H/V counter latch: the n-th latch of a run ($2137 read, WRIO)
  // takes the n-th (H in master clocks 0-1363, V line) pair, the last one
  // again once they are used up, so that the native and the interpreted run
  // read the same counters whatever clock each reads them at. Empty: the beam.
  std::vector<std::pair<uint16_t, uint16_t>> beam;
};

// The two bytes of a little-endian word, as StartState::mem takes them.
inline std::vector<uint8_t> w16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// A byte and a little-endian word written through the bus before the run.
inline void put8(StartState& s, uint32_t addr, uint8_t v) { s.mem.push_back({addr, {v}}); }
inline void put16(StartState& s, uint32_t addr, uint16_t v) { s.mem.push_back({addr, w16(v)}); }
// The screen forced blank ($2100 = $80) through the bus, from a set-up.
void forced_blank();

struct Outcome {
  CpuState cpu{};
  int result = 0;
  uint64_t cycles = 0;   // CPU cycles of the run
  uint64_t master = 0;   // master clocks of the run
  std::vector<uint8_t> wram;
  std::vector<uint8_t> sram;
  std::vector<uint8_t> console;  // PPU memories and registers, DMA channels, system registers
  std::vector<uint8_t> gsu;      // the Super FX's registers (superfx_registers)
  bool finished = true;  // false: the run hit its bound (see Harness::SetBounds, BoundByClock)
  // The state at the first site handed to the interpreter (Options::handovers),
  // the clocks counted from the run's start.
  kit::HandoverProbe handover{};
  // The state at the body's first tail jump (a jump from its own code to
  // another routine's entry), the clocks counted from the run's start.
  kit::HandoverProbe tail{};
  // The interpreted run executed a BRK or COP (counted in the harness's own
  // steps): the first one's 24-bit address and opcode.
  bool soft_interrupt = false;
  uint32_t soft_interrupt_at = 0;
  uint8_t soft_interrupt_op = 0;
  // The interpreted run fetched an instruction of the body's own code
  // (Options::code) whose byte on the bus was not the image's there (the
  // Super FX held the game pak ROM): it did not run the body's code.
  bool code_hidden = false;
};

// The little-endian word at work-RAM offset a after a run.
inline uint16_t wram16(const Outcome& o, uint32_t a) { return uint16_t(o.wram[a] | (o.wram[a + 1] << 8)); }

struct Options {
  bool clocks = true;       // compare cycles and master clocks
  bool console = true;      // compare the console's memories and registers
  bool registers = true;
  bool superfx = false;     // compare the Super FX's registers (superfx_options)
  uint16_t ignore_a_mask = 0;  // bits of A not compared (beam-dependent values)
  std::vector<std::pair<uint32_t, uint32_t>> ignore_wram;  // [begin, end) offsets
  std::vector<std::pair<uint32_t, uint32_t>> ignore_sram;  // [begin, end) offsets of the cartridge RAM
  // The reference run hands over to the interpreter tier where the native
  // body does, so that both runs time that code alike: a JSR or JSL to a
  // routine without a body for the widths in force runs it through
  // interp_tier_run_call_frame, and at each of `handovers` (24-bit sites the
  // body leaves to the interpreter) the rest runs through
  // interp_tier_dispatch_balanced; a tail jump from the body's code (`code`)
  // into a routine without a body for the widths in force runs through
  // interp_tier_dispatch_tail, as the body makes it.
  bool tier = true;
  // The comparison runs under a caller of ours (outer_options): the
  // reference resolves a callee's return past the body by the body's frame,
  // which it knows while the body is under check (Harness::UnderCheck); with
  // none under check it interprets every call itself.
  bool outer = false;
  std::vector<uint32_t> handovers;
  // Of those, the sites handed over as a tail (interp_tier_dispatch_tail),
  // and the sites where the body hands over only when a check at run time
  // says so (a callee that left other widths, a pointer or table index
  // without a known target): the reference hands over there exactly when
  // the native run did.
  std::vector<uint32_t> tails;
  std::vector<uint32_t> checked;
  // Of the checked sites, those where the body checks the widths after a
  // call: the site and the widths ((M << 1) | X) the code after it was read
  // at. The reference hands over there whenever it arrives at other widths.
  std::vector<std::pair<uint32_t, uint8_t>> widths_checked;
  // The body's own code (its translated bytes, in the routine's bank): the
  // reference notes the state when a jump or branch from there leaves it.
  std::vector<std::pair<uint32_t, uint32_t>> code;  // [begin, end) 24-bit
  // Non-zero: the reference runs until it reaches this 24-bit address (see
  // Harness::CompareUntil) instead of ending at the first return that
  // leaves S above its entry S.
  uint32_t until = 0;
  // A routine that never returns: both runs are expected to end at their
  // bounds (Harness::SetBounds), and do not count as failed for it.
  bool endless = false;
};

// The hand-over sites of a body's record (24-bit sites with the flags of
// game/translation_info.h above them) into `opt`.
void take_handovers(Options& opt, const uint32_t* sites, size_t count);

// The build's test image NAME.sfc (build/roms); empty when it cannot be read.
std::vector<uint8_t> test_image(const std::string& name);

class Harness {
 public:
  // Loads NAME.sfc of the build's test images (build/roms) as the console's
  // cartridge and selects `rows` as the program's dispatch table (sorted by
  // address). The bodies of the program's banks whose code the image does
  // not hold as our transcription has it (a test image's stand-ins) go on
  // the interpreted-target list until Unload: wherever they are entered,
  // direct calls from other bodies included, the interpreter runs the
  // image's code there, as the reference run does.
  bool Load(const std::string& rom_name, const DispatchEntry* rows, size_t count);
  // The same with an image in memory (the user's ROM).
  bool LoadImage(std::vector<uint8_t> image, const DispatchEntry* rows, size_t count);
  void Unload();

  // `pc`, when given, is the routine's entry: the native run starts in its
  // bank (PB), as a call makes it and as the interpreted run starts.
  Outcome RunNative(RecompBody body, const StartState& st, uint32_t pc = kNoEntry);
  static constexpr uint32_t kNoEntry = ~0u;
  Outcome RunInterp(uint32_t pc, const StartState& st, const Options* opt = nullptr);
  // Runs both and compares. `what` names the case in failure messages.
  CheckResult Compare(RecompBody body, uint32_t pc, const StartState& st,
                                     const Options& opt = Options());
  CheckResult Diff(const Outcome& nat, const Outcome& ref, const Options& opt);

  // Native run entered as the game enters it: interpreted code at
  // `caller_pc` calls the routine and the interpreter bridge bounces into its
  // body (checked by `body_name` being the last routine entered); the
  // reference interprets the same caller throughout. Clocks are not compared.
  CheckResult CompareBounced(uint32_t caller_pc, const char* body_name,
                                            const StartState& st, const Options& opt = Options());

  // Both runs from interpreted code of the image at `caller_pc` (the code
  // of an outer caller, `st`'s call frame under it) until that code reaches
  // `stop_pc`, a wait on a flag byte (`LDA abs` / `BNE` back to it) that
  // ends at once: the flag is cleared before the run. The native run goes
  // as the frame driver runs the game's code: the interpreter bounces into
  // the bodies it calls, and where a body's return is resolved by handing
  // the rest to the interpreter (a return that pulls bytes its own call
  // never pushed, taking S past the routine's frame), the interpreter goes
  // on at the target the pulled bytes name. The reference interprets
  // throughout, wherever those returns lead. Registers, S, memory, the
  // console and the clocks are compared, and the native run must have
  // entered a body; `native`, when given, receives its outcome.
  CheckResult CompareUntil(uint32_t caller_pc, uint32_t stop_pc, const StartState& st,
                                          const Options& opt = Options(), Outcome* native = nullptr);

  // A routine that branches to itself for ever (one instruction, a pass
  // each): the native run for `native_ms` of wall time, the interpreted one
  // for as many passes as the native body made; both must be ended by their
  // bounds with the same registers, memory, console and clocks.
  CheckResult CompareSpin(RecompBody body, uint32_t pc, const StartState& st, uint64_t native_ms = 2);

  std::vector<uint8_t>& image() { return image_; }
  // The bodies of these entries run wherever they are called although the
  // image holds other code there (a test that calls them from bodies of its
  // own); the others whose code the image does not hold stay on the list.
  // Empty: as Load leaves it.
  void CallDirectly(const std::vector<uint32_t>& entries);

  // Whether comparisons compare the clocks (all of them do unless their
  // options say otherwise; off, none does): the check against a player's
  // ROM tells a body that differs only in its clocks from one that differs
  // in what it does.
  static void CompareClocks(bool on);
  // While `image` is pinned (null: none), Load loads it whatever image it
  // is asked for: the banks' own comparisons run on it.
  static void PinImage(const std::vector<uint8_t>* image);
  // While on, a comparison whose interpreted run executes a BRK or COP (in
  // its own steps or in a callee the interpreter bridge runs for it: the
  // callees run as in the other passes) counts as equal and is counted
  // (UnfitRuns): its
  // state runs the image's code into bytes that are no code at the widths
  // in force, so it tells nothing of the body. The check against a ROM
  // tells such a body apart from one that differs.
  // A comparison counts as unfit only when our own transcription, run in
  // the interpreter from the same state, meets a BRK or COP as well: `ours`
  // (null: none, and no comparison counts as unfit) is the image of our
  // transcription, of the size of the image under check. Where only the
  // image's code meets one, the image's code differs from ours.
  static void PassUnfitRuns(bool on, const std::vector<uint8_t>* ours = nullptr);
  static long UnfitRuns();

  // The body under check (null: none). It runs natively wherever it is
  // entered, whatever the image holds at its code, so that no comparison
  // turns into the interpreter against itself; and each comparison whose
  // reference run enters its entry at its widths is counted
  // (NativeComparisons, from 0 again at each call), for a body that no
  // comparison reaches is not proven by any. A comparison of the body
  // itself counts only from a state at the body's widths: the program
  // never selects it at others. While a body is under check, the reference
  // runs every other body natively where its code calls or jumps to one (a
  // callee whose code runs in the body aside), under a level of its own on
  // the recompiled-call stack: both runs have the same callees, and differ
  // in the body alone.
  void UnderCheck(const BodyInfo* body);
  static long NativeComparisons();

  // The console, registers and memory of `st` (its call's return address
  // pushed), for runs the caller drives itself.
  void Prepare(const StartState& st) { Restore(st); }

  // Bounds of one run: wall-clock milliseconds of a native run (the frame
  // watchdog ends it) and instructions of an interpreted one. While a clock
  // bound is set (BoundByClock) both are left aside.
  void SetBounds(uint64_t native_ms, long interp_steps) {
    watchdog_ms_ = native_ms;
    interp_steps_ = interp_steps;
  }
  // Both runs of every comparison bounded by the same count of the same
  // thing, `master` clocks of the console from the run's start (0: the
  // bounds of SetBounds): the native run by the frame watchdog looking at
  // the clock on every call, the interpreted one before each of its
  // instructions; and every run of the interpreter bridge under either (the
  // callees without a body, the code a body hands over to) has the same
  // step cap, so that a callee that runs away stops at the same step on
  // both sides and the body goes on after it alike. A run is ended by its
  // bound when it has not returned before its clock passed it; a
  // comparison whose two runs are both ended so is not compared
  // (BoundedComparisons) and does not fail, for where each run was stopped
  // tells nothing of the body. No wall clock enters a comparison then.
  static void BoundByClock(uint64_t master);
  static uint64_t ClockBound();
  // The comparisons since UnderCheck whose two runs both ran to the clock
  // bound.
  static long BoundedComparisons();
  // The comparisons since UnderCheck whose reference found the body's code
  // hidden (Outcome::code_hidden): they are not compared and do not fail,
  // for the reference did not run the body's code.
  static long HiddenCodeComparisons();
  // The master clocks of the longest run since UnderCheck that returned
  // (within its bound, where one is set).
  static uint64_t LongestRun();
  // While on, once a comparison has failed the later ones do not run and
  // pass (counted neither as native nor as bounded): where the first failure
  // alone decides, the rest would only cost time. From no failure again at
  // each call that turns it on.
  static void EndAtFirstFailure(bool on);

 private:
  void Restore(const StartState& st);
  // Whether the reference hands over at the checked site `site` it has
  // reached: where the body checks the widths, when they differ from those
  // the code after the call was read at; elsewhere when the native run did.
  bool checked_hand_over(const Options& opt, uint32_t site, const ::Interp816* in) const;
  void Capture(Outcome& out, uint64_t start_cycles, uint64_t start_master);

  std::vector<uint8_t> image_;
  std::vector<uint8_t> base_console_;
  std::vector<uint8_t> base_wram_;
  std::vector<uint8_t> base_sram_;
  CpuState base_cpu_{};
  std::vector<uint8_t> base_apu_sched_;
  uint64_t base_beam_clock_ = 0;
  uint8_t base_memsel_ = 0;  // MEMSEL's FastROM bit, which the snapshot leaves out
  std::vector<uint8_t> base_ppu_ports_;  // the PPU's port latches and status, which it leaves out too
  std::vector<uint32_t> checked_taken_;  // checked sites the native run handed over at
  std::vector<uint32_t> direct_;         // CallDirectly's entries
  uint64_t watchdog_ms_ = 3000;
  long interp_steps_ = 4000000;
};

}  // namespace b00test

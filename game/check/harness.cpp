#include "game/check/harness.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "base/env.h"
#include "base/file_read.h"
#include "base/saveload.h"
#include "game/game_banks.h"
#include "game/translation_info.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "cpu/interp816.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/audio/apu.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/memory_map.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "game/check/our_image.h"
#include "game/check/superfx_fixture.h"

namespace b00test {

void forced_blank() { cpu_write8(&g_cpu, 0, 0x2100, 0x80); }

namespace {

const GameInfo kHarnessGame = {"harness", nullptr, nullptr, nullptr, nullptr, "save", nullptr,
                               nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

// The reference run's bus time: every access at its region's speed.
uint32_t s_accesses = 0;
uint64_t s_access_master = 0;

uint8_t h_read(void* owner, uint32_t a) {
  s_accesses++;
  s_access_master += cpu_region_speed(a);
  // The interpreter fetches every byte it reads, as the console's bridge
  // has it: a register's undriven bits are the bus's last byte.
  g_cpu_bus_operand_on_bus = 1;
  const uint8_t v = cpu_read8(static_cast<CpuState*>(owner), uint8_t(a >> 16), uint16_t(a));
  g_cpu_bus_operand_on_bus = 0;
  return v;
}
void h_write(void* owner, uint32_t a, uint8_t v) {
  s_accesses++;
  s_access_master += cpu_region_speed(a);
  cpu_write8(static_cast<CpuState*>(owner), uint8_t(a >> 16), uint16_t(a), v);
}

template <typename T>
void append(std::vector<uint8_t>& v, const T* p, size_t n) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  v.insert(v.end(), b, b + n * sizeof(T));
}

// What a routine's register writes leave in the console.
std::vector<uint8_t> console_state() {
  std::vector<uint8_t> v;
  const Ppu* p = g_snes->ppu;
  append(v, reinterpret_cast<const uint8_t*>(p), 64);
  append(v, p->vram, 0x8000);
  append(v, p->cgram, 256);
  append(v, p->oam, 256);
  append(v, p->highOam, 32);
  for (const DmaChannel& ch : g_snes->dma->channel) {
    const uint8_t regs[] = {ch.bAdr, uint8_t(ch.aAdr), uint8_t(ch.aAdr >> 8), ch.aBank,
                            uint8_t(ch.size), uint8_t(ch.size >> 8), ch.indBank, ch.mode,
                            ch.fixed, ch.decrement, ch.indirect, ch.fromB};
    append(v, regs, sizeof regs);
  }
  const Snes* s = g_snes;
  const uint16_t sys[] = {s->nmiEnabled, s->hIrqEnabled, s->vIrqEnabled, s->hTimer, s->vTimer,
                          s->autoJoyEnabled, uint16_t(s->wramPortAddr), uint16_t(s->wramPortAddr >> 16),
                          s->multiplicand, s->multiplyResult, s->dividend, s->divideResult};
  append(v, sys, sizeof sys / sizeof sys[0]);
  return v;
}

// The console's saved state in memory: written, then read back from the start.
struct StateBuffer {
  SaveLoadInfo sli;  // first member: the callbacks receive it
  std::vector<uint8_t> data;
  size_t pos = 0;
  bool writing = true;

  StateBuffer() {
    sli.func = &StateBuffer::func;
    sli.peek = nullptr;
  }
  void rewind_for_load() {
    writing = false;
    pos = 0;
    sli.peek = &StateBuffer::peekf;
  }
  static void func(SaveLoadInfo* s, void* buf, size_t len) {
    auto* self = reinterpret_cast<StateBuffer*>(s);
    if (self->writing) {
      auto* b = static_cast<uint8_t*>(buf);
      self->data.insert(self->data.end(), b, b + len);
    } else if (self->pos + len <= self->data.size()) {
      std::memcpy(buf, self->data.data() + self->pos, len);
      self->pos += len;
    }
  }
  static int peekf(SaveLoadInfo* s, size_t off, void* buf, size_t len) {
    auto* self = reinterpret_cast<StateBuffer*>(s);
    if (self->pos + off + len > self->data.size()) return 0;
    std::memcpy(buf, self->data.data() + self->pos + off, len);
    return 1;
  }
};

// The PPU's port latches and status (the VRAM, CGRAM and OAM addresses and
// buffers, the write-twice latches of the scroll and Mode 7 registers, the
// counters' latch ...), which its snapshot block leaves out: from `vramAddr`
// up to the widescreen configuration.
constexpr size_t kPpuPortsBegin = offsetof(Ppu, vramAddr);
constexpr size_t kPpuPortsEnd = offsetof(Ppu, wsLeft);
std::vector<uint8_t> ppu_ports() {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(g_snes->ppu);
  return std::vector<uint8_t>(p + kPpuPortsBegin, p + kPpuPortsEnd);
}
void ppu_ports_restore(const std::vector<uint8_t>& v) {
  if (v.size() == kPpuPortsEnd - kPpuPortsBegin)
    std::memcpy(reinterpret_cast<uint8_t*>(g_snes->ppu) + kPpuPortsBegin, v.data(), v.size());
}

std::vector<uint8_t> console_blob() {
  StateBuffer b;
  snes_saveload(g_snes, &b.sli);
  return b.data;
}


}  // namespace

void take_handovers(Options& opt, const uint32_t* sites, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const uint32_t site = sites[i] & 0xFFFFFF;
    opt.handovers.push_back(site);
    if (sites[i] & kHandoverTail) opt.tails.push_back(site);
    if (sites[i] & kHandoverChecked) opt.checked.push_back(site);
    if (sites[i] & kHandoverWidths)
      opt.widths_checked.push_back({site, uint8_t((sites[i] >> 27 & 1) << 1 | (sites[i] >> 28 & 1))});
  }
}

namespace {
// Whether the native run enters `target` as a body at the widths in force:
// a row of the loaded table has one, or the program has one there that is
// not on the interpreted-target list (a body of another bank, which bodies
// call directly). The reference interprets such a callee itself; the others
// run through the interpreter tier, as the native run has them.
bool enters_a_body(CpuState* c, uint32_t target) {
  if (_cpu_dispatch_lookup(c, target)) return true;
  static const std::map<uint32_t, uint8_t> kWidths = [] {
    std::map<uint32_t, uint8_t> m;
    for (size_t k = 0; k < kGameBankCount; k++) {
      size_t n = 0;
      const BodyInfo* b = kGameBanks[k].bodies(&n);
      for (size_t i = 0; i < n; i++) m[b[i].pc & 0xFFFFFF] |= uint8_t(1u << b[i].widths);
    }
    return m;
  }();
  const auto it = kWidths.find(target & 0xFFFFFF);
  if (it == kWidths.end()) return false;
  const unsigned w = ((c->mf & 1u) << 1) | (c->xf & 1u);
  return ((it->second >> w) & 1) && !rtl_aot_node_denied(target);
}

// The program's body at `target` for the widths in force (null: none).
const BodyInfo* body_info_at(CpuState* c, uint32_t target) {
  static const std::map<uint32_t, const BodyInfo*> kBodies = [] {
    std::map<uint32_t, const BodyInfo*> m;
    for (size_t k = 0; k < kGameBankCount; k++) {
      size_t n = 0;
      const BodyInfo* b = kGameBanks[k].bodies(&n);
      for (size_t i = 0; i < n; i++) m[((b[i].pc & 0xFFFFFF) << 2) | b[i].widths] = &b[i];
    }
    return m;
  }();
  const unsigned w = ((c->mf & 1u) << 1) | (c->xf & 1u);
  const auto it = kBodies.find(((target & 0xFFFFFF) << 2) | w);
  return it == kBodies.end() ? nullptr : it->second;
}
// Whether one of `sites` lies in the code of `b`.
bool holds_a_site(const BodyInfo& b, const std::vector<uint32_t>& sites) {
  for (uint32_t site : sites) {
    if (((site >> 16) & 0xFF) != ((b.pc >> 16) & 0xFF)) continue;
    for (uint16_t k = 0; k < b.code_count; k++)
      if (uint16_t(site) >= b.code[k].addr && uint32_t(uint16_t(site)) < uint32_t(b.code[k].addr) + b.code[k].length)
        return true;
  }
  return false;
}
}  // namespace

namespace {
// The interrupt context of a run that asks for it, for as long as it lasts.
struct InterruptScope {
  explicit InterruptScope(bool on) : on(on) {
    if (on) cpu_interrupt_context_enter();
  }
  ~InterruptScope() {
    if (on) cpu_interrupt_context_leave();
  }
  bool on;
};
bool has(const std::vector<uint32_t>& v, uint32_t a) { return std::find(v.begin(), v.end(), a) != v.end(); }

// The scripted latch of a run (StartState::beam) in place of the beam.
std::vector<std::pair<uint16_t, uint16_t>> s_beam_script;
size_t s_beam_next = 0;
PpuBeamSource s_console_beam = nullptr;
void scripted_beam(uint16_t* h, uint16_t* v) {
  const auto& p = s_beam_script[std::min(s_beam_next, s_beam_script.size() - 1)];
  s_beam_next++;
  *h = p.first;
  *v = p.second;
}
void beam_script_begin(const StartState& st) {
  if (st.beam.empty()) return;
  if (ppu_beamSource() != &scripted_beam) s_console_beam = ppu_beamSource();
  s_beam_script = st.beam;
  s_beam_next = 0;
  ppu_setBeamSource(&scripted_beam);
}
void beam_script_end() {
  if (ppu_beamSource() == &scripted_beam) ppu_setBeamSource(s_console_beam);
}
}  // namespace

namespace {
bool s_clocks_compared = true;
const std::vector<uint8_t>* s_pinned_image = nullptr;
bool s_pass_unfit = false;
long s_unfit_runs = 0;
const std::vector<uint8_t>* s_ours = nullptr;
// Whether our transcription's code met a BRK or COP as well, from the state
// of the comparison whose reference met one.
bool s_ours_unfit = false;
// The body under check, whether the reference run of the comparison under
// way entered it, and the comparisons that did.
const BodyInfo* s_under = nullptr;
bool s_under_entered = false;
long s_native_comparisons = 0;
// The clock bound of every run (Harness::BoundByClock; 0: none), whether
// both runs of the comparison under way ran to it, and the comparisons that
// did since UnderCheck.
uint64_t s_clock_bound = 0;
// The clock bound of a spin's two runs (CompareSpin) while one is set.
constexpr uint64_t kSpinClockBound = 200000;
bool s_both_bounded = false;
long s_bounded_comparisons = 0;
// Whether the reference of the comparison under way found the body's code
// hidden (Outcome::code_hidden), and the comparisons that did since
// UnderCheck.
bool s_code_hidden = false;
long s_hidden_comparisons = 0;
// The master clocks of the longest run that returned since UnderCheck.
uint64_t s_longest_run = 0;
// While on (Harness::EndAtFirstFailure), whether a comparison has failed
// since it was turned on: the later ones do not run.
bool s_end_at_failure = false;
bool s_failed = false;

// The step cap of every run of the interpreter bridge under a clock bound,
// on both sides alike: a callee that runs away is stopped after as many
// steps from the same state on either side and the body goes on after it
// as the program has it, well within the bound: a step for every 768
// master clocks of the bound (20,833 steps under 16 M clocks, about a
// sixteenth of the bound at the interpreter's pace), so that a body that
// calls several callees that run away still returns within it.
constexpr uint64_t kBoundClocksPerBridgeStep = 768;

// One run under the clock bound, from its start at master clock `m0`: the
// frame watchdog trips once the clock reaches the bound, every run of the
// interpreter bridge under either side has the same step cap and bails at
// the bound too (a run whose steps each start a long transfer would take
// its steps' worth of them). Nothing while no bound is set.
struct ClockBoundScope {
  explicit ClockBoundScope(uint64_t m0) : on(s_clock_bound != 0) {
    if (!on) return;
    WatchdogFrameStart();
    g_watchdog_master_bound = m0 + s_clock_bound;
    g_watchdog_counter = 9999;  // the first call looks at the clock already
    interp_bridge_set_step_cap_for_tests(long(s_clock_bound / kBoundClocksPerBridgeStep));
    interp_bridge_set_master_bound_for_tests(g_watchdog_master_bound);
  }
  ~ClockBoundScope() {
    if (!on) return;
    g_watchdog_master_bound = 0;
    g_watchdog_enabled = false;
    g_watchdog_tripped = false;
    interp_bridge_set_step_cap_for_tests(0);
    interp_bridge_set_master_bound_for_tests(0);
  }
  // A run that reached the bound before it returned: ended by it.
  void end(Outcome& out) const {
    if (on && out.master > s_clock_bound) out.finished = false;
  }
  bool on;
};

// The first BRK or COP of a run of the interpreter bridge, noted into
// `s_soft_out` by a hook where the native-mode vectors lead: the return
// address the entry pushed tells where it was.
Outcome* s_soft_out = nullptr;
void soft_interrupt_entered(CpuState* c, uint32_t) {
  if (!s_soft_out || s_soft_out->soft_interrupt || c->s >= 0x1FFC) return;
  const uint16_t ret = uint16_t(c->ram[c->s + 2] | (c->ram[c->s + 3] << 8));
  const uint8_t pb = c->ram[c->s + 4];
  const uint16_t at = uint16_t(ret - 2);
  // Only code in the ROM or work RAM is read back (no register's read has
  // a side effect then), and the open bus is left as the run has it.
  if (!((pb & 0x40) || at >= 0x8000 || at < 0x2000 || pb == 0x7E || pb == 0x7F)) return;
  const uint8_t bus = c->open_bus;
  const uint8_t op = cpu_read8(c, pb, at);
  c->open_bus = bus;
  if (op != 0x00 && op != 0x02) return;
  s_soft_out->soft_interrupt = true;
  s_soft_out->soft_interrupt_at = (uint32_t(pb) << 16) | at;
  s_soft_out->soft_interrupt_op = op;
}
// While a run watches for them (null: none), the hook at the image's BRK and
// COP vectors. (Clearing the bridge's hooks clears them all: none other is
// set while the body check runs.)
struct SoftInterruptWatch {
  explicit SoftInterruptWatch(Outcome* out) : on(out != nullptr) {
    if (!on) return;
    s_soft_out = out;
    const Cart* cart = g_snes ? g_snes->cart : nullptr;
    if (!cart || !cart->rom) return;
    for (uint32_t vector : {0x00FFE6u, 0x00FFE4u}) {
      const size_t at = rom_image_offset(vector);
      if (at + 1 >= cart->romSize) continue;
      interp_bridge_set_pre_opcode_hook(uint32_t(cart->rom[at] | (cart->rom[at + 1] << 8)), &soft_interrupt_entered);
    }
  }
  ~SoftInterruptWatch() {
    if (!on) return;
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    s_soft_out = nullptr;
  }
  bool on;
};

// HALVEX_CHECK_TRACE: the reference run's instructions on stderr, each
// with the registers before it (a comparison's runs followed by hand).
bool trace_on() {
  static const bool on = halvex_env_on("HALVEX_CHECK_TRACE");
  return on;
}

// The hand-over probe armed for a run, and disarmed at its end.
struct HandoverProbeScope {
  explicit HandoverProbeScope(kit::HandoverProbe* p) : saved(kit::g_handover_probe) { kit::g_handover_probe = p; }
  ~HandoverProbeScope() { kit::g_handover_probe = saved; }
  kit::HandoverProbe* saved;
};

// The reference's own level on the recompiled-call stack while it runs the
// code of the image under check (Harness::UnderCheck), as the native run
// has its body's: the bodies it runs natively and the interpreter tier
// find the same frames below them on both sides. Ended where the body's
// own level ends (its return, a hand-over).
struct ReferenceLevel {
  explicit ReferenceLevel(bool want) : on(want) {
    if (on) RecompStackPush("(reference run)");
  }
  ~ReferenceLevel() { end(); }
  void end() {
    if (on) RecompStackPop();
    on = false;
  }
  bool on;
};

// The body under check run itself, from the image's code at its entry and
// at its own widths: the program picks a body by the widths in force, so a
// state at other widths runs code the game never runs there and proves
// nothing of the body.
bool runs_under_check(RecompBody body, uint32_t pc, const StartState& st) {
  return s_under && body == s_under->body && pc == (s_under->pc & 0xFFFFFF) &&
         unsigned((st.p >> 4) & 3) == s_under->widths;
}

// Runs `rerun` (an interpreted run of the comparison's state) on our
// transcription's code in place of the image's; true when it met the BRK or
// COP that `ref` met first, the same one at the same address, first too.
bool ours_meets_soft_interrupt(const Outcome& ref, const std::function<Outcome()>& rerun) {
  Cart* cart = g_snes ? g_snes->cart : nullptr;
  if (!s_ours || !cart || !cart->rom || cart->romSize != s_ours->size()) return false;
  const std::vector<uint8_t> image(cart->rom, cart->rom + cart->romSize);
  std::memcpy(cart->rom, s_ours->data(), s_ours->size());
  const bool under_entered = s_under_entered;
  const Outcome o = rerun();
  const bool met = o.soft_interrupt && o.soft_interrupt_at == ref.soft_interrupt_at &&
                   o.soft_interrupt_op == ref.soft_interrupt_op;
  s_under_entered = under_entered;
  std::memcpy(cart->rom, image.data(), image.size());
  return met;
}

// The body the reference runs natively where its code calls or jumps to
// `target` (null: it interprets the code there): under the check of an
// image, every body the native run enters there but the body under check
// and the run's entry `entry`, so that both runs have the same callees and
// differ in the body alone. A callee whose code runs in the body (its
// hand-overs or checked jumps are the body's) is not called by the body,
// and the reference runs its code as the body has it.
RecompBody reference_callee(CpuState* c, uint32_t target, uint32_t entry, const Options* opt) {
  target &= 0xFFFFFF;
  if (!s_under || target == (entry & 0xFFFFFF) || target == (s_under->pc & 0xFFFFFF)) return nullptr;
  const BodyInfo* info = body_info_at(c, target);
  if (info && opt && (holds_a_site(*info, opt->handovers) || holds_a_site(*info, opt->checked))) return nullptr;
  if (const RecompBody b = _cpu_dispatch_lookup(c, target)) return b;
  return info && !rtl_aot_node_denied(target) ? info->body : nullptr;
}

// A comparison begins: its reference has not entered the body under check.
void comparison_begins() {
  s_under_entered = false;
  s_ours_unfit = false;
  s_both_bounded = false;
  s_code_hidden = false;
}
// Whether the comparison about to begin is left out (EndAtFirstFailure).
bool left_out() { return s_end_at_failure && s_failed; }
void comparison_ends(const CheckResult& d) {
  if (!d) s_failed = true;
  if (s_code_hidden)
    s_hidden_comparisons++;
  else if (s_both_bounded)
    s_bounded_comparisons++;
  else if (s_under_entered)
    s_native_comparisons++;
}
}  // namespace

void Harness::CompareClocks(bool on) { s_clocks_compared = on; }
void Harness::PinImage(const std::vector<uint8_t>* image) { s_pinned_image = image; }
void Harness::PassUnfitRuns(bool on, const std::vector<uint8_t>* ours) {
  s_pass_unfit = on;
  s_ours = on ? ours : nullptr;
  s_unfit_runs = 0;
}
long Harness::UnfitRuns() { return s_unfit_runs; }
long Harness::NativeComparisons() { return s_native_comparisons; }
void Harness::BoundByClock(uint64_t master) { s_clock_bound = master; }
uint64_t Harness::ClockBound() { return s_clock_bound; }
long Harness::BoundedComparisons() { return s_bounded_comparisons; }
long Harness::HiddenCodeComparisons() { return s_hidden_comparisons; }
uint64_t Harness::LongestRun() { return s_longest_run; }
void Harness::EndAtFirstFailure(bool on) {
  s_end_at_failure = on;
  s_failed = false;
}

std::vector<uint8_t> test_image(const std::string& name) {
  std::vector<uint8_t> image;
  const std::string path = std::string(HALVEX_CHECK_IMAGE_DIR) + "/" + name + ".sfc";
  if (read_regular_file(path.c_str(), 64u << 20, &image) != FileReadStatus::kOk) image.clear();
  return image;
}

bool Harness::Load(const std::string& rom_name, const DispatchEntry* rows, size_t count) {
  if (s_pinned_image) return LoadImage(*s_pinned_image, rows, count);
  return LoadImage(test_image(rom_name), rows, count);
}

namespace {
// The program's bodies whose code `image` does not hold as our
// transcription has it, on the interpreted-target list; not those of
// `except`, nor the body under check.
void deny_bodies_not_held(const std::vector<uint8_t>& image, const std::vector<uint32_t>& except) {
  std::vector<uint32_t> deny;
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    for (size_t i = 0; i < n; i++)
      if (!body_bytes_match(b[i], image.data(), image.size()) &&
          std::find(except.begin(), except.end(), b[i].pc) == except.end() && !(s_under && s_under->pc == b[i].pc))
        deny.push_back(b[i].pc);
  }
  interp_bridge_set_interp_targets(deny.data(), deny.size());
}
}  // namespace

bool Harness::LoadImage(std::vector<uint8_t> image, const DispatchEntry* rows, size_t count) {
  image_ = std::move(image);
  if (image_.empty()) return false;
  RtlRegisterGame(&kHarnessGame);
  if (!SnesInit(image_.data(), int(image_.size()))) return false;
  // MEMSEL as the console's reset leaves it (clear), not as a run on the
  // image loaded before left it (the console's start keeps the last write).
  memmap_memsel_write(0);
  direct_.clear();
  deny_bodies_not_held(image_, direct_);
  cpu_select_program(rows, count, nullptr, 0);
  interp_bridge_set_scheduler_aot_policy(-1);
  snes_frame_counter = 0;
  // Runs start one dot into the frame: the refresh charge takes a charge
  // point at master clock 0 for "none yet".
  if (g_cpu.master_cycles == 0) {
    g_cpu.master_cycles = 4;
    snes_sync_master_clock(g_snes, g_cpu.master_cycles);
  }
  base_console_ = console_blob();
  base_beam_clock_ = g_snes->beamClock;
  base_memsel_ = g_memsel;
  base_ppu_ports_ = ppu_ports();
  base_wram_.assign(g_cpu.ram, g_cpu.ram + 0x20000);
  base_sram_.assign(g_sram, g_sram + (g_sram ? g_sram_size : 0));
  base_cpu_ = g_cpu;
  base_apu_sched_.assign(kApuPortSchedBlockSize, 0);
  if (g_snes->apu) apu_port_sched_save(g_snes->apu, base_apu_sched_.data());
  return true;
}

void Harness::CallDirectly(const std::vector<uint32_t>& entries) {
  direct_ = entries;
  deny_bodies_not_held(image_, direct_);
}

void Harness::UnderCheck(const BodyInfo* body) {
  s_under = body;
  s_native_comparisons = 0;
  s_bounded_comparisons = 0;
  s_hidden_comparisons = 0;
  s_longest_run = 0;
  if (!image_.empty()) deny_bodies_not_held(image_, direct_);
}

void Harness::Unload() {
  cpu_select_empty_program();
  interp_bridge_set_interp_targets(nullptr, 0);
}

void Harness::Restore(const StartState& st) {
  StateBuffer b;
  b.data = base_console_;
  b.rewind_for_load();
  snes_saveload(g_snes, &b.sli);
  g_cpu = base_cpu_;
  std::memcpy(g_cpu.ram, base_wram_.data(), base_wram_.size());
  if (g_sram && !base_sram_.empty()) std::memcpy(g_sram, base_sram_.data(), base_sram_.size());
  // The console snapshot leaves out the beam's master clock: without it a
  // later run would find the beam ahead of the restored CPU clock and never
  // move it. Nor does it hold the APU's port queue and its clock anchor: a
  // run must not inherit the writes and stamps of the one before.
  g_snes->beamClock = base_beam_clock_;
  // Nor MEMSEL: the ROM's speed in banks $80-$FF is the starting state's,
  // not the one a run before left with its last $420D write.
  memmap_memsel_write(base_memsel_);
  // Nor the PPU's port latches: a run's first VRAM store, or the second
  // byte of a write-twice register, lands as its own state has it, not as
  // the run before left the address or the latch.
  ppu_ports_restore(base_ppu_ports_);
  if (g_snes->apu && !base_apu_sched_.empty()) apu_port_sched_restore(g_snes->apu, base_apu_sched_.data());
  interp_bridge_frame_reset();
  recomp_runtime_reset_frame_state();
  snes_refresh_state_set(0, 0);
  // Frame 1 of a running game: the watchdog can bound a native run.
  snes_frame_counter = 1;

  CpuState* c = &g_cpu;
  c->master_cycles += st.clock_offset;
  // As inside a frame of the frame driver: the APU runs on the CPU's master
  // clock (port writes time-stamped, reads catch it up), not on the
  // wall-clock pacing used outside the frame line.
  rtl_apu_begin_frame(c->master_cycles);
  c->e = 0;
  c->a = st.a;
  c->x = st.x;
  c->y = st.y;
  c->dp = st.dp;
  c->db = st.db;
  // A near call comes from the routine's own bank: code it interprets
  // returns there.
  c->pb = st.kind == 2 ? uint8_t(st.caller >> 16) : 0;
  c->n = (st.p >> 7) & 1;
  c->v = (st.p >> 6) & 1;
  c->mf = (st.p >> 5) & 1;
  c->xf = (st.p >> 4) & 1;
  c->d = (st.p >> 3) & 1;
  c->i = (st.p >> 2) & 1;
  c->z = (st.p >> 1) & 1;
  c->c = st.p & 1;
  if (c->xf) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
  c->p = cpu_state_compose_p(c);
  for (const auto& m : st.mem) {
    for (size_t i = 0; i < m.second.size(); i++) {
      uint32_t a = m.first + uint32_t(i);
      cpu_write8(c, uint8_t(a >> 16), uint16_t(a), m.second[i]);
    }
  }
  if (st.setup) st.setup();
  beam_script_begin(st);
  // Anchor the DRAM refresh here, so that both runs count it from their
  // first instruction on (the interpreted run would anchor only after it).
  snes_refresh_charge();
  // The call: return address of the calling instruction on the stack.
  c->s = st.s;
  uint16_t ret = uint16_t(st.caller + (st.kind == 3 ? 3 : 2));
  if (st.kind == 3) {
    cpu_write8(c, 0, c->s--, uint8_t(st.caller >> 16));
  }
  cpu_write8(c, 0, c->s--, uint8_t(ret >> 8));
  cpu_write8(c, 0, c->s--, uint8_t(ret));
  c->entry_kind = st.kind;
}

void Harness::Capture(Outcome& out, uint64_t start_cycles, uint64_t start_master) {
  // The DRAM refresh owed since the last charge point, so that both runs
  // have paid it up to their end.
  snes_refresh_charge();
  beam_script_end();
  out.cpu = g_cpu;
  out.cycles = g_cpu.cycles - start_cycles;
  out.master = g_cpu.master_cycles - start_master;
  out.wram.assign(g_cpu.ram, g_cpu.ram + 0x20000);
  out.sram.assign(g_sram, g_sram + (g_sram ? g_sram_size : 0));
  out.console = console_state();
  out.gsu = superfx_registers();
  // The probed states' clocks from the run's start.
  for (kit::HandoverProbe* p : {&out.handover, &out.tail})
    if (p->hit) {
      p->cycles -= start_cycles;
      p->master -= start_master;
    }
}

namespace {
// The code of the body under comparison, for the tail-jump probe.
std::vector<std::pair<uint32_t, uint32_t>> s_probe_code;
}  // namespace

Outcome Harness::RunNative(RecompBody body, const StartState& st, uint32_t pc) {
  if (trace_on()) std::fprintf(stderr, "[check-trace] native run\n");
  Restore(st);
  if (pc != kNoEntry) g_cpu.pb = uint8_t(pc >> 16);
  Outcome out;
  const uint64_t c0 = g_cpu.cycles, m0 = g_cpu.master_cycles;
  // Bounded: a body that waits forever (an APU handshake nobody answers) is
  // ended by the frame watchdog, at the clock bound when one is set.
  g_watchdog_limit_ms = watchdog_ms_;
  WatchdogFrameStart();
  const ClockBoundScope bound(m0);
  kit::g_handover_probe = &out.handover;
  kit::g_tail_probe = &out.tail;
  kit::g_tail_probe_from = [](uint32_t site) {
    for (const auto& r : s_probe_code)
      if (site >= r.first && site < r.second) return true;
    return false;
  };
  try {
    InterruptScope irq(st.interrupt);
    out.result = body(&g_cpu);
  } catch (const WatchdogTrip&) {
    out.finished = false;
    recomp_runtime_reset_frame_state();
  }
  kit::g_handover_probe = nullptr;
  kit::g_tail_probe = nullptr;
  g_watchdog_enabled = false;
  g_watchdog_tripped = false;
  g_watchdog_limit_ms = 5000;
  Capture(out, c0, m0);
  bound.end(out);
  return out;
}

bool Harness::checked_hand_over(const Options& opt, uint32_t site, const Interp816* in) const {
  for (const auto& [at, widths] : opt.widths_checked)
    if (at == site) return unsigned((in->mf & 1) << 1 | (in->xf & 1)) != widths;
  return has(checked_taken_, site);
}

Outcome Harness::RunInterp(uint32_t pc, const StartState& st, const Options* opt) {
  if (trace_on()) std::fprintf(stderr, "[check-trace] reference run from $%06X\n", unsigned(pc));
  Restore(st);
  Outcome out;
  const uint64_t c0 = g_cpu.cycles, m0 = g_cpu.master_cycles;
  Interp816* in = interp816_init(&g_cpu, h_read, h_write);
  // BRK as the console runs it (its signature byte, the frame, the vector),
  // as the interpreter bridge runs it for the native run's callees.
  interp816_set_brk_hook_enabled(in, false);
  CpuState* c = &g_cpu;
  sync_cpu_to_interp(in, c);
  in->pb = uint8_t(pc >> 16);
  in->pc = uint16_t(pc);
  in->e = 0;
  const uint16_t entry_s = c->s;
  out.finished = false;
  const bool tier = opt && opt->tier && !(opt->outer && !s_under);
  InterruptScope irq(st.interrupt);
  // The unfit pass sees a BRK or COP wherever it runs: in the callees the
  // interpreter bridge runs as well as here.
  const SoftInterruptWatch soft(s_pass_unfit ? &out : nullptr);
  std::vector<uint16_t> open_calls;
  // The bodies the interpreter bridge enters from the callees it runs are
  // bounded as the native run's are.
  const ClockBoundScope bound(m0);
  const uint64_t end_clock = m0 + s_clock_bound;
  // The first hand-over of the run, wherever it happens, as the native run
  // has it: at a site of the body's code here, or in a body run natively
  // under it (a callee's own hand-over).
  const HandoverProbeScope probe(&out.handover);
  ReferenceLevel level(s_under != nullptr && tier);
  // The body under check entered by a call from the code run here (a caller
  // of ours around it): its frame (S at its entry, the size of its call),
  // and where its caller goes on after the call. Its hand-overs end its
  // frame alone, as the native body's do, and the caller's code runs on.
  struct BodyFrame {
    bool open = false;
    uint16_t s = 0;
    uint8_t kind = 0;
    uint32_t resume = 0;
  } frame;
  uint32_t last_call = 0;  // the last call made here: its site, its opcode in bits 24-31
  // Where the body's own return goes when it pulls what its call pushed.
  const uint32_t entry_return = [&] {
    auto at = [c](uint16_t a) { return uint32_t(c->ram[a & 0x1FFF]); };
    const uint16_t word = uint16_t(at(uint16_t(entry_s + 1)) | (at(uint16_t(entry_s + 2)) << 8));
    const uint32_t bank = st.kind == 3 ? at(uint16_t(entry_s + 3)) : c->pb;
    // (A routine followed by inline argument bytes returns past them.)
    return (bank << 16) | uint16_t(word + 1 + cpu_dispatch_inline_arg_bytes(pc));
  }();
  // (A checked site the run did not hand over at is the body's own code:
  // the body goes on there itself.)
  auto in_own_code = [opt](uint32_t a) {
    if (!opt || (has(opt->handovers, a) && !has(opt->checked, a))) return false;
    for (const auto& r : opt->code)
      if (a >= r.first && a < r.second) return true;
    return false;
  };
  try {
  for (long step = 0; bound.on ? c->master_cycles < end_clock : step < interp_steps_; step++) {
    const uint32_t site = (uint32_t(in->pb) << 16) | in->pc;
    if (s_under && site == (s_under->pc & 0xFFFFFF) &&
        unsigned((in->mf & 1) << 1 | (in->xf & 1)) == s_under->widths) {
      s_under_entered = true;
      if (site != (pc & 0xFFFFFF) && !frame.open && last_call) {
        const uint8_t call_op = uint8_t(last_call >> 24);
        const uint32_t from = last_call & 0xFFFFFF;
        frame = {true, in->s, uint8_t(call_op == 0x22 ? 3 : 2),
                 (from & 0xFF0000) | uint16_t(from + (call_op == 0x22 ? 4 : 3))};
      }
    }
    if (opt && opt->until && site == opt->until) {
      out.finished = true;
      break;
    }
    if (opt && has(opt->handovers, site) && (!has(opt->checked, site) || checked_hand_over(*opt, site, in))) {
      sync_interp_to_cpu(in, c);
      kit::note_handover(c, site);
      const uint16_t from_s = frame.open ? frame.s : entry_s;
      const uint8_t from_kind = frame.open ? frame.kind : st.kind;
      if (!frame.open) level.end();
      if (has(opt->tails, site)) {
        c->entry_kind = from_kind;
        out.result = interp_tier_dispatch_tail(c, site, site, from_s, from_kind);
      } else {
        out.result = interp_tier_dispatch_balanced(c, site, site, from_s, from_kind);
      }
      if (frame.open && out.result == 0) {
        // The body's frame ended: its caller goes on after the call, as a
        // native caller does whenever its callee's result is 0 (wherever
        // the hand-over left S).
        // (The call's own entry on the open calls ends with it, wherever S
        // was left.)
        const uint16_t call_s = uint16_t(frame.s + frame.kind);
        frame.open = false;
        c->pb = uint8_t(frame.resume >> 16);
        sync_cpu_to_interp(in, c);
        in->pb = uint8_t(frame.resume >> 16);
        in->pc = uint16_t(frame.resume);
        auto it = std::find(open_calls.begin(), open_calls.end(), call_s);
        if (it != open_calls.end()) open_calls.erase(it, open_calls.end());
        continue;
      }
      // Past the body's frame under our caller: the caller ends its own
      // frame with what is left, as its native call does.
      if (frame.open) out.result--;
      interp816_free(in);
      out.finished = true;
      Capture(out, c0, m0);
      bound.end(out);
      return out;
    }
    uint8_t op = cpu_read8(c, uint8_t(site >> 16), uint16_t(site));
    // The body's own code read through the bus as anything but the image's
    // bytes: the Super FX holds the game pak ROM (a callee started it and
    // returned), and the CPU fetches what the bus gives it then, which the
    // native body, whose code is not fetched, never sees.
    if (!out.code_hidden && in_own_code(site) && g_snes && g_snes->cart && g_snes->cart->rom) {
      const size_t at = rom_image_offset(site);
      if (at < g_snes->cart->romSize && g_snes->cart->rom[at] != op) out.code_hidden = true;
    }
    if ((op == 0x00 || op == 0x02) && !out.soft_interrupt) {
      out.soft_interrupt = true;
      out.soft_interrupt_at = site;
      out.soft_interrupt_op = op;
    }
    if (trace_on())
      std::fprintf(stderr, "[check-trace] interp $%06X op=%02X A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X P=%02X\n",
                   unsigned(site), op, in->a, in->x, in->y, in->s, in->dp, in->db,
                   unsigned(regs816_p(*in)));
    const uint16_t sp_before = in->s;
    bool call_done = false;  // a call the interpreter tier ran to its return
    s_accesses = 0;
    s_access_master = 0;
    int n = interp816_runOpcode(in);
    c->cycles += uint64_t(n);
    // Internal cycles take 6 master clocks.
    c->master_cycles += s_access_master + 6 * uint64_t(n > int(s_accesses) ? n - int(s_accesses) : 0);
    // DRAM refresh after every instruction, as the interpreter bridge has it.
    snes_refresh_charge();
    // A jump or branch from the body's own code out of it: its tail jump.
    // An indirect jump at a checked site counts as the body's too: the body
    // takes that jump itself where it knows the target (the jump of a
    // routine whose code runs in the body, execute_ptr's).
    if (opt && !opt->code.empty() &&
        (op == 0x4C || op == 0x5C || op == 0x6C || op == 0x7C || op == 0xDC || op == 0x80 || op == 0x82 ||
         (op & 0x1F) == 0x10)) {
      auto in_code = [opt](uint32_t a) {
        for (const auto& r : opt->code)
          if (a >= r.first && a < r.second) return true;
        return false;
      };
      const uint32_t now = (uint32_t(in->pb) << 16) | in->pc;
      // A branch to a hand-over site leaves the body there, not by a tail jump.
      const bool handover = std::find(opt->handovers.begin(), opt->handovers.end(), now) != opt->handovers.end();
      if ((in_code(site) || has(opt->checked, site)) && !in_code(now) && !handover) {
        sync_interp_to_cpu(in, c);
        if (!out.tail.hit) {
          kit::g_handover_probe = &out.tail;
          kit::note_handover(c, now);
          kit::g_handover_probe = &out.handover;
        }
        // A tail jump into a routine without a body for the widths in
        // force: the interpreter tier runs it until the frame returns, as
        // the body has it.
        if (tier && !enters_a_body(c, now)) {
          out.result = interp_tier_dispatch_tail(c, now, site, entry_s, st.kind);
          interp816_free(in);
          out.finished = true;
          Capture(out, c0, m0);
          bound.end(out);
          return out;
        }
        // A tail jump into another body: that body runs in the body's
        // frame, natively, as the body's tail jump has it.
        if (tier && !frame.open && open_calls.empty()) {
          if (const RecompBody callee = reference_callee(c, now, pc, opt)) {
            c->entry_kind = st.kind;
            cpu_tailcall_inherit_return_context(entry_s, st.kind);
            out.result = callee(c);
            level.end();
            interp816_free(in);
            out.finished = true;
            Capture(out, c0, m0);
            bound.end(out);
            return out;
          }
        }
      }
    }
    if (tier && (op == 0x20 || op == 0x22 || op == 0xFC)) {
      const uint32_t target = (uint32_t(in->pb) << 16) | in->pc;
      sync_interp_to_cpu(in, c);
      const uint8_t kind = op == 0x22 ? 3 : 2;
      const bool to_tier = !enters_a_body(c, target);
      const RecompBody callee = to_tier ? nullptr : reference_callee(c, target, pc, opt);
      if (to_tier || callee) {
        const uint32_t resume = (site & 0xFF0000) |
                                uint16_t(site + (kind == 3 ? 4 : 3) + cpu_dispatch_inline_arg_bytes(target));
        int r;
        if (to_tier) {
          r = interp_tier_run_call_frame(c, target, site, kind, nullptr);
        } else {
          c->pb = uint8_t(target >> 16);
          c->entry_kind = kind;
          r = callee(c);
        }
        call_done = true;
        c->pb = uint8_t(site >> 16);
        sync_cpu_to_interp(in, c);
        in->pb = uint8_t(resume >> 16);
        in->pc = uint16_t(resume);
        if (r != 0 && frame.open && r == 1) {
          // The callee returned past the body under check into our
          // caller's frame: the native body's frame is abandoned and its
          // caller goes on after its call, as here.
          frame.open = false;
          c->pb = uint8_t(frame.resume >> 16);
          sync_cpu_to_interp(in, c);
          in->pb = uint8_t(frame.resume >> 16);
          in->pc = uint16_t(frame.resume);
          auto it = std::find(open_calls.begin(), open_calls.end(), uint16_t(frame.s + frame.kind));
          if (it != open_calls.end()) open_calls.erase(it, open_calls.end());
          continue;
        }
        if (r != 0) {
          // Past the routine's own frame (past our caller's too, where the
          // body runs under one): as many native frames end.
          out.result = r - (frame.open ? 2 : 1);
          out.finished = true;
          break;
        }
      }
    }
    // A long jump out of the bank is a tail jump: a target without a body
    // runs in the interpreter tier until the routine's frame returns.
    if (tier && op == 0x5C && in->pb != uint8_t(site >> 16)) {
      const uint32_t target = (uint32_t(in->pb) << 16) | in->pc;
      sync_interp_to_cpu(in, c);
      if (!enters_a_body(c, target)) {
        out.result = interp_tier_dispatch_tail(c, target, site, entry_s, st.kind);
        interp816_free(in);
        out.finished = true;
        Capture(out, c0, m0);
        bound.end(out);
        return out;
      }
    }
    // Calls still open: a return that lands where one of them left S is
    // that call's return, even when the routine has pulled its own return
    // address before the call (S then lies above its entry S).
    if ((op == 0x20 || op == 0x22 || op == 0xFC) && !call_done) {
      open_calls.push_back(sp_before);
      last_call = (uint32_t(op) << 24) | site;
    }
    // The body's own return under our caller, from its own frame, to
    // another place than after the call (its return address rewritten): the
    // body hands the rest to the interpreter tier there, and its caller goes
    // on after the call when that ends the body (result 0), as the native
    // caller does; else the caller ends its own frame with what is left.
    if ((op == 0x60 || op == 0x6B) && frame.open && tier && sp_before == frame.s && op == (frame.kind == 3 ? 0x6B : 0x60) &&
        in_own_code(site)) {
      const uint32_t target = (uint32_t(in->pb) << 16) | in->pc;
      const bool other_place = frame.kind == 3 ? target != frame.resume : uint16_t(target) != uint16_t(frame.resume);
      if (other_place && !enters_a_body(c, target)) {
        sync_interp_to_cpu(in, c);
        const int r = interp_tier_dispatch_rewritten_return(c, target, site);
        const uint16_t call_s = uint16_t(frame.s + frame.kind);
        frame.open = false;
        auto it = std::find(open_calls.begin(), open_calls.end(), call_s);
        if (it != open_calls.end()) open_calls.erase(it, open_calls.end());
        if (r == 0) {
          c->pb = uint8_t(frame.resume >> 16);
          sync_cpu_to_interp(in, c);
          in->pb = uint8_t(frame.resume >> 16);
          in->pc = uint16_t(frame.resume);
          continue;
        }
        out.result = r - 1;
        interp816_free(in);
        out.finished = true;
        Capture(out, c0, m0);
        bound.end(out);
        return out;
      }
    }
    if ((op == 0x60 || op == 0x6B) && frame.open && in->s == uint16_t(frame.s + frame.kind)) frame.open = false;
    if (op == 0x60 || op == 0x6B) {
      auto it = std::find(open_calls.begin(), open_calls.end(), in->s);
      if (it != open_calls.end()) {
        open_calls.erase(it, open_calls.end());
        continue;
      }
    }
    // The body's own return (from its own code, at no site it hands over
    // at), resolved as the body resolves it: a return to the address its
    // call pushed ends the run; one whose pulled bytes name another place,
    // or that leaves S at or below its entry S (a pushed address), goes on
    // there in the interpreter tier as the body's return hands it on, under
    // the same step cap.
    // Under a caller of ours the same holds for the caller's own return
    // (its native body resolves it by the same rules), once the body's
    // frame has ended: the code at the run's own level is the caller's then.
    if ((op == 0x60 || op == 0x6B) && tier && !(opt && opt->until) && !frame.open && open_calls.empty() &&
        (in_own_code(site) || (opt && opt->outer))) {
      const uint32_t target = (uint32_t(in->pb) << 16) | in->pc;
      const uint8_t n = op == 0x6B ? 3 : 2;
      const bool own_frame = sp_before == entry_s && n == st.kind;
      // (A near return's bank is the code's own: its word tells the place.)
      const bool other_place =
          own_frame && (n == 3 ? target != entry_return : uint16_t(target) != uint16_t(entry_return));
      // (Above and below as the body's return rules take them: by S's
      // distance from the entry S, as a signed word, so that a stack moved
      // far off, past $8000 from it, lies on the same side for both.)
      const int16_t after = int16_t(uint16_t(in->s - entry_s));
      const bool partial = sp_before != entry_s && after > 0 && int16_t(uint16_t(sp_before - entry_s)) < 0;
      const bool below = after <= 0;
      if ((other_place || partial || below) && !enters_a_body(c, target)) {
        sync_interp_to_cpu(in, c);
        level.end();
        out.result = below ? interp_tier_dispatch_popped_return(c, target, site, uint16_t(entry_s + st.kind))
                           : interp_tier_dispatch_rewritten_return(c, target, site);
        interp816_free(in);
        out.finished = true;
        Capture(out, c0, m0);
        bound.end(out);
        return out;
      }
    }
    if ((op == 0x60 || op == 0x6B) && in->s > entry_s && !(opt && opt->until)) {
      out.finished = true;
      break;
    }
  }
  } catch (const WatchdogTrip&) {
    // A body the bridge entered reached the clock bound.
    out.finished = false;
    recomp_runtime_reset_frame_state();
  }
  sync_interp_to_cpu(in, c);
  interp816_free(in);
  Capture(out, c0, m0);
  bound.end(out);
  return out;
}

namespace {
void diff_bytes(std::ostringstream& os, const char* what, const std::vector<uint8_t>& a,
                const std::vector<uint8_t>& b, const Options* opt) {
  if (a.size() != b.size()) {
    os << what << " sizes differ; ";
    return;
  }
  int shown = 0;
  for (size_t i = 0; i < a.size() && shown < 8; i++) {
    if (a[i] == b[i]) continue;
    bool ignored = false;
    if (opt)
      for (const auto& r : opt->ignore_wram) ignored |= i >= r.first && i < r.second;
    if (ignored) continue;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s[$%05zX] native %02X interp %02X; ", what, i, a[i], b[i]);
    os << buf;
    shown++;
  }
}
}  // namespace

CheckResult Harness::Compare(RecompBody body, uint32_t pc, const StartState& st,
                                            const Options& opt) {
  if (left_out()) return CheckResult::Pass();
  comparison_begins();
  s_probe_code = opt.code;
  Outcome nat = RunNative(body, st, pc);
  s_probe_code.clear();
  // A site the body hands over at only after a check: the reference hands
  // over there when the native run did (the check itself is compared by
  // what the two runs then do).
  checked_taken_.clear();
  if (nat.handover.hit && has(opt.checked, nat.handover.site)) checked_taken_.push_back(nat.handover.site);
  Outcome ref = RunInterp(pc, st, &opt);
  if (s_pass_unfit && ref.soft_interrupt)
    s_ours_unfit = ours_meets_soft_interrupt(ref, [&] { return RunInterp(pc, st, &opt); });
  checked_taken_.clear();
  if (runs_under_check(body, pc, st)) s_under_entered = true;
  CheckResult d = Diff(nat, ref, opt);
  comparison_ends(d);
  return d;
}

CheckResult Harness::CompareSpin(RecompBody body, uint32_t pc, const StartState& st, uint64_t native_ms) {
  if (left_out()) return CheckResult::Pass();
  const uint64_t saved_ms = watchdog_ms_;
  const long saved_steps = interp_steps_;
  const uint64_t saved_bound = s_clock_bound;
  comparison_begins();
  watchdog_ms_ = native_ms;
  // Under a clock bound both runs spin to the same short one.
  if (s_clock_bound) s_clock_bound = kSpinClockBound;
  const Outcome nat = RunNative(body, st, pc);
  // The watchdog is called once per pass, and once more by the prologue.
  interp_steps_ = long(g_watchdog_calls > 0 ? g_watchdog_calls - 1 : 0);
  Options opt;
  opt.endless = true;
  const Outcome ref = RunInterp(pc, st, &opt);
  watchdog_ms_ = saved_ms;
  interp_steps_ = saved_steps;
  s_clock_bound = saved_bound;
  if (runs_under_check(body, pc, st)) s_under_entered = true;
  CheckResult d = Diff(nat, ref, opt);
  comparison_ends(d);
  return d;
}

CheckResult Harness::CompareBounced(uint32_t caller_pc, const char* body_name,
                                                   const StartState& st, const Options& opt) {
  if (left_out()) return CheckResult::Pass();
  comparison_begins();
  Outcome ref = RunInterp(caller_pc, st);
  if (s_pass_unfit && ref.soft_interrupt)
    s_ours_unfit = ours_meets_soft_interrupt(ref, [&] { return RunInterp(caller_pc, st); });
  Restore(st);
  Outcome nat;
  const uint64_t c0 = g_cpu.cycles, m0 = g_cpu.master_cycles;
  g_last_recomp_func = "(none)";
  std::string last;
  {
    const ClockBoundScope bound(m0);
    try {
      const int r = interp_bridge_run(&g_cpu, caller_pc);
      nat.result = r == 1 ? 0 : 100 + r;
      last = g_last_recomp_func ? g_last_recomp_func : "";
    } catch (const WatchdogTrip&) {
      nat.finished = false;
      recomp_runtime_reset_frame_state();
    }
    Capture(nat, c0, m0);
    bound.end(nat);
  }
  Options o = opt;
  o.clocks = false;
  CheckResult d = Diff(nat, ref, o);
  comparison_ends(d);
  if (!d) return d;
  if (body_name && last != body_name) return CheckResult::Fail() << "last routine entered " << last << "; ";
  return d;
}

CheckResult Harness::CompareUntil(uint32_t caller_pc, uint32_t stop_pc, const StartState& st,
                                                 const Options& opt, Outcome* native) {
  if (left_out()) return CheckResult::Pass();
  // The wait's flag, cleared in both runs.
  Restore(st);
  auto at = [&](int k) { return cpu_read8(&g_cpu, uint8_t(stop_pc >> 16), uint16_t(stop_pc + k)); };
  if (at(0) != 0xAD || at(3) != 0xD0 || at(4) != 0xFB) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "no wait on a flag at $%06X; ", unsigned(stop_pc));
    return CheckResult::Fail() << buf;
  }
  const uint16_t flag = uint16_t(at(1) | (at(2) << 8));
  StartState s = st;
  s.mem.push_back({flag, {0}});

  Options ref_opt = opt;
  ref_opt.tier = false;
  ref_opt.until = stop_pc;
  comparison_begins();
  Outcome ref = RunInterp(caller_pc, s, &ref_opt);
  if (s_pass_unfit && ref.soft_interrupt)
    s_ours_unfit = ours_meets_soft_interrupt(ref, [&] { return RunInterp(caller_pc, s, &ref_opt); });

  Restore(s);
  Outcome nat;
  const uint64_t c0 = g_cpu.cycles, m0 = g_cpu.master_cycles;
  // The frame driver's run: bounces allowed, a yield unwind resumed in the
  // same run; it ends at the wait, its flag being 0.
  interp_bridge_set_scheduler_aot_policy(1);
  uint64_t entered = 0, missed = 0, entered_total = 0;
  cpu_dispatch_found_totals(&entered, &missed);
  interp_bridge_set_lle_resume_pc(0xFFFFFF);
  bool tripped = false;
  {
    const ClockBoundScope bound(m0);
    InterruptScope irq(s.interrupt);
    try {
      const int r = interp_bridge_run_loop(&g_cpu, caller_pc, stop_pc, flag, 0);
      nat.result = r == 1 ? 0 : 100 + r;
    } catch (const WatchdogTrip&) {
      tripped = true;
      recomp_runtime_reset_frame_state();
    }
    interp_bridge_set_scheduler_aot_policy(-1);
    uint64_t entered_after = 0;
    cpu_dispatch_found_totals(&entered_after, &missed);
    nat.finished = !tripped && interp_bridge_lle_resume_pc() == stop_pc;
    Capture(nat, c0, m0);
    bound.end(nat);
    entered_total = entered_after;
  }
  const uint64_t entered_after = entered_total;
  if (native) *native = nat;
  Options o = opt;
  o.handovers.clear();
  o.code.clear();
  CheckResult d = Diff(nat, ref, o);
  comparison_ends(d);
  if (d && entered_after == entered) return CheckResult::Fail() << "the native run entered no body; ";
  return d;
}

CheckResult Harness::Diff(const Outcome& nat, const Outcome& ref, const Options& opt) {
  for (const Outcome* o : {&nat, &ref})
    if (o->finished && o->master > s_longest_run) s_longest_run = o->master;
  if (s_pass_unfit && ref.soft_interrupt && s_ours_unfit) {
    s_unfit_runs++;
    return CheckResult::Pass();
  }
  if (ref.code_hidden) {
    // The ROM's code could not be fetched where the body's lies: what the
    // reference ran there is not the body's code.
    s_code_hidden = true;
    return CheckResult::Pass();
  }
  if (s_clock_bound && !opt.endless && !nat.finished && !ref.finished) {
    // Neither run returned within the bound: where each was stopped tells
    // nothing of the body.
    s_both_bounded = true;
    return CheckResult::Pass();
  }
  std::ostringstream os;
  const bool clocks = opt.clocks && s_clocks_compared;
  const char* bound_words = s_clock_bound ? " within the clock bound" : "";
  if (ref.finished == opt.endless)
    os << (opt.endless ? "the interpreted run returned; " : "the interpreted run did not return") << (opt.endless ? "" : bound_words)
       << (opt.endless ? "" : "; ");
  if (nat.finished == opt.endless)
    os << (opt.endless ? "the native run returned; "
                       : s_clock_bound ? "the native run did not return within the clock bound; "
                                       : "the native run did not return (ended by the watchdog); ");
  // The frames a run's end leaves its caller to end (0: none): the
  // reference resolves its hand-overs and returns by the same rules.
  if (nat.result != ref.result) os << "native result " << nat.result << " interp " << ref.result << "; ";
  const CpuState& a = nat.cpu;
  const CpuState& b = ref.cpu;
  auto reg = [&](const char* n, unsigned x, unsigned y) {
    if (x != y) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "%s native $%X interp $%X; ", n, x, y);
      os << buf;
    }
  };
  if (opt.registers) {
    reg("A", a.a & ~opt.ignore_a_mask, b.a & ~opt.ignore_a_mask);
    reg("X", a.x, b.x);
    reg("Y", a.y, b.y);
    reg("S", a.s, b.s);
    reg("D", a.dp, b.dp);
    reg("DB", a.db, b.db);
    // PB is not compared: a native body leaves it to its native caller,
    // which restores its own after the call.
    reg("P", cpu_state_compose_p(&a), cpu_state_compose_p(&b));
    reg("p byte", a.p, cpu_state_compose_p(&a));
  }
  // The state at a probed point: a hand-over site or the first tail jump.
  auto probe = [&](const char* where, const kit::HandoverProbe& a, const kit::HandoverProbe& b, bool master) {
    if (a.hit != b.hit || a.site != b.site) {
      auto side = [&](const kit::HandoverProbe& p) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "at $%06X", unsigned(p.site));
        return p.hit ? std::string(buf) : std::string("none");
      };
      os << where << ": native " << side(a) << " interp " << side(b) << "; ";
      return;
    }
    const std::string at = std::string(" at the ") + where;
    reg(("A" + at).c_str(), a.a, b.a);
    reg(("X" + at).c_str(), a.x, b.x);
    reg(("Y" + at).c_str(), a.y, b.y);
    reg(("S" + at).c_str(), a.s, b.s);
    reg(("D" + at).c_str(), a.dp, b.dp);
    reg(("DB" + at).c_str(), a.db, b.db);
    reg(("P" + at).c_str(), a.p, b.p);
    if (clocks) {
      reg(("cycles" + at).c_str(), unsigned(a.cycles), unsigned(b.cycles));
      if (master) reg(("master clocks" + at).c_str(), unsigned(a.master), unsigned(b.master));
    }
  };
  // A first hand-over of the native run at a site that is not the body's
  // own is a callee body's: the reference sees it only where it runs that
  // callee natively too (while the body is under check), so it tells
  // nothing where the reference interprets the callee's code.
  const bool callee_handover = nat.handover.hit && !has(opt.handovers, nat.handover.site) &&
                               (!ref.handover.hit || ref.handover.site != nat.handover.site);
  if (!opt.handovers.empty() && (nat.handover.hit || ref.handover.hit) && !callee_handover)
    probe("hand-over", nat.handover, ref.handover, true);
  // A tail jump to another body whose entry lies in the body's own code (a
  // branch to a label that has a body of its own): the reference goes on in
  // the same bytes, and its run is compared as a whole.
  auto in_code = [&](uint32_t a) {
    for (const auto& r : opt.code)
      if (a >= r.first && a < r.second) return true;
    return false;
  };
  const bool tail_in_code = nat.tail.hit && !ref.tail.hit && in_code(nat.tail.site);
  if (!opt.code.empty() && (nat.tail.hit || ref.tail.hit) && !tail_in_code)
    probe("tail jump", nat.tail, ref.tail, false);
  if (clocks) {
    reg("cycles", unsigned(nat.cycles), unsigned(ref.cycles));
    // Both runs pay the DRAM refresh (the native one at its block heads, the
    // interpreted one after every instruction, both once more at the end):
    // the totals agree exactly.
    if (nat.master != ref.master)
      os << "master clocks native " << nat.master << " interp " << ref.master << "; ";
  }
  diff_bytes(os, "wram", nat.wram, ref.wram, &opt);
  {
    Options sram_opt;
    sram_opt.ignore_wram = opt.ignore_sram;
    diff_bytes(os, "sram", nat.sram, ref.sram, &sram_opt);
  }
  if (opt.console) diff_bytes(os, "console", nat.console, ref.console, nullptr);
  if (opt.superfx) diff_bytes(os, "gsu", nat.gsu, ref.gsu, nullptr);
  if (os.str().empty()) return CheckResult::Pass();
  return CheckResult::Fail() << os.str();
}

}  // namespace b00test

#include "runtime/frame/frame_driver.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "runtime/frame/run_frame.h"
#include "runtime/report/fatal.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "cpu/interp816.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/audio/mod_audio.h"
#include "snes/dma.h"
#include "snes/console_time.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"

uint32_t resume_pc = 0;
int parked = 0;
uint32_t s_cur_frame = 0;
uint64_t gf_irq_count = 0;
uint64_t gf_nmi_count = 0;
uint64_t gf_max_late = 0;
uint64_t gf_total_slices = 0;

namespace {

uint64_t s_frame_base_clock = 0;
int s_interrupt_nesting = 0;

constexpr uint16_t kVecNmiNative = 0xFFEA, kVecNmiEmu = 0xFFFA;
constexpr uint16_t kVecIrqNative = 0xFFEE, kVecIrqEmu = 0xFFFE;

// DMA channel 0's transfer fields, saved around an interrupt handler and
// put back whatever way the handler ends.
struct Dma0Fields {
  bool valid = false;
  uint8_t mode = 0, bAdr = 0, aBank = 0;
  uint16_t aAdr = 0, size = 0;
};

struct Dma0Guard {
  Dma0Fields saved;
  Dma0Guard() {
    Dma* dma = g_snes ? g_snes->dma : nullptr;
    if (!dma) return;
    const DmaChannel& c = dma->channel[0];
    saved = {true, uint8_t(c.mode & 7), c.bAdr, c.aBank, c.aAdr, c.size};
  }
  ~Dma0Guard() {
    Dma* dma = g_snes ? g_snes->dma : nullptr;
    if (!dma || !saved.valid) return;
    DmaChannel& c = dma->channel[0];
    c.mode = saved.mode;
    c.bAdr = saved.bAdr;
    c.aAdr = saved.aAdr;
    c.aBank = saved.aBank;
    c.size = saved.size;
    dma_channel_changed(dma, 0);
  }
};

uint8_t read_bank0(uint16_t addr) { return g_snes ? snes_read(g_snes, addr) : cpu_read8(&g_cpu, 0, addr); }

void push_write(void* owner, uint32_t addr, uint8_t value) {
  cpu_write8(static_cast<CpuState*>(owner), uint8_t(addr >> 16), uint16_t(addr), value);
}

inline uint16_t irq_vector() { return g_cpu.e ? kVecIrqEmu : kVecIrqNative; }

inline bool irq_deliverable() { return g_snes && g_snes->irqFlag && !g_cpu.i; }

void render_line(int line) {
  if (g_ppu) ppu_runLine(g_ppu, line);
}

// Render points a general DMA crossed (the lines were drawn as the beam
// passed them): the first and last master clock; empty while last is 0.
// One transfer's render points come a line apart (line 0 the vertical
// blank after line 224): a point further on belongs to a later transfer,
// whose lines start the stretch anew (the frame driver has passed the
// earlier one's points by then).
uint64_t s_dma_drawn_first = 0, s_dma_drawn_last = 0;

void render_line_during_dma(int line, uint64_t clock) {
  render_line(line);
  const uint64_t gap = line == 0 ? uint64_t(kLinesPerFrame - kVisibleLines) * kClocksPerLine : kClocksPerLine;
  if (s_dma_drawn_last == 0 || clock < s_dma_drawn_first || clock > s_dma_drawn_last + gap)
    s_dma_drawn_first = clock;
  if (clock > s_dma_drawn_last || s_dma_drawn_first == clock) s_dma_drawn_last = clock;
}

// The frame driver's draw of a line at its render point, unless a DMA
// already drew it there.
void render_line_at(int line, uint64_t clock) {
  if (s_dma_drawn_last && clock >= s_dma_drawn_first && clock <= s_dma_drawn_last) return;
  render_line(line);
}

}  // namespace

void game_rtl_frame_reset() { s_interrupt_nesting = 0; }

uint64_t GameFrameBaseClock() { return s_frame_base_clock; }

namespace {
constexpr uint32_t kFrameDriverTag = 0x53444647u;  // "GFDS"

// The frame driver's block as it is saved: its tag, where the main line
// resumes, the frame's base clock, the parked state and the frame.
struct FrameDriverBlock {
  uint32_t tag = 0, resume = 0;
  uint64_t base = 0;
  uint32_t parked = 0, frame = 0;
};
template <class C>
constexpr void frame_driver_layout(C& c, FrameDriverBlock& f) {
  c(f.tag);
  c(f.resume);
  c(f.base);
  c(f.parked);
  c(f.frame);
}
static_assert(section_size([](auto& c) {
                FrameDriverBlock f;
                frame_driver_layout(c, f);
              }) == kFrameDriverStateSize);

FrameDriverBlock frame_driver_block_read(const uint8_t* b) {
  FrameDriverBlock f;
  ByteCursor<ByteLoad> c{{b}};
  frame_driver_layout(c, f);
  return f;
}

// The CPU's clock may run past the frame's base by the overrun of the
// frame's last deadline (an instruction, or a DMA that outlasts a frame);
// a clock further ahead, or behind the base, belongs to another timeline.
constexpr uint64_t kClockPastBaseMax = 4ull * kClocksPerFrame;
}  // namespace

void game_frame_driver_state_save(uint8_t* b) {
  FrameDriverBlock f{kFrameDriverTag, resume_pc, s_frame_base_clock, uint32_t(parked), s_cur_frame};
  ByteCursor<ByteStore> c{{b}};
  frame_driver_layout(c, f);
}

bool game_frame_driver_state_fits(const uint8_t* b, uint64_t master_cycles, const char* what) {
  const FrameDriverBlock f = frame_driver_block_read(b);
  if (f.tag != kFrameDriverTag) {
    printf("%s: the frame driver's block in its runtime residue has tag %08X, not %08X; not loaded\n", what,
           unsigned(f.tag), unsigned(kFrameDriverTag));
    return false;
  }
  // Before the first frame the driver starts the program afresh, clocks and all.
  if (f.resume == 0) return true;
  if (f.base % kClocksPerFrame == 0 && master_cycles >= f.base && master_cycles - f.base <= kClockPastBaseMax)
    return true;
  printf("%s: the frame driver's base clock %llu is out of step with the CPU's clock %llu; not loaded\n", what,
         static_cast<unsigned long long>(f.base), static_cast<unsigned long long>(master_cycles));
  return false;
}

void game_frame_driver_state_load(const uint8_t* b) {
  const FrameDriverBlock f = frame_driver_block_read(b);
  if (f.tag != kFrameDriverTag) return;
  resume_pc = f.resume;
  s_frame_base_clock = f.base;
  parked = f.parked >= uint32_t(kParkStopped) ? kParkStopped : f.parked ? 1 : 0;
  s_cur_frame = f.frame;
}

void game_frame_driver_resync() {
  if (resume_pc == 0) return;
  s_frame_base_clock = g_cpu.master_cycles - g_cpu.master_cycles % kClocksPerFrame;
}

void interrupt_at(uint16_t vector) {
  Dma0Guard dma_guard;
  struct Nest {
    Nest() { s_interrupt_nesting++; }
    ~Nest() { s_interrupt_nesting--; }
  } nest;
  CpuState* cpu = &g_cpu;
  cpu->p = cpu_state_compose_p(cpu);
  const bool emu = cpu->e != 0;
  cpu->s = interp816_push_interrupt_frame(cpu, push_write, cpu->s, emu,
                                          vector == kVecNmiNative || vector == kVecNmiEmu ? INTERP816_INT_NMI
                                                                                         : INTERP816_INT_IRQ,
                                          uint8_t(resume_pc >> 16), uint16_t(resume_pc), cpu->p);
  // The CPU enters every handler with interrupts masked and binary mode.
  cpu->i = 1;
  cpu->d = 0;
  cpu->p = cpu_state_compose_p(cpu);
  // The handler's run holds to no deadline; the frame driver's hold
  // stands again once it returns.
  const SnesDeadlineHold lifted(0);
  uint16_t handler = uint16_t(read_bank0(vector) | (read_bank0(uint16_t(vector + 1)) << 8));
  // The handler runs to its RTI, unless it waits (WAI) or is still going
  // at the end of the frame: then it goes on as the running code from
  // where it stopped, the interrupted line's return on the stack, taking
  // interrupts as its I flag allows, until its RTI returns there.
  InterpSliceEnd end{};
  const int r = interp_bridge_run_interrupt_to(cpu, handler, s_frame_base_clock + kClocksPerFrame, &end);
  if (r == 0) Die("interrupt did not reach RTI");
  if (r == 2) {
    resume_pc = end.resume_pc;
    dma_guard.saved.valid = false;  // the handler is not done with them
  }
  parked = end.stp ? kParkStopped : end.wai ? 1 : 0;
}

namespace {

// The beam stops at a deadline while the instruction that reached it ends
// past it: an IRQ whose point that instruction passed came in it. Then the
// beam is brought up towards the CPU's clock, and its walk stops one clock
// past the IRQ point, which raises the IRQ line before the next
// instruction: the CPU takes it after the one it came in, as everywhere
// else. Without such a point the beam stays where it stands.
inline void beam_to_irq_passed(const CpuState* cpu) {
  Snes* const snes = g_snes;
  if (!snes || snes->beamClock >= cpu->master_cycles || !(snes->hIrqEnabled | snes->vIrqEnabled) || snes->irqFlag)
    return;
  const uint32_t until = snes_master_clocks_until_irq(snes);
  if (until != 0 && until <= cpu->master_cycles - snes->beamClock) snes_sync_master_clock(snes, cpu->master_cycles);
}

// One slice of the main line towards `deadline` (see run_scanline) where
// the CPU waits or an interrupt is entered: false where the main line runs
// instead (run_main_line).
[[gnu::always_inline]] inline bool slice_without_run(CpuState* cpu, uint64_t deadline) {
  beam_to_irq_passed(cpu);
  if (parked == kParkStopped) {
    // Stopped until reset: no interrupt wakes the CPU, the console goes on.
    interp_bridge_idle_to(cpu, deadline);
  } else if (irq_deliverable()) {
    gf_irq_count++;
    interrupt_at(irq_vector());
  } else if (parked && g_snes && g_snes->irqFlag && cpu->i) {
    // An IRQ ends WAI even while I is set: the main line goes on with the
    // next instruction without entering the handler.
    parked = 0;
  } else if (parked) {
    uint64_t target = deadline;
    uint32_t until = g_snes ? snes_master_clocks_until_irq(g_snes) : 0;
    if (until != 0 && !cpu->i && cpu->master_cycles + until < target) target = cpu->master_cycles + until;
    interp_bridge_idle_to(cpu, target);
  } else {
    return false;
  }
  return true;
}

[[gnu::always_inline]] inline void run_main_line(CpuState* cpu, uint64_t deadline) {
  InterpSliceEnd end;
  if (interp_bridge_run_slice(cpu, resume_pc, deadline, &end) == 0) Die("mainline bridge bailed");
  resume_pc = end.resume_pc;
  parked = end.stp ? kParkStopped : (end.wai || end.quiescent) ? 1 : 0;
}

// At the deadline: bring the beam up, which raises an IRQ that falls due
// by then. A pending IRQ is entered by the first slice of the next
// deadline (after the frame driver's work at this one, such as rendering
// the line), one per slice: an IRQ whose handler never acknowledges is
// re-entered slice after slice while the frame keeps moving.
inline void deadline_end(uint64_t deadline) {
  if (g_snes) snes_sync_master_clock(g_snes, deadline);
  if (g_cpu.master_cycles > deadline) {
    uint64_t late = g_cpu.master_cycles - deadline;
    if (late > gf_max_late) gf_max_late = late;
  }
}

// The deadlines one call of the frame driver runs the main line to, in
// turn. The deadline the main line runs to now, the k-th, is the clock of
// the console's deadline event (its slot, snes_deadline_at), which the
// event's handler moves on.
struct DeadlineList {
  int k, count;
  uint32_t step[2];   // from the k-th deadline to the next: step[k & 1]
  uint64_t slices;    // slices run towards the k-th
  DeadlineWork work;  // after each deadline (none when null)
  void* ctx;
};

template <bool kDraws>
inline void deadline_work(const DeadlineList& d, int k, uint64_t deadline) {
  if (!kDraws) {
    if (d.work) d.work(d.ctx, k, deadline);
  } else if (!(k & 1)) {
    render_line_at(k >> 1, deadline);
  }
}

// The frame driver's work at the deadline the console's event stands at:
// the deadline's end and work, and the event moved on to the next.
template <bool kDraws>
inline uint64_t deadline_process(DeadlineList& d) {
  const uint64_t reached = snes_deadline_at();
  deadline_end(reached);
  deadline_work<kDraws>(d, d.k, reached);
  d.slices = 0;
  const uint64_t next = reached + d.step[d.k & 1];
  snes_deadline_schedule(next);
  d.k++;
  return next;
}

// The deadline event's handler in a run that reached it (see
// interp_bridge_run_slice): the work as after the run's return, then the
// next deadline's first slice where it would be another run of the main
// line from the same PC (no IRQ to enter, the clock short of that
// deadline).
template <bool kDraws>
uint64_t deadline_reached(void* ctx, uint32_t pc) {
  DeadlineList& d = *static_cast<DeadlineList*>(ctx);
  resume_pc = pc;
  const uint64_t next = deadline_process<kDraws>(d);
  if (d.k == d.count || g_cpu.master_cycles >= next) return 0;
  beam_to_irq_passed(&g_cpu);
  if (irq_deliverable()) return 0;
  gf_total_slices++;
  d.slices = 1;
  return next;
}

// kDraws: the visible lines' list (render point and end of each line in
// turn), line k / 2 drawn at each even k.
template <bool kDraws>
void run_deadline_list(DeadlineList& d, uint64_t first) {
  CpuState* cpu = &g_cpu;
  // (Drawing looks at no register; other work may.)
  snes_deadline_set(first, deadline_reached<kDraws>, &d, !kDraws && d.work);
  while (d.k < d.count) {
    const int k = d.k;
    const uint64_t deadline = snes_deadline_at();
    while (cpu->master_cycles < deadline) {
      gf_total_slices++;
      d.slices++;
      if (!slice_without_run(cpu, deadline)) {
        run_main_line(cpu, deadline);
        if (d.k != k) break;  // the run processed the event (and maybe more)
      }
      if (cpu->master_cycles < deadline && d.slices >= kMaxSlicesPerDeadline) Die("frame slice limit exceeded");
    }
    if (d.k == k) deadline_process<kDraws>(d);
  }
  snes_deadline_clear();
}

}  // namespace

uint64_t run_scanline(uint64_t deadline) {
  CpuState* cpu = &g_cpu;
  uint64_t slices = 0;
  while (cpu->master_cycles < deadline) {
    gf_total_slices++;
    slices++;
    if (!slice_without_run(cpu, deadline)) run_main_line(cpu, deadline);
    if (cpu->master_cycles < deadline && slices >= kMaxSlicesPerDeadline) Die("frame slice limit exceeded");
  }
  deadline_end(deadline);
  return cpu->master_cycles;
}

void run_deadlines(uint64_t first, uint32_t step_even, uint32_t step_odd, int count, DeadlineWork work, void* ctx) {
  DeadlineList d{0, count, {step_even, step_odd}, 0, work, ctx};
  run_deadline_list<false>(d, first);
}

void GameRunOneFrame() {
  s_cur_frame++;
  if (resume_pc == 0) {
    resume_pc = uint32_t(read_bank0(0xFFFC) | (read_bank0(0xFFFD) << 8));
    s_frame_base_clock = 0;
    s_dma_drawn_last = 0;
    g_cpu.master_cycles = 0;
    snes_refresh_state_set(0, 0);
    if (g_snes) {
      g_snes->beamClock = 0;
      g_snes->hPos = 0;
      g_snes->vPos = 0;
      snes_beam_placed();
    }
    render_line(0);
    // The reset sequence's time, the console running on, before the first
    // instruction.
    interp_bridge_idle_to(&g_cpu, kResetProgramH);
  }
  if (g_snes) g_snes->nmiFlag = 0;
  const uint64_t base = s_frame_base_clock;
  // A DMA's first drawn point lies before the end of the frame it started
  // in: one further ahead belongs to a timeline left behind (a snapshot).
  if (s_dma_drawn_last && s_dma_drawn_first > base + kClocksPerFrame) s_dma_drawn_last = 0;
  snes_set_line_render_hook(render_line_during_dma);
  // Lines 0 to 224: each line's render point, where the line is drawn,
  // and its end.
  const uint32_t to_end = kClocksPerLine - kLineRenderH;
  DeadlineList lines{0, 2 * kVblankStartLine, {to_end, kLineRenderH}, 0, nullptr, nullptr};
  run_deadline_list<true>(lines, base + kLineRenderH);
  if (g_ppu) {
    ppu_checkOverscan(g_ppu);
    ppu_handleVblank(g_ppu);
  }
  if (g_snes) {
    g_snes->nmiFlag = 1;
    if (g_snes->nmiEnabled && parked != kParkStopped) {
      gf_nmi_count++;
      interrupt_at(g_cpu.e ? kVecNmiEmu : kVecNmiNative);
    }
  }
  // The line ends from line 225's to the frame's.
  run_deadlines(base + (kVblankStartLine + 1ull) * kClocksPerLine, kClocksPerLine, kClocksPerLine,
                kLinesPerFrame - kVblankStartLine, nullptr, nullptr);
  s_frame_base_clock += kClocksPerFrame;
}

Snes* GameSessionReset() {
  resume_pc = 0;
  s_dma_drawn_first = s_dma_drawn_last = 0;
  s_frame_base_clock = 0;
  parked = 0;
  gf_irq_count = gf_nmi_count = gf_max_late = gf_total_slices = 0;
  if (g_snes) {
    g_snes->beamClock = 0;
    g_snes->hPos = 0;
    g_snes->vPos = 0;
    snes_beam_placed();
  }
  return g_snes;
}

uint32_t GameGetResumePc() { return resume_pc; }
void GameDrawPpuFrame() {}

namespace {
uint64_t s_state_generation = 0;
}  // namespace

uint64_t RtlStateGeneration() { return s_state_generation; }
void RtlStateGenerationBump() { s_state_generation++; }

void RtlReset(uint32_t flags) {
  // The audio time line and its host pacing start over as at a console start.
  rtl_reset_host_pacing();
  RtlStateGenerationBump();  // derived data must notice the jump
  if (g_snes) {
    snes_reset(g_snes, true);
    g_snes->beamClock = g_cpu.master_cycles;
    SnesEnterNativeMode();
  }
  if (g_ppu) ppu_reset(g_ppu);
  if (!(flags & 1) && g_sram && g_sram_size > 0) memset(g_sram, 0, size_t(g_sram_size));
  RtlApuLock();
  RtlAudioResetRenderer();
  if (g_spc_player) {
    typedef void (*ResetFn)(void*);
    ResetFn* slots = *reinterpret_cast<ResetFn**>(g_spc_player);
    if (slots && slots[2]) slots[2](g_spc_player);
  }
  RtlApuUnlock();
}

void RtlSetPadState(int port, uint16_t word) {
  word = uint16_t(rtl_cancel_opposite_directions(word) & 0xFFF);
  joypad_set_pad(port, word);
}
uint16_t RtlGetPadState(int port) { return joypad_get_pad(port); }
void RtlSetMultitap(int port, bool on) { joypad_set_multitap(port, on); }
bool RtlGetMultitap(int port) { return joypad_get_multitap(port); }
void RtlSetPadConnected(int port, bool connected) { joypad_set_connected(port, connected); }
bool RtlGetPadConnected(int port) { return joypad_get_connected(port); }
int RtlPlayerCount() { return joypad_player_count(); }

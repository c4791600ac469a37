/*
 * Turns a packed pad word into one finished console frame and then feeds the diagnostics that look
 * at it. RtlRegisterGame comes first, since the frame function is taken from the record it stores;
 * without one, a frame runs no game code but the other steps still happen. RtlRunFrame latches the
 * pads, resets the watchdog and nesting state, calls the frame function and settles the APU, then
 * runs the dumps and traces before the frame counter moves. The traces read their environment
 * switches once and keep their files and last state between frames.
 */
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"

#include "runtime/bodies/fallback_capture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/env.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/report/framedump.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/audio/msu1.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu_dma_trace.h"
#include "snes/snes.h"

// Holds the pointer, not a copy, so the record must outlive the frames that use it. Null until a
// game is registered.
const GameInfo* g_rtl_game_info = nullptr;
bool g_rtl_tier2_default = false;
uint8_t g_rtl_speculative_frame = 0;
void* g_spc_player = nullptr;
uint64_t g_rtl_watchdog_trips = 0;

void RtlRegisterGame(const GameInfo* info) {
  g_rtl_game_info = info;
  g_rtl_tier2_default = info && info->tier2_default != 0;
  tier2_capture_set_default_enabled(g_rtl_tier2_default ? 1 : 0);
  msu1_init();
  // The coverage manifest is written at exit, registered once per process
  // and only when capture is on by then.
  static bool manifest_registered = false;
  // Asked after the default is set, so that the answer can take it into account. The flag is
  // raised only when capture is on, so a later registration can still add the handler if this one
  // finds it off.
  if (!manifest_registered && tier2_capture_enabled()) {
    manifest_registered = true;
    atexit(rtl_write_tier2_coverage_manifest);
  }
}

const char* rtl_game_title() {
  return (g_rtl_game_info && g_rtl_game_info->title) ? g_rtl_game_info->title : "unknown";
}

int recomp_snap_lookup() { return 0; }

void RtlSetSpeculativeFrame(uint8_t on) { g_rtl_speculative_frame = on; }
uint8_t RtlSpeculativeFrame() { return g_rtl_speculative_frame; }

// The word holds 12 bits per player, player 1 lowest, so the masks move up by 12 for player 2.
// Both bits of a held pair are dropped and neither wins: 0x0B0 has both 0x30 bits but one of 0xC0,
// and becomes 0x080.
uint32_t rtl_cancel_opposite_directions(uint32_t input) {
  for (int p = 0; p < 2; p++) {
    int sh = 12 * p;
    uint32_t ud = (0x30u << sh), lr = (0xC0u << sh);
    if ((input & ud) == ud) input &= ~ud;
    if ((input & lr) == lr) input &= ~lr;
  }
  return input;
}

namespace {

// The variable is read at the first frame only. An unset, empty or unknown value returns before
// the joypad calls and leaves both ports as they were; a known one sets both, so "port1" also
// turns port 2 off.
void apply_multitap_env() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* v = halvex_env_str("SNES_MULTITAP");
  if (!v || !*v) return;
  int p1, p2;
  if (!strcmp(v, "off") || !strcmp(v, "none") || !strcmp(v, "0")) {
    p1 = 0, p2 = 0;
  } else if (!strcmp(v, "port1") || !strcmp(v, "1")) {
    p1 = 1, p2 = 0;
  } else if (!strcmp(v, "port2") || !strcmp(v, "2")) {
    p1 = 0, p2 = 1;
  } else if (!strcmp(v, "both") || !strcmp(v, "8")) {
    p1 = 1, p2 = 1;
  } else {
    fprintf(stderr, "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) — ignoring\n", v);
    return;
  }
  joypad_set_multitap(0, p1 != 0);
  joypad_set_multitap(1, p2 != 0);
  fprintf(stderr, "halvex: multitap port1=%d port2=%d (%d seats)\n", p1, p2, joypad_player_count());
}

// One memory trace: JSON lines of changed bytes per frame.
struct MemTrace {
  // Names the variable that is both the switch and the path of the file to append to.
  const char* env;
  bool checked = false;
  bool on = false;
  FILE* f = nullptr;
  // Counts this trace's own runs from 1, apart from snes_frame_counter.
  uint32_t frame = 0;
  std::vector<uint8_t> copy;

  explicit MemTrace(const char* e) : env(e) {}
  // Whether the trace is asked for (its switch read at the first call).
  bool wanted() {
    if (!checked) {
      checked = true;
      const char* p = halvex_env_str(env);
      on = p && *p;
    }
    return on;
  }
  // The copy takes its length from the first run, so each call on one trace must pass the same
  // size.
  void run(const uint8_t* mem, size_t size) {
    if (!wanted() || !mem) return;
    if (!f) {
      f = fopen(halvex_env_str(env), "a");
      if (!f) {
        // Turning the trace off here keeps a failed open from being retried every frame.
        on = false;
        return;
      }
    }
    frame++;
    // The first run writes the whole memory with an old value of 0x00, zero bytes included, so a
    // reader has a full starting picture for the changes that follow.
    if (copy.empty()) {
      copy.assign(mem, mem + size);
      for (size_t a = 0; a < size; a++)
        fprintf(f, "{\"f\":%u,\"adr\":\"0x%05zx\",\"old\":\"0x00\",\"val\":\"0x%02x\"}\n", frame, a, mem[a]);
    } else {
      for (size_t a = 0; a < size; a++) {
        if (mem[a] != copy[a]) {
          fprintf(f, "{\"f\":%u,\"adr\":\"0x%05zx\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n", frame, a, copy[a], mem[a]);
          copy[a] = mem[a];
        }
      }
    }
    if (frame % 30 == 0) fflush(f);
  }
};

MemTrace s_wram_trace("HALVEX_WRAM_TRACE_FILE");
MemTrace s_aram_trace("HALVEX_APURAM_TRACE_FILE");
MemTrace s_dspreg_trace("HALVEX_DSPREG_TRACE_FILE");

struct DspOutTrace {
  bool checked = false, on = false, first = true;
  FILE* f = nullptr;
  uint32_t last = 0;
  void run(Dsp* dsp) {
    if (!checked) {
      checked = true;
      const char* p = halvex_env_str("HALVEX_DSPOUT");
      on = p && *p;
    }
    if (!on || !dsp) return;
    if (!f) {
      f = fopen(halvex_env_str("HALVEX_DSPOUT"), "wb");
      if (!f) {
        on = false;
        return;
      }
    }
    uint32_t now = dsp->outWrite;
    // The first run only notes the write position; output produced before it is not in the file.
    if (first) {
      first = false;
      last = now;
      return;
    }
    // Unsigned subtraction gives the right count even when the counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32.
    uint32_t n = now - last;
    // With more new pairs than the ring holds, the oldest are already overwritten. The start moves
    // up to the oldest pair still there, which leaves a gap in the file.
    if (n > kDspRingFrames) {
      last = now - kDspRingFrames;
      n = kDspRingFrames;
    }
    for (uint32_t i = 0; i < n; i++) {
      const int16_t* s = dsp->outRing[(last + i) % kDspRingFrames];
      fwrite(s, sizeof(int16_t), 2, f);
    }
    last = now;
  }
};
DspOutTrace s_dspout_trace;

void run_traces() {
  if (!g_snes) return;
  s_wram_trace.run(g_snes->wram, 8192);
  Apu* apu = g_snes->apu;
  if (!apu) return;
  s_aram_trace.run(apu->ram, 0x10000);
  // Asking wanted() first spares the 128 register reads while the trace is off.
  if (apu->dsp && s_dspreg_trace.wanted()) {
    uint8_t regs[128];
    for (int i = 0; i < 128; i++) regs[i] = dsp_read(apu->dsp, uint8_t(i));
    s_dspreg_trace.run(regs, 128);
  }
  s_dspout_trace.run(apu->dsp);
}

void fps_counter() {
  static bool checked = false, on = false;
  static long last_sec = -1;
  static int count = 0;
  if (!checked) {
    checked = true;
    on = halvex_env_str("HALVEX_FPS") != nullptr;
  }
  if (!on) return;
  long now = (long)time(nullptr);
  count++;
  // The call that notices the new second is counted in the line it prints, and the count then
  // restarts at 0.
  if (last_sec >= 0 && now != last_sec) {
    fprintf(stderr, "[fps] %d fps (frame=%d)\n", count, (int)snes_frame_counter);
    count = 0;
  }
  last_sec = now;
}

}  // namespace

// Returns 0 even when the watchdog cut the frame short; g_rtl_watchdog_trips tells the two apart.
int RtlRunFrame(uint32_t input) {
  input = rtl_cancel_opposite_directions(input);
  apply_multitap_env();
  // An input of 0x1080 gives 0x080 to port 0 and 0x001 to port 1.
  uint16_t p1 = uint16_t(input & 0xFFF), p2 = uint16_t((input >> 12) & 0xFFF);
  joypad_set_pad(0, p1);
  joypad_set_pad(1, p2);
  rtl_apu_begin_frame(g_cpu.master_cycles);

  // Every nesting counter starts the frame at rest, whatever the last frame
  // left behind.
  WatchdogFrameStart();
  interp_bridge_frame_reset();
  game_rtl_frame_reset();
  try {
    if (g_rtl_game_info && g_rtl_game_info->run_one_frame) g_rtl_game_info->run_one_frame();
  } catch (const WatchdogTrip&) {
    g_rtl_watchdog_trips++;
    // The throw left the frame function midway, so nesting counters may still be raised and are
    // put back to rest again.
    interp_bridge_frame_reset();
    game_rtl_frame_reset();
    recomp_runtime_reset_frame_state();
  }
  // The frame's runs may leave the APU owing cycles (see Apu::owedCycles),
  // a frame cut short by the watchdog too: the frame ends with the unit as
  // far as they brought it, for the traces and whatever looks at it next.
  if (g_snes && g_snes->apu && g_snes->apu->owedCycles) {
    RtlApuLock();
    apu_settle(g_snes->apu);
    RtlApuUnlock();
  }

  // These run before the counter moves, so the callback and the DMA snapshot get the number this
  // frame ran under.
  if (g_framedump_callback) g_framedump_callback(snes_frame_counter, g_cpu.ram);
  ppudma_frame_snapshot(snes_frame_counter);
  run_traces();
  snes_frame_counter++;
  // A speculative frame skips the APU's end-of-frame step, though it has moved the frame counter
  // like any other.
  if (!g_rtl_speculative_frame) {
    static const bool phase = halvex_env_str("HALVEX_PHASE_MS") != nullptr;
    if (phase) {
      auto t0 = std::chrono::steady_clock::now();
      rtl_apu_end_of_frame();
      auto t1 = std::chrono::steady_clock::now();
      rtl_apu_perf_add((uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    } else {
      rtl_apu_end_of_frame();
    }
  }
  fps_counter();
  return 0;
}

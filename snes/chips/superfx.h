// Super FX (GSU-2) graphics coprocessor on the cartridge.
//
// The chip runs lazily against the console's master clock: superfx_sync is
// handed the S-CPU's clock and executes instructions until the master clocks
// that passed since the previous call are spent.
#pragma once
#include <cstddef>
#include <cstdint>

struct SaveLoadInfo;

struct SuperFxReg {
  uint16_t value;
  uint8_t written;  // set by every write of the register
};

// One 8-pixel plot cache line.
struct SuperFxPixelCache {
  uint16_t offset;  // (y << 5) + (x >> 3), 0xFFFF when none
  uint8_t bitpend;  // bit k set = pixel k holds a plotted colour
  uint8_t data[8];  // colour of pixel k, k = 7 - (x & 7)
};

struct SuperFxReplay;

// SFR bits.
enum : uint16_t {
  kSfrZ = 1u << 1,
  kSfrCY = 1u << 2,
  kSfrS = 1u << 3,
  kSfrOV = 1u << 4,
  kSfrGO = 1u << 5,
  kSfrR = 1u << 6,
  kSfrALT1 = 1u << 8,
  kSfrALT2 = 1u << 9,
  kSfrB = 1u << 12,
  kSfrIRQ = 1u << 15,
};

// Widescreen frame buffers are allocated at their largest size.
constexpr int kSuperFxWsMaxWidth = 800;
constexpr int kSuperFxWsMaxHeight = 192;
constexpr size_t kSuperFxWsFrameBytes = size_t(kSuperFxWsMaxWidth) * kSuperFxWsMaxHeight;
constexpr size_t kSuperFxStateBytes = 696;

struct SuperFx {
  uint8_t* rom;
  uint32_t rom_size;
  uint32_t rom_mask;
  uint8_t* ram;
  uint32_t ram_size;
  uint32_t ram_mask;
  SuperFxReg r[16];
  uint16_t sfr;
  uint8_t pbr;
  uint8_t rombr;
  uint8_t rambr;
  uint16_t cbr;
  uint8_t scbr;
  uint8_t scmr;
  uint8_t colr;
  uint8_t por;
  uint8_t bramr;
  uint8_t vcr;
  uint8_t cfgr;
  uint8_t clsr;
  uint8_t pipe;
  uint16_t ram_addr;
  uint8_t sreg;
  uint8_t dreg;
  uint32_t rom_buffer_delay;
  uint8_t rom_buffer;
  uint32_t ram_buffer_delay;
  uint16_t ram_buffer_addr;
  uint8_t ram_buffer_data;
  uint8_t cache[512];
  uint8_t cache_valid[32];
  SuperFxPixelCache pixel_cache[2];
  uint64_t last_clock;
  int64_t owed_clocks;
  uint8_t irq_line;  // 1 = the chip requests an interrupt from the S-CPU
  uint64_t step_count;
  int32_t enhancement_mode;  // 0 none, 1 widescreen, 2 presentation replay

  // Widescreen replay.
  uint8_t* ws_color;
  uint8_t* ws_mask;
  uint8_t* ws_front_color;
  uint8_t* ws_front_mask;
  SuperFx* ws_snapshot;
  uint8_t* ws_snapshot_ram;
  uint16_t ws_width;
  uint16_t ws_extra;
  uint8_t ws_height;
  uint8_t ws_snapshot_taken;
  uint8_t ws_render_pending;
  uint8_t ws_replay_active;
  uint8_t ws_front_valid;
  uint8_t ws_back_ready;
  uint8_t ws_zero_count;
  uint16_t ws_zero_addr[8];
  uint16_t ws_word_a;
  uint16_t ws_word_b;
  uint16_t ws_trigger_pc;
  uint16_t ws_word_a_addr;
  uint16_t ws_word_b_addr;
  uint8_t ws_trigger_pbr;
  // Extra width fixed when the snapshot of the current run was taken; the
  // render uses it so that a later change of ws_extra cannot widen a frame
  // whose words were checked against the old value.
  uint16_t ws_snapshot_extra;
  // Size of the frame in the back and front buffers: a new snapshot changes
  // ws_width while an older frame is still shown.
  uint16_t ws_back_width;
  uint16_t ws_front_width;
  uint8_t ws_back_height;
  uint8_t ws_front_height;

  SuperFxReplay* replay;
};

typedef uint8_t (*SuperFxReplayStartFn)(void* user, SuperFx* live, uint8_t* ram_copy);
typedef void (*SuperFxReplayFinishFn)(void* user, SuperFxReplay* replay);

struct SuperFxReplay {
  SuperFx state;
  uint8_t* ram_copy;
  uint8_t trigger_pbr;
  uint16_t trigger_pc;
  uint8_t armed;
  uint8_t pending;
  SuperFxReplayStartFn on_start;
  SuperFxReplayFinishFn on_finish;
  void* user;
};

// Life cycle.
SuperFx* superfx_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void superfx_destroy(SuperFx* sfx);
void superfx_reset(SuperFx* sfx);
void superfx_sync(SuperFx* sfx, uint64_t master_clock);
// Whether the chip does nothing until the S-CPU touches it: GO clear, no
// buffer load under way, no replay or widescreen render to serve. Its sync
// then only pays the clocks down in 6-clock steps, which ends the same
// however the time is cut up.
inline bool superfx_idle(const SuperFx* s) {
  return !(s->sfr & kSfrGO) && (s->rom_buffer_delay | s->ram_buffer_delay) == 0 &&
         !(s->replay && s->replay->pending) && !s->ws_render_pending;
}
// The GSU running with RAN (RON) set in SCMR owns the game-pak RAM (ROM):
// the S-CPU's accesses do not reach it then.
inline bool superfx_owns_ram(const SuperFx* s) { return (s->sfr & kSfrGO) && (s->scmr & 0x08); }
inline bool superfx_owns_rom(const SuperFx* s) { return (s->sfr & kSfrGO) && (s->scmr & 0x10); }
void superfx_saveload(SuperFx* sfx, SaveLoadInfo* info);

// The S-CPU's side: register window $3000-$33FF, game-pak RAM and ROM.
uint8_t superfx_cpu_read_io(SuperFx* sfx, uint32_t addr);
void superfx_cpu_write_io(SuperFx* sfx, uint32_t addr, uint8_t data);
uint8_t superfx_cpu_read_ram(SuperFx* sfx, uint32_t offset, uint8_t open_bus);
void superfx_cpu_write_ram(SuperFx* sfx, uint32_t offset, uint8_t data);
uint8_t superfx_cpu_read_rom(SuperFx* sfx, uint32_t offset, uint8_t open_bus = 0);

// One instruction step (used by the run loop and the replays).
void superfx_step(SuperFx* sfx);

// Enhancement modes.
void superfx_set_enhancement_mode(SuperFx* sfx, int mode);
int superfx_get_enhancement_mode(const SuperFx* sfx);
void superfx_set_widescreen(SuperFx* sfx, int extra, uint8_t trigger_pbr, uint16_t trigger_pc,
                            uint16_t word_a_addr, uint16_t word_b_addr, int height);
void superfx_set_widescreen_replay_zero_words(SuperFx* sfx, const uint16_t* addresses, int count);
void superfx_latch_widescreen_frame(SuperFx* sfx);
int superfx_get_widescreen_frame(SuperFx* sfx, const uint8_t** color, const uint8_t** mask,
                                 int* width, int* height);
int superfx_set_presentation_replay(SuperFx* sfx, uint8_t trigger_pbr, uint16_t trigger_pc,
                                    SuperFxReplayStartFn on_start, SuperFxReplayFinishFn on_finish,
                                    void* user);
bool superfx_replay_snapshot(SuperFx* sfx, uint8_t* ram, SuperFx* out);

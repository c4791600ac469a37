// The console's frame driver: 262 scanlines a frame, the scanline scheduler
// that runs the interpreted main line up to each deadline, interrupt entry,
// resets and the pad entry points.
#pragma once
#include <cstdint>

#include "runtime/frame/run_frame.h"  // GameInfo, RtlRunFrame

struct Snes;

extern uint32_t resume_pc;  // 24-bit main-line resume address; 0 = not started
extern int parked;          // main line waits in WAI or an idle loop (1), or is stopped (kParkStopped)
constexpr int kParkStopped = 2;  // STP: nothing runs until reset
extern uint32_t s_cur_frame;
extern uint64_t gf_irq_count;
extern uint64_t gf_nmi_count;
extern uint64_t gf_max_late;
extern uint64_t gf_total_slices;

// Slices the main line may take towards one deadline before the program
// stops.
constexpr uint64_t kMaxSlicesPerDeadline = 100001;

void GameRunOneFrame();
uint64_t run_scanline(uint64_t deadline);
// The main line to each of `count` deadlines in turn, as run_scanline for
// each, work(ctx, k, clock) (when set) following the k-th. The first is
// `first`, each following one step_even after an even k-th and step_odd
// after an odd one. The work does only what the console does at that
// clock (such as drawing a line): the deadlines are the console's deadline
// event (snes/scheduler.h), which a slice of the main line that reaches one may
// process there and go on to the next in the same run.
typedef void (*DeadlineWork)(void* ctx, int k, uint64_t clock);
void run_deadlines(uint64_t first, uint32_t step_even, uint32_t step_odd, int count, DeadlineWork work, void* ctx);
void interrupt_at(uint16_t vector);
Snes* GameSessionReset();
uint32_t GameGetResumePc();
void GameDrawPpuFrame();
uint64_t GameFrameBaseClock();
// The frame driver's own position (base clock, main-line resume address,
// parked flag, frame count) as 24 bytes, for rollback records; a load of a
// block without its tag changes nothing.
constexpr size_t kFrameDriverStateSize = 24;
void game_frame_driver_state_save(uint8_t* block);
void game_frame_driver_state_load(const uint8_t* block);
// Whether a block can be taken beside a CPU whose clock is `master_cycles`:
// its tag, and a base clock on a frame's start that the CPU's clock has
// reached and not run frames past. If not, one line says why (`what`
// names the record).
bool game_frame_driver_state_fits(const uint8_t* block, uint64_t master_cycles, const char* what);
// After a snapshot load: the frame base follows the restored master clock
// (frames start on whole-frame multiples of the clock).
void game_frame_driver_resync();
void RtlReset(uint32_t flags);
// The generation of the running state: counts the console's resets and the
// snapshot loads, so that data derived from the running state notices a
// jump.
uint64_t RtlStateGeneration();
void RtlStateGenerationBump();

void RtlSetPadState(int port, uint16_t word);
uint16_t RtlGetPadState(int port);
void RtlSetMultitap(int port, bool on);
bool RtlGetMultitap(int port);
void RtlSetPadConnected(int port, bool connected);
bool RtlGetPadConnected(int port);
int RtlPlayerCount();

// Resets the saved DMA channel-0 fields and interrupt nesting (frame start).
void game_rtl_frame_reset();

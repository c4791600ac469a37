// Interpreter bridge and tier entry points: runs the main CPU in the 65816
// interpreter wherever no translated body runs, bounces interpreted calls
// into translated bodies, and maps interpreter runs back onto the
// translated-routine result protocol (including the yield unwind).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/bridge/bridge_run.h"
#include "runtime/bus/cpu_state.h"

struct Interp816;
struct InterpSliceEnd;

// ---- runs (any run: interp_bridge_run_with in runtime/bridge/bridge_run.h;
// these return RunEnd::code: 0 bail, 1 clean, n + 2 skip n owned by an
// outer frame) ----
int interp_bridge_run(CpuState* cpu, uint32_t pc24);
int interp_bridge_run_interrupt(CpuState* cpu, uint32_t pc24);
int interp_bridge_run_until_quiescent(CpuState* cpu, uint32_t pc24);
// An interrupt handler run towards its RTI that stops short of it where it
// would keep the rest of the console waiting: at the master clock `bound`,
// at WAI, or at the step cap. 1: the RTI was reached; 2: the handler
// stopped at end->resume_pc (end->wai set when at WAI), the registers and
// the stack as it left them; 0: bail.
int interp_bridge_run_interrupt_to(CpuState* cpu, uint32_t pc24, uint64_t bound, InterpSliceEnd* end);
int interp_bridge_run_loop(CpuState* cpu, uint32_t pc24, uint32_t yield_pc, uint16_t flag_addr,
                           uint8_t flag_value);
int interp_bridge_run_scheduler(CpuState* cpu, uint32_t pc24, uint32_t yield_pc,
                                uint16_t flag_addr);
int interp_bridge_resume_task(CpuState* cpu, uint32_t pc24, uint16_t exit_s,
                              const uint32_t* targets, int count);

// The frame driver's slice of the main line: interp_bridge_run_until_quiescent
// with `deadline` as the master-clock deadline (0 again afterwards). A run
// that did not bail (result not 0) also hands over what ended it, each part
// taken as the lle_* accessors below take it.
struct InterpSliceEnd {
  uint32_t resume_pc;
  int wai, quiescent, stp;
};
// Where the console's deadline event stands at `deadline` with a handler
// (snes/scheduler.h), a run that batches and has called no translated body
// processes the event when it reaches the deadline: with the console
// brought up to it, the APU's share flushed and the registers the event
// asks for in the CPU record, as at the run's end, the handler does the
// frame driver's work there; where it names a next deadline the run goes
// on to it (as a new slice from that PC would), else it ends there.
int interp_bridge_run_slice(CpuState* cpu, uint32_t pc24, uint64_t deadline, InterpSliceEnd* end);

void interp_bridge_set_master_deadline(uint64_t deadline);
uint32_t interp_bridge_lle_resume_pc();
void interp_bridge_set_lle_resume_pc(uint32_t pc24);
int interp_bridge_lle_took_quiescent();
int interp_bridge_lle_took_wai();
// 1 once after a run that ended because the CPU executed STP.
int interp_bridge_lle_took_stp();
// Lets the console's time pass up to `target` while the CPU does nothing
// (waiting for an interrupt, or stopped): beam, chips and the APU follow.
void interp_bridge_idle_to(CpuState* cpu, uint64_t target);
int interp_bridge_in_lle_scheduler();
int interp_bridge_scheduler_aot_enabled();
void interp_bridge_set_scheduler_aot_policy(int policy);
void interp_bridge_reset_dynamic_cache();
int interp816_opcode_hook();
void sync_interp_to_cpu(const Interp816* in, CpuState* cpu);
// The other way: registers and flags of the CPU record into the interpreter
// (its program counter is left alone).
void sync_cpu_to_interp(Interp816* in, const CpuState* cpu);

// Bus callbacks (owner = CpuState).
uint8_t bridge_bus_read(void* owner, uint32_t address24);
// The same on a coprocessor board (runs there read through this one).
uint8_t bridge_bus_read_chip(void* owner, uint32_t address24);
void bridge_bus_write(void* owner, uint32_t address24, uint8_t value);
bool bridge_bus_read_word(void* owner, uint32_t lo24, uint32_t hi24, uint16_t* out);
bool bridge_bus_write_word(void* owner, uint32_t lo24, uint32_t hi24, uint16_t value,
                           int reversed);

// Step cap of one run (HALVEX_INTERP_STEP_CAP, at least 1,000; 2,000,000).
long interp_bridge_step_cap();
// Tests only: overrides the step cap (0 = back to the environment's value).
void interp_bridge_set_step_cap_for_tests(long cap);
// Tests only: every run also bails once the CPU's master clock has reached
// `master` (looked at its entry and every 64 steps; 0 = none).
void interp_bridge_set_master_bound_for_tests(uint64_t master);

// After each instruction a run brings the console up to the CPU's clock
// only when the clock has reached the console's next event; 1 brings it up
// after every instruction (also HALVEX_SYNC_EACH_INSN), the same results
// the slow way. Tests compare the two.
void interp_bridge_set_sync_each_for_tests(int on);
// Tests only: 0 sends every read the general way, through the bus
// callbacks to the console's bus (no inline read pages, none of the
// callbacks' shortcuts to plain memory); 1, the default, takes the pages
// and shortcuts. Both must give the same results.
void interp_bridge_set_read_pages_for_tests(int on);
// Tests only: 0 flushes the APU's share at every run's end as elsewhere; 1,
// the default, may leave it owed to the unit there (the same results).
void interp_bridge_set_apu_owed_for_tests(int on);
// Catch-ups after an instruction that went the whole way (diagnostics).
uint64_t interp_bridge_full_sync_count();
// Deadline events processed by the runs that reached them (diagnostics).
uint64_t interp_bridge_deadline_event_count();
// Instructions of wait loops charged without running them (see
// wait_loop_skip in runtime/bridge/wait.cpp).
uint64_t interp_bridge_wait_steps_count();

// Returns every nesting, owner, bounce and unwind counter to its idle value.
// The frame driver calls it at each frame start.
void interp_bridge_frame_reset();
int interp_bridge_depth();

// Progress epochs and bail count (diagnostics and tests).
uint64_t interp_bridge_write_epoch();
uint64_t interp_bridge_bail_count();

// ---- tier entry points (translated-routine results) ----
int interp_tier_dispatch(CpuState* cpu, uint32_t pc);
int interp_tier_run_call_frame(CpuState* cpu, uint32_t target, uint32_t site, uint8_t frame_size,
                               uint32_t* out_exit_pc);
int interp_tier_run_call(CpuState* cpu, uint32_t target, uint32_t site);
int interp_tier_dispatch_balanced(CpuState* cpu, uint32_t target, uint32_t site, uint16_t entry_s,
                                  uint8_t hrv);
int interp_tier_dispatch_bank_miss(CpuState* cpu, uint32_t site, uint16_t exit_s, uint8_t hrv);
int interp_tier_dispatch_interrupt(CpuState* cpu, uint32_t pc);
int interp_tier_dispatch_popped_return(CpuState* cpu, uint32_t target, uint32_t site,
                                       uint16_t s_after);
int interp_tier_dispatch_rewritten_return(CpuState* cpu, uint32_t target, uint32_t site);
int interp_tier_dispatch_tail(CpuState* cpu, uint32_t target, uint32_t site, uint16_t entry_s,
                              uint8_t hrv);
uint32_t interp_tier_hit_count();

// ---- yield protocol ----
int interp_bridge_lle_master_deadline_reached(CpuState* cpu);
int interp_bridge_lle_yield_unwind(CpuState* cpu, uint32_t resume_pc);
int interp_bridge_lle_unwind_pending();
int interp_bridge_has_direct_paired_bounce();
int interp_bridge_return_targets_owner(uint16_t s, uint16_t exit_s);
void interp_bridge_set_lle_bounce_exclusions(const uint32_t* addresses, int count);

// ---- idle loops ----
// The game's own waiting loops that runs of its interpreted code skip
// through in bulk, instead of one instruction at a time; each is checked
// against the ROM's bytes before it is used. The game supplies them (the
// bridge knows none by itself); the table must outlive its use.
struct BridgeIdleLoops {
  // `LDA dp / BEQ` back to it at byte_poll_pc (8-bit accumulator, D = 0,
  // interrupts on, the V-IRQ armed at line byte_poll_vtimer): a wait for
  // the V-IRQ handler to set the byte. The run stops there at its deadline
  // or the IRQ, with the polls charged. 0: none.
  uint32_t byte_poll_pc;
  uint8_t byte_poll_dp;
  uint16_t byte_poll_vtimer;
  // Starts of `LDA $4212` (or `LDA $004212`) / BPL or BMI back polls of
  // the vertical blank, in runs without a deadline: the CPU's clock jumps to
  // the last poll period before the flag changes.
  const uint32_t* vblank_polls;
  size_t vblank_poll_count;
  // Addresses (any bank) of `LDA abs` or `BIT abs` / BMI or BPL back polls
  // of a word's top bit: a run ends there while the poll would go round.
  const uint16_t* bit_polls;
  size_t bit_poll_count;
};
void interp_bridge_set_idle_loops(const BridgeIdleLoops* loops);

typedef void (*InterpPreOpcodeHook)(CpuState* cpu, uint32_t pc24);
void interp_bridge_set_pre_opcode_hook(uint32_t pc, InterpPreOpcodeHook hook);
void interp_bridge_pre_opcode_redirect(uint32_t pc);
// The interpreted-target list: the entry addresses whose bodies are not
// used, read once from the file HALVEX_LLE_INTERP_TARGET_FILE names (or set
// by a tool or test). A listed address runs in the interpreter wherever it
// is entered: calls and tail jumps from other bodies, the dispatch table's
// look-ups and the bounces from interpreted code.
int rtl_aot_node_denied(uint32_t pc);
// Replaces the list with `count` addresses (count 0: an empty list); a null
// list forgets it, so that the file is read again at the next look-up.
void interp_bridge_set_interp_targets(const uint32_t* list, size_t count);
// Non-zero while the list may hold an address: before the file is read,
// and after it while the list is not empty. Bodies test it before each
// direct call, so that an empty list costs them one load.
extern uint8_t g_interp_targets_maybe;

constexpr size_t kInterpBridgeRbStateSize = 584;
size_t interp_bridge_rb_state_size();
void interp_bridge_rb_state_save(uint8_t* buffer);
// Whether a block is the bridge's; if not, says so for WHAT (the record
// that holds it), which is then not loaded.
bool interp_bridge_rb_state_fits(const uint8_t* block, const char* what);
void interp_bridge_rb_state_load(const uint8_t* block);
uint32_t interp_tier2_stats(uint32_t* out_rows, uint32_t* out_success, uint32_t* out_bail);

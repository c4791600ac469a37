// 65C816 interpreter: one instruction at a time on an instance of its own,
// whose registers are the 65816's register record (Regs816,
// cpu/regs816.h). It knows nothing of the console: every memory access goes
// through the owner's callbacks, so the same code runs the main CPU
// (through the interpreter bridge) and any other 65816 a cartridge carries.
#pragma once
#include <cstdint>

#include "cpu/regs816.h"

// The master clocks of an instruction of `cycles` CPU cycles, `bus_cycles`
// of them bus accesses that took `bus_master` master clocks together: the
// rest at `internal` clocks each (the main CPU's: kClocksPerInternalCycle,
// snes/base/timing.h). Every owner that times instructions uses this one
// rule. (An instruction's cycles are far below 2^24: the product fits 32
// bits.)
constexpr uint64_t interp816_insn_clocks(uint32_t cycles, uint32_t bus_cycles, uint64_t bus_master,
                                         uint32_t internal) {
  const int idle = int(cycles) - int(bus_cycles);
  return uint64_t(uint32_t(idle > 0 ? idle : 0) * internal) + bus_master;
}

struct SaveLoadInfo;
struct Interp816;

// Bus callbacks. Addresses are 24-bit (bank << 16 | offset).
typedef uint8_t (*Interp816Read8)(void* owner, uint32_t addr);
typedef void (*Interp816Write8)(void* owner, uint32_t addr, uint8_t value);
// Optional word fast paths. lo/hi are the two byte addresses (not always
// consecutive: a direct-page word at $FFFF wraps to $0000). Return false to
// decline; the interpreter then falls back to two byte accesses. reversed = 1
// marks the write-back of a read-modify-write instruction, which the CPU
// performs high byte first.
typedef bool (*Interp816Read16)(void* owner, uint32_t lo, uint32_t hi, uint16_t* out);
typedef bool (*Interp816Write16)(void* owner, uint32_t lo, uint32_t hi, uint16_t value,
                                 int reversed);
// Pre-opcode hook: called for every instruction right after its opcode byte
// was fetched (PC already past it, cycles_used at the base count) and before
// it executes, with the opcode's 24-bit address and the opcode. It may change
// registers in the record. Returning true means the hook carried out the
// instruction itself (operands, registers, PC, cycles_used) and the
// interpreter skips it. Null (the default) costs one test per instruction.
typedef bool (*Interp816PreOpcode)(void* hook_ctx, Interp816* cpu, uint32_t pc24,
                                   uint8_t opcode);

// The registers (Regs816, cpu/regs816.h) come first; the owner's hand-overs
// to and from another holder of them are one assignment of that part.
struct Interp816 : Regs816 {
  void* owner;
  Interp816Read8 read8;
  Interp816Write8 write8;
  Interp816Read16 read16;    // optional
  Interp816Write16 write16;  // optional
  uint8_t irq_wanted;
  uint8_t nmi_wanted;
  uint8_t waiting;
  uint8_t stopped;
  uint8_t brk_hook_enabled;
  // The cycles of an instruction a hook carries out (see Interp816PreOpcode)
  // and of an interrupt entry; the opcode bodies count theirs apart and
  // return them.
  uint8_t cycles_used;
  // The interpreter's own: with bus_cycles set, the page_speed entry of
  // the opcode's page, as a paged opcode fetch leaves it, or its speed
  // alone (bit 7 clear), as the batch's own steps with accesses of their
  // own leave it.
  uint8_t op_speed;
  // Nonzero when the hook acts on the opcode pre_opcode_op alone (see
  // Interp816Quirks::one_opcode); cleared by init.
  uint8_t pre_opcode_one;
  uint8_t pre_opcode_op;
  // Owner-installed hook slot (see Interp816PreOpcode); cleared by init.
  Interp816PreOpcode pre_opcode;
  void* pre_opcode_ctx;
  // (Each step picks its bodies by what the owner set: with read pages and
  // bus_cycles, the opcode in a read page is run by the bodies that read
  // their operands from that page; everything else goes through the
  // callbacks, which serve every address as a page would. The owner may
  // change these pointers
  // between steps, not from its callbacks; the tables and counters they
  // point at are read at every use, save that while a batch runs (see
  // interp816_run_batch) a callback that changes or clears an entry of
  // read_pages, or changes one of page_speed where read_pages holds a
  // page, sets bit 0 of the batch's *stop: it may only enter a page where
  // the table holds null without it.)
  // Optional inline reads of plain memory: per 4 KiB page of the 24-bit
  // space (address >> 12), the host bytes of the page, or null where read8
  // (and read16) decide. A word with both bytes in pages is read as two
  // bytes. Every hit leaves its byte in *open_bus (required with pages);
  // with bus_cycles set it is also counted as the owner's read8 counts it:
  // an opcode fetched while *bus_cycles is 0 is stored in *first_read (the
  // owner's read8 must count its reads for that to mean the instruction's
  // first access), then ++*bus_cycles and *bus_master += the low 7 bits of
  // page_speed[page]; bit 7 there stores the 24-bit address in
  // *last_bus_addr.
  const uint8_t* const* read_pages;
  uint8_t* open_bus;
  const uint8_t* page_speed;
  uint32_t* bus_cycles;
  uint64_t* bus_master;
  uint8_t* first_read;
  uint32_t* last_bus_addr;
  // Optional inline writes, the same way: per page the host bytes where a
  // byte write is a plain store, or null where write8 (and write16) decide;
  // all of them stand aside while *write_gate (required with write pages)
  // is nonzero. A hit stores the byte, leaves it in *open_bus, adds 1 to
  // *write_epoch when that is set and is counted as a read hit is. A word
  // with both bytes in write pages is stored as two bytes, in the order
  // the byte callbacks would see.
  uint8_t* const* write_pages;
  const uint8_t* write_gate;
  uint64_t* write_epoch;
  // Optional, for a batch's own steps alone (see Interp816Batch::log):
  // per page the host bytes where a read is plain memory of which the
  // owner must nonetheless hear, or null. A data read of such a step that
  // finds no read page but a logged one is served from it as from a read
  // page (the byte, *open_bus, the counters, the speed) and logged for the
  // owner instead of reaching read8; nothing else looks at the table
  // (interp816_runOpcode and the batch's general step read those places
  // through the callbacks).
  const uint8_t* const* logged_pages;
  // The interpreter's own working room while a step runs; only the
  // interpreter knows its layout (Interp816Work, interp816_internal.h).
  alignas(4) unsigned char work[12];
};
typedef Interp816 interp816_t;

// New zeroed instance bound to owner and its two byte callbacks, BRK hook on.
// Does not reset the CPU. Null when memory runs out.
Interp816* interp816_init(void* owner, Interp816Read8 read8, Interp816Write8 write8);
void interp816_free(Interp816* cpu);
// Emulation mode, S = $0100, I/M/X/E = 1, pending requests, WAI and STP
// cleared, PC from $00FFFC/$00FFFD. The BRK-hook switch is kept.
void interp816_reset(Interp816* cpu);
// Null instance is ignored.
void interp816_set_brk_hook_enabled(Interp816* cpu, bool enabled);
// One instruction, or one interrupt entry; returns the CPU cycles (>= 1).
int interp816_runOpcode(Interp816* cpu);
// Plain instructions back to back, for an owner that counts the bus
// (bus_cycles, bus_master and first_read set). Before each instruction
// *bus_cycles and *bus_master are zeroed; after it its time is
//   clock = (max(cycles, 1) - *bus_cycles) * internal_clock + *bus_master
// (each cycle without a bus access costs internal_clock). An instruction
// passes when afterwards bit 0 of *stop is still clear, its opcode's
// stop_ops entry is 0, no request, WAI or STP stands and the batch's clock
// stays below budget: it is counted in steps, cycles (max(cycles, 1) each)
// and clock. The batch ends at max_steps, at a request, WAI or STP
// standing or *stop nonzero before the first instruction (nothing run), or
// after the first instruction that does not pass: that one is left to the
// owner (last = 1) exactly as interp816_runOpcode would have left it, its
// raw result in last_cycles, S before it in last_sp and its opcode in
// *first_read (passing steps leave *first_read alone). The owner's
// callbacks may take cycles and clock (having charged them) while the
// batch runs, through interp816_batch_take alone (the process-wide total
// of cycles is added to at the batch's end); they should set bit 0 of
// *stop then, or take them through interp816_batch_take_on, which lowers
// the budget by the clock taken so that the batch may go on to the same
// end; they must set it when they
// run an instruction themselves (any CPU's: g_interp816_cur_pc moves),
// and when they raise a request (irq_wanted, nmi_wanted): a batch looks
// for requests after a step only then, after WAI and STP, and where a
// pre-opcode hook is set.
// Bit 1 of *stop, set by the owner during a passing step, notes that step
// as a move of its counters would (see write_mark) and is cleared. Declines (nothing run)
// while a profiler switch is on and without bus_cycles and bus_master.
// A stop_ops entry of 2 asks the owner (meant for calls: JSR, JSL, JSR
// (a,X)). After an instruction with such an opcode, with bit 0 of *stop
// clear and no request, WAI or STP standing, the step passes when the key
// in pass_calls (64 keys, optional) at interp816_call_slot(opcode's
// address, K/PC) is interp816_call_key(the same, M << 1 | X), or else when
// pass (optional) says so, called with the opcode's address and the
// opcode, the CPU as the instruction left it (for a call: the target in
// K/PC, the widths in M/X). Either may be consulted about a step the
// budget then ends anyway. A step let pass is one whose entry is 0
// (counted, the trail, the epochs noted), save that *first_read may be
// left holding such an opcode; otherwise it is left to the owner as any
// other stop. pass must change nothing the owner or the interpreter could
// see afterwards: it only decides. The owner keeps pass_calls by its own
// rules; it is read while the batch runs.
typedef bool (*Interp816BatchPass)(void* ctx, const Interp816* cpu, uint32_t pc24, uint8_t op);
// A read a batch's own step served from a logged page (see
// Interp816::logged_pages): the 24-bit address read8 would have been
// called with and the byte (in the top 8 bits), and the step that read it
// (1-based, as write_step counts).
struct Interp816LoggedRead {
  uint32_t read;
  uint32_t step;
  uint32_t addr() const { return read & 0xFFFFFF; }
  uint8_t value() const { return uint8_t(read >> 24); }
};
struct Interp816Batch;
// The interpreter's own: how one of a batch's own steps ended and what
// those steps share with its loop (see interp816_internal.h), and how the
// one general step of the single step and the batch loop ended (left, a
// body ran; hooked, the pre-opcode hook carried the instruction out;
// ended, the step was the CPU's idle one or an interrupt's entry).
// (64 bits wide: shape "step end 64 bits", bench/interp816_bench.cpp.)
enum class Interp816StepEnd : uint64_t {
  counted,  // counted with the chain before it; the loop goes on
  left,     // the rest of the step (chain's pc24, op, cycles, sp) is the loop's
  ended,    // its clock reached the budget: left to the owner, the batch over
  jumped,   // a jump to itself, its counters stored: as left, and the loop's
            // fast-forward looks at it first (batch_self_jump)
  hooked,   // nothing run: the opcode is the one a hook acts on alone, which
            // the loop runs with the hook (the chain's steps as for left)
};
// (run: the step's number in the low 32 bits, and in the high 32 the part
// of what is left of the budget that the chain holds: see batch_room_give,
// cpu/interp816_internal.h.)
typedef Interp816StepEnd (*Interp816BatchStep)(Interp816* cpu, const uint8_t* at, uint32_t pc24, Interp816Batch* b,
                                               uint64_t run, uint64_t speed);
struct Interp816BatchChain {
  const Interp816BatchStep* const* by_flags;
  const Interp816BatchStep* cur;
  const uint64_t* epoch;   // the write epoch, or one that never moves
  const uint8_t* end;      // the last place an opcode may take in the page the chain runs in
  const uint8_t* end_less[3];  // end less 1, 2 and 3 (see interp816_chain_enter)
  // Where offset 0 of the chain's bank would lie were the bank laid out
  // around its page as the page is (an address, not a place to read): a
  // jump's place in the page is this plus the new PC.
  uintptr_t bank_base;
  uint32_t* trail;
  uint32_t trail_end;
  uint32_t quick;
  uint32_t until;
  uint32_t most;
  uint32_t steps;
  uint32_t pc24;
  uint32_t cycles;
  uint16_t sp;
  uint8_t op;
  uint8_t bytes;  // the step's opcode and operand bytes, for its rare ends
  uint8_t note;   // bit 7 of the page_speed entry of the page the chain runs in
  // The last call looked up in pass_calls by an own step: its site, target
  // and widths as the step has them at hand (see batch_call_listed_kept;
  // call_to ~0: none), its key and its entry there, read again at every
  // look; kept from batch to batch while the record's pass_calls stays
  // call_table (none as a batch starts with another table or none).
  uint32_t call_site;
  uint32_t call_to;
  uint64_t call_key;
  const uint64_t* call_entry;
  const uint64_t* call_table;
};
struct Interp816Batch {
  // in
  const uint8_t* stop_ops;  // 256 entries: 0 runs on, 1 stops, 2 asks (see above), read as the batch starts
  // Set where stop_ops points at a table whose entries never change (a
  // constant): a batch then knows a table by its address when it is the one
  // the thread's last batch used, and reads its entries only for another.
  bool stops_fixed;
  uint8_t* stop;
  uint64_t budget;
  uint32_t max_steps;
  uint32_t internal_clock;  // master clocks a cycle without a bus access
  uint32_t* trail;      // optional: for the first trail_room passing steps,
  uint32_t trail_room;  // their opcode addresses, each | opcode << 24
  const uint64_t* epoch2;  // optional: an owner counter read when bit 1 notes a step
  // in and out: the values of *write_epoch and *epoch2 last noted; a
  // passing step after which *write_epoch differs, or that bit 1 of *stop
  // marks, is noted (write_step) with the counters' values then
  uint64_t write_mark;
  uint64_t mark2;
  // out
  uint8_t last;
  uint16_t last_sp;
  int last_cycles;
  uint32_t steps;
  uint32_t write_step;  // the last noted step (1-based), 0: none
  uint64_t cycles;
  uint64_t clock;  // once the batch is over; while it runs, interp816_batch_clock
  // The interpreter's own while the batch runs: the budget less the clock
  // (the steps count down what is left, one subtraction that tells the end
  // too: shape "clock counted down", bench/interp816_bench.cpp), whole
  // wherever an owner's callback may run; between, a chain of the batch's
  // own steps holds part of it in a register (shape "left held").
  uint64_t left;
  // in
  Interp816BatchPass pass;  // optional (see above)
  void* pass_ctx;
  const uint64_t* pass_calls;  // optional (see above)
  // The logged reads (see Interp816::logged_pages), in the order the steps
  // made them: entries log[log_count++], up to log_room. A step whose
  // logged reads do not all fit, or that finds no log, makes them through
  // the callbacks; so does one with a logged read at an address a with
  // a - watch_lo < watch_len (the owner's watch: its callback decides).
  // (Only the paged steps read logged pages: see kPagedStep,
  // cpu/interp816_ops.h; every other step uses the callbacks.) The owner takes
  // the entries (and sets log_count back) as its read8 would have taken
  // those reads, in order, before anything of its own can look at what
  // they would have changed: before any of its callbacks does anything
  // else (a batch may hold entries when one is called), and at the
  // batch's end. An entry whose read would have set bit 1 of *stop notes
  // its step as the bit would have: write_step the later of its own and
  // the entry's step, mark2 *epoch2 as the entries up to this one leave
  // it, write_mark as it stands (no passing step after the last one noted
  // moves *write_epoch); unless the step is the one left to the owner
  // (step > steps), which no bit notes. The interpreter never takes or
  // clears entries; a batch with no logged pages makes none.
  Interp816LoggedRead* log;
  uint32_t log_room;
  uint32_t log_count;  // in and out
  uint32_t watch_lo;
  uint32_t watch_len;
  // The interpreter's own while the batch runs: set by an opcode fetch
  // through read8 where jumps to themselves are looked for, cleared where
  // the next one is (such a jump is not counted in one go then).
  uint8_t fetched_by_callback;
  // The interpreter's own (see above): a record is handed in zeroed, or as
  // the batch before left it.
  Interp816BatchChain chain;
};
inline uint32_t interp816_call_slot(uint32_t site24, uint32_t target24) {
  return ((site24 * 0x85EBCA6Bu) ^ (target24 * 0x9E3779B1u)) >> 26;
}
// (The widths as the CPU keeps them side by side, X | M << 8, so that a
// step makes the key from one load of them.)
inline uint64_t interp816_call_key_of(uint32_t site24, uint32_t target24, uint16_t x_m) {
  return (1ull << 63) | uint64_t(x_m & 0x101) << 48 | uint64_t(target24 & 0xFFFFFF) << 24 | (site24 & 0xFFFFFF);
}
inline uint64_t interp816_call_key(uint32_t site24, uint32_t target24, uint8_t mx) {
  return interp816_call_key_of(site24, target24, uint16_t((mx & 1) | (mx & 2) << 7));
}
void interp816_run_batch(Interp816* cpu, Interp816Batch* batch);
// A running batch's clock, for the owner's callbacks (and, the same as
// clock, once it is over).
inline uint64_t interp816_batch_clock(const Interp816Batch* b) { return b->budget - b->left; }
// The owner's take of a running batch's cycles and clock, which it has
// charged: both zeroed, the cycles added to the process-wide total.
extern uint64_t g_interp816_cycles;
inline void interp816_batch_take(Interp816Batch* b) {
  g_interp816_cycles += b->cycles;
  b->cycles = 0;
  b->clock = 0;
  b->left = b->budget;
}
// The same, the batch going on: what is left of its budget is what was left
// before the take.
inline void interp816_batch_take_on(Interp816Batch* b) {
  b->budget = b->left;
  interp816_batch_take(b);
}
uint8_t interp816_getFlags(const Interp816* cpu);
// Unpacks P and applies the width rules (E forces M = X = 1 and S into page
// 1; X = 1 clears the high bytes of X and Y).
void interp816_setFlags(Interp816* cpu, uint8_t p);
// The 28-byte register block of snapshots.
void interp816_saveload(Interp816* cpu, SaveLoadInfo* info);

// Process-wide totals (all instances).
// An owner that carried out instructions in bulk for the interpreter (a
// wait loop's passes skipped through) counts them here as run.
void interp816_count_steps(uint64_t steps, uint64_t cycles);
uint64_t interp816_cycles_total();
uint64_t interp816_insns_total();
uint64_t interp816_opcodes_run_total();
// 24-bit address of the opcode now executing.
extern uint32_t g_interp816_cur_pc;
// Diagnostics: print to stderr and clear the profilers. The PC sampler runs
// while HALVEX_PHASE_MS is set (to anything), the opcode histogram while
// HALVEX_INTERP_OPCODE_HIST is on; both are read once.
void interp816_opcode_hist_dump();
void interp816_perf_dump();
// Tests only: read the two switches again at the next step.
void interp816_reset_switches_for_tests();

// Monotonic host clock in nanoseconds; 0 when unavailable.
uint64_t halvex_host_now_ns();

// ---- Interrupt frames -------------------------------------------------------
// The one rule for every interrupt-like entry (IRQ, NMI, COP, BRK) and RTI,
// shared by the interpreter and by the runtime's native interrupt delivery.
// Native mode: push PB, PCH, PCL, P; vectors $FFE4.. ; RTI pulls P, PCL, PCH, PB.
// Emulation mode: push PCH, PCL, P (bit 4 = B: clear for IRQ/NMI, set for
// BRK/COP); vectors $FFF4..; RTI pulls P, PCL, PCH. Stack bytes wrap inside
// page 1 in emulation mode.
enum Interp816IntKind : uint8_t {
  INTERP816_INT_COP = 0,
  INTERP816_INT_BRK = 1,
  INTERP816_INT_ABORT = 2,
  INTERP816_INT_NMI = 3,
  INTERP816_INT_IRQ = 4,
};
// Bank-0 address of the vector's low byte for the kind and mode.
uint16_t interp816_vector_addr(Interp816IntKind kind, bool emulation);
// Pushes the interrupt frame through write8 (bank 0) and returns the new S.
// p is the packed status as the flags hold it; the B bit is fixed up here.
uint16_t interp816_push_interrupt_frame(void* owner, Interp816Write8 write8, uint16_t s,
                                        bool emulation, Interp816IntKind kind, uint8_t pb,
                                        uint16_t pc, uint8_t p);
struct Interp816RtiFrame {
  uint8_t p;
  uint16_t pc;
  uint8_t pb;  // unchanged (the given pb) in emulation mode
  uint16_t s;  // S after the pulls
};
// Pulls the frame RTI takes: 3 bytes in emulation mode, 4 in native mode.
Interp816RtiFrame interp816_pull_rti_frame(void* owner, Interp816Read8 read8, uint16_t s,
                                           bool emulation, uint8_t pb);
// Full interrupt entry on an instance: frame, I = 1, D = 0, PB = 0, PC from
// the vector, cycles_used += 1 in native mode (the PB push) except for BRK,
// which counts 7 cycles in both modes.
void interp816_enter_interrupt(Interp816* cpu, Interp816IntKind kind);

// ---- Owner quirks ----------------------------------------------------------
// What a program relies on that the 65816 does not do, as the program's
// owner supplies it: a pre-opcode hook with its context, and what the hook
// promises, so that the interpreter and the owner's runs keep their fast
// paths where it allows them. All zero: no quirk.
struct Interp816Quirks {
  Interp816PreOpcode pre_opcode;  // null: none (the traits then mean nothing)
  void* pre_opcode_ctx;
  // The hook carries out every instruction with this one opcode itself (it
  // returns true for each) and returns false having done nothing, not even
  // a bus access, for every other opcode: batches then run the plain bodies
  // with that opcode's alone in the hook's hands.
  bool one_opcode;
  uint8_t opcode;
  // The hook leaves S and the stack as the plain instruction does.
  bool plain_stack;
  // The hook reaches the owner only through the instance's bus callbacks.
  bool bus_only;
};
// Puts the record's hook, its context and its opcode trait into the
// instance (null: no hook).
void interp816_set_quirks(Interp816* cpu, const Interp816Quirks* quirks);
// The main CPU's quirks: set by the program's start-up (a copy of the record
// is kept; null clears them), put by the interpreter bridge into every
// main-CPU instance it lays out. Other CPUs never see them. The getter
// never returns null: without quirks, an all-zero record.
void interp816_set_main_cpu_quirks(const Interp816Quirks* quirks);
const Interp816Quirks* interp816_main_cpu_quirks();

// Dispatch table: 65816 entry addresses -> translated bodies per M/X width.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/bus/cpu_state.h"

typedef int (*RecompBody)(CpuState* cpu);

struct DispatchEntry {
  uint32_t pc24;
  RecompBody bodies[4];  // index (M << 1) | X: 0 M0X0, 1 M0X1, 2 M1X0, 3 M1X1
  uint8_t inline_arg_bytes;
};

struct RamRoutineGuard {
  uint32_t pc24;
  uint32_t length;
  uint32_t fnv;
};

struct RamRoutineNote {
  uint32_t pc24;
  uint32_t site;
  uint16_t mx;
  uint16_t length;
  uint32_t fnv;
  uint64_t hits;
  uint32_t first_frame;
  uint8_t changed;
  uint8_t snapshot[512];
};

// The built-in table: translated banks add their rows at static
// initialisation with dispatch_register_rows; the rows are sorted by address
// once, on first use. Duplicate addresses keep the first registered row.
void dispatch_register_rows(const DispatchEntry* rows, size_t count);
// Registration helper for a bank file:
//   static DispatchRegistrar s_reg(kRows, sizeof kRows / sizeof kRows[0]);
struct DispatchRegistrar {
  DispatchRegistrar(const DispatchEntry* rows, size_t count) { dispatch_register_rows(rows, count); }
};

extern const DispatchEntry* g_dispatch_table;
extern size_t g_dispatch_table_count;
extern const RamRoutineGuard* g_ram_routine_guards;
extern size_t g_ram_routine_guard_count;
extern uint64_t g_dispatch_found1;
extern uint64_t g_dispatch_found0;
extern RamRoutineNote g_ram_routines[64];
extern int g_ram_routine_count;
extern uint64_t g_ram_routine_overflow;

// Moves on whenever the rows in force may change (rows registered or
// sorted, a program selected): what a look-up answered holds while it stays.
extern uint64_t g_dispatch_generation;
// Calls known to have no body, listed by the interpreter bridge for its
// batches (Interp816Batch::pass_calls) while the generation stays: emptied
// whenever it moves on.
extern uint64_t g_dispatch_pass_calls[64];
// Moves the generation on (and empties the list above).
void dispatch_generation_next();

// Replaces the table and the guards every lookup uses. A null table selects
// the built-in ones again. The rows must be sorted by pc24.
void cpu_select_program(const DispatchEntry* table, size_t count, const RamRoutineGuard* guards,
                        size_t guard_count);
// Selects a table with no rows: everything runs in the interpreter.
void cpu_select_empty_program();

RecompBody _cpu_dispatch_lookup(CpuState* cpu, uint32_t pc24);
int cpu_dispatch_has_entry(CpuState* cpu, uint32_t pc);
int cpu_dispatch_pc_paired(CpuState* cpu, uint32_t pc, uint8_t kind);
int cpu_dispatch_call_pc(CpuState* cpu, uint32_t target, uint32_t site);
int cpu_dispatch_call_pc_pushed(CpuState* cpu, uint32_t target, uint32_t site, uint8_t kind,
                                uint32_t extra);
int cpu_dispatch_pc_from(CpuState* cpu, uint32_t target, uint16_t s_after, uint32_t site);
// The body cpu_dispatch_has_entry finds (null for none); entering it with
// cpu_dispatch_pc_body does what cpu_dispatch_pc_from does for a target
// with a body, without looking the target up again.
RecompBody cpu_dispatch_body_of(CpuState* cpu, uint32_t pc);
int cpu_dispatch_pc_body(CpuState* cpu, RecompBody body, uint32_t target);
int cpu_dispatch_pc(CpuState* cpu, uint32_t target, uint16_t s_after);
uint8_t cpu_dispatch_inline_arg_bytes(uint32_t pc);
void cpu_dispatch_found_totals(uint64_t* hits, uint64_t* misses);
int cpu_dispatch_log_at(int index);
int cpu_dispatch_log_count();
void CpuDispatchLogDumpJson(FILE* f);
int _ram_guard_blocks(CpuState* cpu, uint32_t pc24);
void ram_routine_note(uint32_t target, uint32_t site, uint16_t mx);
uint32_t rtl_fnv1a(const uint8_t* data, size_t len);

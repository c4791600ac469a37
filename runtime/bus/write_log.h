// Write logs of the CPU-state bus: a scoped log of every write made while a
// chosen translated routine runs (HALVEX_WLOG, HALVEX_WLOG_MAXCALLS,
// HALVEX_WLOG_FUNC_PREFIX) and an address-range log (HALVEX_WLOG_ADDR =
// "lo:hi:path", HALVEX_WLOG_ADDR_CAP, HALVEX_WLOG_STATE). Both are off
// unless their variables are set.
#pragma once
#include <cstdint>
#include <cstdio>

// Non-zero while a write may have to be logged (also before the switches
// were first read); the bus tests it before calling wlog_on_write.
extern uint8_t g_wlog_any;
// The interpreter's current PC, published for the register dump.
extern uint32_t g_interp_wlog_pc24;

extern int g_wlog_configured;
extern int g_wlog_calls;
extern int g_wlog_max_calls;
extern int g_wlog_active;
extern int g_wlog_scope_open;
extern int g_wlog_addr_enabled;
extern uint32_t g_wlog_addr_n;

int wlog_scope_available();
void wlog_scope_enter(const char* tag);
void wlog_scope_exit();
void wlog_addr_lazy();

// Called by cpu_write8/cpu_write16 after the open-bus update, before the
// store (width 1 or 2).
void wlog_on_write(uint8_t bank, uint16_t address, uint16_t value, int width);

// The recompiled-call stack reports each push (with the new depth) and pop
// (with the depth being left); a name starting with the prefix opens a
// scope that the pop of the same depth closes.
void wlog_on_stack_push(const char* name, int depth);
void wlog_on_stack_pop(int depth);

// Tests only: close the files and forget every switch.
void wlog_reset_for_tests();

/*
 * Turns the bus's write reports into two independent text logs, each configured from the
 * environment on first use. For the scoped log, a push of a matching name saves the entry
 * registers, each write adds a line, and the pop at the same depth prints the exit registers. The
 * range log needs no scope and tags its lines with the frame and the last routine's name.
 * update_any folds both states into g_wlog_any, the flag the bus tests.
 */
#include "runtime/bus/write_log.h"

#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_state.h"

uint8_t g_wlog_any = 1;
uint32_t g_interp_wlog_pc24 = 0;

int g_wlog_inited = 0;
FILE* g_wlog_fp = nullptr;
// -1 until wlog_init has run, then 1 with an open file or 0 without one.
int g_wlog_configured = -1;
int g_wlog_max_calls = 3;
int g_wlog_calls = 0;
// Stack depth of the push that opened the scope; -1 when wlog_scope_enter was called directly, and
// no pop closes such a scope.
int g_wlog_aot_slot = -1;
int g_wlog_scope_open = 0;
int g_wlog_scope_wrote = 0;
int g_wlog_active = 0;
uint16_t g_wlog_eA, g_wlog_eX, g_wlog_eY;
uint8_t g_wlog_eM, g_wlog_eXf, g_wlog_eDB, g_wlog_ePB;
char g_wlog_tag[80];

int g_wlog_addr_enabled = -1;
uint16_t g_wlog_addr_lo = 0, g_wlog_addr_hi = 0;
FILE* g_wlog_addr_fp = nullptr;
uint32_t g_wlog_addr_n = 0;
uint32_t g_wlog_addr_cap = 2000000;
int g_wlog_addr_state = 0;

namespace {

const char* s_prefix = nullptr;

// The unread state -1 counts as on, so the flag stays set until wlog_addr_lazy has read the range
// switches.
void update_any() { g_wlog_any = uint8_t(g_wlog_active || g_wlog_addr_enabled != 0); }

void wlog_init() {
  if (g_wlog_inited) return;
  g_wlog_inited = 1;
  const char* path = halvex_env_now("HALVEX_WLOG");
  const char* max = halvex_env_now("HALVEX_WLOG_MAXCALLS");
  if (max && max[0]) g_wlog_max_calls = atoi(max);
  g_wlog_fp = (path && path[0]) ? fopen(path, "w") : nullptr;
  g_wlog_configured = g_wlog_fp ? 1 : 0;
}

const char* func_prefix() {
  if (!s_prefix) {
    const char* p = halvex_env_now("HALVEX_WLOG_FUNC_PREFIX");
    s_prefix = (p && p[0]) ? p : "vram_payload_handler_M";
  }
  return s_prefix;
}

// Direct-page bytes come straight from work RAM, never through the bus, so
// that logging cannot change what the emulation sees.
uint8_t dp8(uint16_t off) { return g_cpu.ram ? g_cpu.ram[uint16_t(g_cpu.dp + off)] : 0; }
// Each byte's address wraps at 16 bits: with dp=$FFF0, offset $36 reads $0026.
uint16_t dp16(uint16_t off) { return uint16_t(dp8(off) | (dp8(uint16_t(off + 1)) << 8)); }

}  // namespace

int wlog_scope_available() {
  wlog_init();
  return g_wlog_configured == 1 && g_wlog_calls < g_wlog_max_calls;
}

void wlog_scope_enter(const char* tag) {
  wlog_init();
  if (!g_wlog_fp) return;
  if (g_wlog_calls >= g_wlog_max_calls) {
    g_wlog_active = 0;
    update_any();
    return;
  }
  // The header line is printed only at the first write, when the routine may already have changed
  // the registers, so their entry values are kept here.
  g_wlog_eA = g_cpu.a;
  g_wlog_eX = g_cpu.x;
  g_wlog_eY = g_cpu.y;
  g_wlog_eM = g_cpu.mf;
  g_wlog_eXf = g_cpu.xf;
  g_wlog_eDB = g_cpu.db;
  g_wlog_ePB = g_cpu.pb;
  snprintf(g_wlog_tag, sizeof g_wlog_tag, "%s", tag ? tag : "");
  g_wlog_scope_open = 1;
  g_wlog_scope_wrote = 0;
  g_wlog_active = 1;
  update_any();
}

void wlog_scope_exit() {
  if (!g_wlog_scope_open) return;
  g_wlog_scope_open = 0;
  g_wlog_active = 0;
  g_wlog_aot_slot = -1;
  update_any();
  // A scope that wrote nothing leaves no lines and does not use up one of the allowed calls.
  if (g_wlog_scope_wrote && g_wlog_fp) {
    fprintf(g_wlog_fp, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n", g_wlog_calls, g_cpu.a, g_cpu.x,
            g_cpu.y, g_cpu.mf, g_cpu.xf, g_cpu.db);
    g_wlog_calls++;
    fflush(g_wlog_fp);
  }
  g_wlog_scope_wrote = 0;
}

void wlog_addr_lazy() {
  if (g_wlog_addr_enabled != -1) return;
  g_wlog_addr_enabled = 0;
  const char* spec = halvex_env_now("HALVEX_WLOG_ADDR");
  unsigned lo = 0, hi = 0;
  char path[512];
  // 1E72:1E79:out.txt gives lo=$1E72 and hi=$1E79. The path takes the rest of the line, further
  // colons included, and 511 characters leave room for the terminator.
  if (spec && sscanf(spec, "%x:%x:%511[^\n]", &lo, &hi, path) == 3) {
    g_wlog_addr_fp = fopen(path, "w");
    if (g_wlog_addr_fp) {
      setvbuf(g_wlog_addr_fp, nullptr, _IONBF, 0);
      g_wlog_addr_lo = uint16_t(lo);
      g_wlog_addr_hi = uint16_t(hi);
      g_wlog_addr_enabled = 1;
    }
  }
  const char* cap = halvex_env_now("HALVEX_WLOG_ADDR_CAP");
  if (cap && cap[0]) g_wlog_addr_cap = uint32_t(strtol(cap, nullptr, 0));
  g_wlog_addr_state = halvex_env_now("HALVEX_WLOG_STATE") != nullptr;
}

void wlog_on_write(uint8_t bank, uint16_t address, uint16_t value, int width) {
  if (g_wlog_addr_enabled == -1) {
    wlog_addr_lazy();
    wlog_init();
    update_any();
  }
  int digits = width == 2 ? 4 : 2;
  if (g_wlog_active && g_wlog_fp) {
    if (!g_wlog_scope_wrote) {
      g_wlog_scope_wrote = 1;
      fprintf(g_wlog_fp, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n", g_wlog_calls, g_wlog_tag,
              g_wlog_eA, g_wlog_eX, g_wlog_eY, g_wlog_eM, g_wlog_eXf, g_wlog_eDB, g_wlog_ePB);
    }
    fprintf(g_wlog_fp, "%02X:%04X=%0*X w%d\n", bank, address, digits, value, width);
  }
  // Both ends are inclusive, and only the 16-bit start address counts, whatever the bank.
  if (g_wlog_addr_enabled == 1 && address >= g_wlog_addr_lo && address <= g_wlog_addr_hi) {
    // Counts on past the cap, so g_wlog_addr_n gives the matches, not the lines printed.
    g_wlog_addr_n++;
    if (g_wlog_addr_n <= g_wlog_addr_cap) {
      char line[512];
      int n = snprintf(line, sizeof line, "f%-6d %02X:%04X=%0*X w%d %s", int(snes_frame_counter), bank, address,
                       digits, value, width, g_last_recomp_func ? g_last_recomp_func : "?");
      // snprintf returns the length it wanted, which can exceed the buffer; the test keeps line +
      // n inside it.
      if (g_wlog_addr_state && n > 0 && size_t(n) < sizeof line) {
        snprintf(line + n, sizeof line - size_t(n),
                 " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X p34=%02X%04X p38=%04X p3C=%04X "
                 "p3E=%04X p42=%02X p46=%02X p4A=%02X p4E=%02X p52=%02X p53=%02X p54=%04X p56=%02X p57=%02X",
                 g_cpu.a, g_cpu.x, g_cpu.y, g_cpu.s, g_cpu.dp, g_cpu.db, g_cpu.mf, g_cpu.xf, g_interp_wlog_pc24 & 0xFFFFFF,
                 dp8(0x36), dp16(0x34), dp16(0x38), dp16(0x3C), dp16(0x3E), dp8(0x42), dp8(0x46), dp8(0x4A), dp8(0x4E),
                 dp8(0x52), dp8(0x53), dp16(0x54), dp8(0x56), dp8(0x57));
      }
      fprintf(g_wlog_addr_fp, "%s\n", line);
    }
  }
}

void wlog_on_stack_push(const char* name, int depth) {
  // Scopes do not nest: writes of routines called inside one are logged under the outer name.
  if (g_wlog_scope_open || !name) return;
  if (!wlog_scope_available()) return;
  const char* p = func_prefix();
  if (strncmp(name, p, strlen(p)) != 0) return;
  wlog_scope_enter(name);
  if (g_wlog_scope_open) g_wlog_aot_slot = depth;
}

void wlog_on_stack_pop(int depth) {
  if (g_wlog_scope_open && g_wlog_aot_slot >= 0 && depth == g_wlog_aot_slot) wlog_scope_exit();
}

void wlog_reset_for_tests() {
  if (g_wlog_fp) fclose(g_wlog_fp);
  if (g_wlog_addr_fp) fclose(g_wlog_addr_fp);
  g_wlog_fp = g_wlog_addr_fp = nullptr;
  g_wlog_inited = 0;
  g_wlog_configured = -1;
  g_wlog_max_calls = 3;
  g_wlog_calls = 0;
  g_wlog_aot_slot = -1;
  g_wlog_scope_open = g_wlog_scope_wrote = g_wlog_active = 0;
  g_wlog_addr_enabled = -1;
  g_wlog_addr_n = 0;
  g_wlog_addr_cap = 2000000;
  g_wlog_addr_state = 0;
  s_prefix = nullptr;
  // Set again so that the next write reaches wlog_on_write and reads the switches afresh.
  g_wlog_any = 1;
}

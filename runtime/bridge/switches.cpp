// The bridge's switches, read once from the environment, the interpreted-
// target file, and its diagnostics: the bail report and the execution
// trace.
#include "runtime/bridge/bridge_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/cpu_bus.h"
#include "base/env.h"
#include "cpu/interp816.h"
#include "base/file_read.h"

namespace bridge {

// S keeps what load_switches takes from the environment, while s_test holds the tests' overrides
// beside it, so clearing an override brings the loaded value back.
Switches S;
TestOverrides s_test;

namespace {
// Takes two hex numbers joined by a dash: "8000-80FF" gives lo 0x8000 and hi 0x80FF. A null string
// or fewer than two numbers returns false and leaves lo and hi as they were.
bool parse_range(const char* v, uint32_t* lo, uint32_t* hi) {
  unsigned long a, b;
  if (!v || sscanf(v, "%lx-%lx", &a, &b) != 2) return false;
  *lo = uint32_t(a);
  *hi = uint32_t(b);
  return true;
}
}  // namespace

void load_switches() {
  // Later calls return here, so a change to the environment after the first call has no effect.
  if (S.loaded) return;
  S.loaded = true;
  long cap = halvex_env_int("HALVEX_INTERP_STEP_CAP", 2000000);
  // The floor of 1000 also covers zero and negative settings: 500 becomes 1000. The tests' cap in
  // interp_bridge_step_cap bypasses it.
  S.step_cap = cap < 1000 ? 1000 : cap;
  long th = halvex_env_int("HALVEX_LLE_APU_FLUSH_THRESH", 1024);
  S.apu_thresh = th < 0 ? 0 : th;
  S.lle_bounce = halvex_env_on("HALVEX_LLE_BOUNCE");
  S.no_d9ff = halvex_env_on("HALVEX_NO_D9FF");
  S.no_vff = halvex_env_on("HALVEX_NO_VBLANK_FF");
  S.no_pollgate = halvex_env_on("HALVEX_NO_POLLGATE");
  S.vff_log = halvex_env_on("HALVEX_VFF_LOG");
  S.trap_badpb = halvex_env_on("HALVEX_TRAP_BADPB");
  S.xce_trace = halvex_env_on("HALVEX_XCE_TRACE");
  S.dtrace = halvex_env_on("HALVEX_INTERP_DTRACE");
  S.apu_port_diag = halvex_env_on("HALVEX_APU_PORT_DIAG");
  S.yield_diag = halvex_env_on("HALVEX_YIELD_DIAG");
  S.yield_stack_diag = halvex_env_on("HALVEX_YIELD_STACK_DIAG");
  S.itrace = halvex_env_on("HALVEX_INTERP_TRACE");
  S.step_trace = halvex_env_on("HALVEX_INTERP_STEP_TRACE");
  S.wlog_pc = halvex_env_str("HALVEX_WLOG_STATE") != nullptr;
  S.c2watch = halvex_env_on("HALVEX_C2WATCH");
  S.ibr = parse_range(halvex_env_str("HALVEX_IBRWATCH"), &S.ibr_lo, &S.ibr_hi);
  if (const char* f = halvex_env_str("HALVEX_IBRWATCH_FRAME")) {
    char* end = nullptr;
    long v = strtol(f, &end, 10);
    // strtol leaves end at f when it finds no number, so "abc" sets no frame, while "0" is
    // accepted as frame 0.
    if (end != f) {
      S.ibr_one_frame = true;
      S.ibr_frame = v;
    }
  }
  S.cyc_watch = parse_range(halvex_env_str("HALVEX_CYC_WATCH"), &S.cyc_lo, &S.cyc_hi);
  S.trap_yield = parse_range(halvex_env_str("HALVEX_TRAP_YIELD"), &S.trap_yield_lo, &S.trap_yield_hi);
  S.sync_each = halvex_env_on("HALVEX_SYNC_EACH_INSN");
  // Has to follow the assignments it reads. A new trace switch counts here once it is added to
  // this list; trap_yield and ibr are not part of it.
  S.any_trace = S.trap_badpb || S.xce_trace || S.cyc_watch || S.dtrace || S.itrace || S.step_trace || S.c2watch;
  const char* t = halvex_env_str("HALVEX_LLE_INTERP_TARGET");
  if (t && *t) {
    char* end = nullptr;
    unsigned long v = strtoul(t, &end, 16);
    if (end != t) {
      // A separate flag is needed because 0 is itself a possible target once masked to 24 bits.
      S.has_interp_target = true;
      S.interp_target = uint32_t(v) & 0xFFFFFF;
    }
  }
  const char* w = halvex_env_str("HALVEX_WLOG_INTERP_TARGET");
  // The field is signed so that -1 can mean no target: masked addresses run from 0 to 0xFFFFFF and
  // cannot equal it.
  S.wlog_interp_target = (w && w[0]) ? long(strtoul(w, nullptr, 16) & 0xFFFFFF) : -1;
}

// ---- interpreted-target file ----
FileTargets s_file_targets;

void ensure_interp_file_targets_loaded() {
  if (s_file_targets.loaded) return;
  // Set before the file is opened, so a missing or unreadable file is not tried again at each
  // lookup. The early returns below then leave an empty list with the maybe flag at 0.
  s_file_targets.loaded = true;
  g_interp_targets_maybe = 0;
  // (Read when the list is loaded: a list forgotten is read again.)
  const char* path = halvex_env_str("HALVEX_LLE_INTERP_TARGET_FILE");
  if (!path || !*path) return;
  FILE* f = fopen_regular(path, kTextFileMaxBytes);
  if (!f) return;
  char line[64];
  bool at_line_start = true;
  while (fgets(line, sizeof line, f)) {
    // fgets takes at most 63 characters, so a longer line arrives in pieces. A piece without a
    // newline marks the next one as a continuation, which keeps digits in the middle of a line
    // from being read as an address.
    bool whole = strchr(line, '\n') != nullptr;
    if (at_line_start) {
      char* end = nullptr;
      const char* p = line;
      // With the prefix skipped, the digit test looks at what follows it: "0xZZ" is passed over
      // instead of being listed as 0. Text after the number is ignored, and a line that starts
      // with a space or "#" adds nothing.
      if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
      if (isxdigit((unsigned char)*p)) {
        unsigned long v = strtoul(p, &end, 16);
        s_file_targets.list.push_back(uint32_t(v) & 0xFFFFFF);
      }
    }
    at_line_start = whole;
  }
  fclose(f);
  // file_target_listed uses a binary search, which needs this order; duplicates do no harm.
  std::sort(s_file_targets.list.begin(), s_file_targets.list.end());
  g_interp_targets_maybe = s_file_targets.list.empty() ? 0 : 1;
}

bool file_target_listed(uint32_t pc) {
  ensure_interp_file_targets_loaded();
  return std::binary_search(s_file_targets.list.begin(), s_file_targets.list.end(), pc & 0xFFFFFF);
}
// ---- diagnostics ----
namespace {
// The execution trace's last steps (HALVEX_INTERP_TRACE).
struct TraceRing {
  // count keeps growing and its low eight bits pick the slot, so step 300 overwrites step 44. The
  // arrays' size must stay a power of two that matches the 255 masks.
  uint32_t pc[256];
  uint8_t op[256];
  long count = 0;
  void add(uint32_t p, uint8_t o) {
    pc[count & 255] = p;
    op[count & 255] = o;
    count++;
  }
  // Prints oldest first, and fewer than n when fewer steps were recorded. n must not exceed 256,
  // or overwritten slots would be printed as older steps.
  void print_prior(int n) const {
    long from = count > n ? count - n : 0;
    for (long i = from; i < count; i++) fprintf(stderr, " $%06X/%02X", pc[i & 255], op[i & 255]);
    fputc('\n', stderr);
  }
};
// The bail reports made (the first 32 report in full), the PC the last
// one named, and the execution trace's last steps.
struct Diagnostics {
  int cap_reports = 0;
  uint32_t last_pc = 0xFFFFFFFF;
  TraceRing ring;
};
Diagnostics s_diag;
}  // namespace

// Two limits work independently: the full report stops after 32 bails, while the short line
// appears whenever the PC differs from the last one reported, so repeated bails at one PC do not
// flood the log.
void report_bail(const Interp816* ip, CpuState* cpu, uint32_t entry, const uint32_t* head,
                 int nhead, bool sched) {
  uint32_t pc = ip_pc24(ip);
  uint8_t op = cpu_read8(cpu, ip->pb, ip->pc);
  if (s_diag.cap_reports < 32) {
    s_diag.cap_reports++;
    uint8_t flag = sched ? cpu_read8(cpu, 0, s_nesting.kept.sched_yield_flag_addr) : 0;
    fprintf(stderr, "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X flag=$%02X\n",
            entry, pc, op, ip->mf, ip->xf, ip->db, ip->s, ip->a, flag);
    fprintf(stderr, "[interp_cap] head:");
    // A head word packs the opcode above the 24-bit PC: 0xCD808123 prints as $808123/CD.
    for (int i = 0; i < nhead; i++) fprintf(stderr, " $%06X/%02X", head[i] & 0xFFFFFF, head[i] >> 24);
    fputc('\n', stderr);
  }
  if (pc != s_diag.last_pc) {
    s_diag.last_pc = pc;
    fprintf(stderr, "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X sp=$%04X\n",
            pc, op, ip->mf, ip->xf, ip->db, ip->a, ip->x, ip->y, ip->s);
    // 0xCD is CMP absolute, common in polling loops. Its operand follows low byte first, so CD 40
    // 21 names $2140, read in the data bank. The uint16_t casts wrap the operand fetch within the
    // program bank.
    if (op == 0xCD) {
      uint16_t opnd = uint16_t(cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 1)) |
                               (cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 2)) << 8));
      fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", opnd, cpu_read8(cpu, ip->db, opnd));
    }
  }
}

// ---- execution trace ----
void itrace_dump(uint32_t entry, long total, const uint32_t* head, int nhead) {
  fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", entry, total);
  fprintf(stderr, "[interp_trace] entry path:\n");
  for (int i = 0; i < nhead; i++) fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, head[i] & 0xFFFFFF, head[i] >> 24);
  // 48 stays below the ring's 256 slots, so the steps printed are all still held.
  long n = s_diag.ring.count < 48 ? s_diag.ring.count : 48;
  fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", n);
  for (long i = s_diag.ring.count - n; i < s_diag.ring.count; i++)
    fprintf(stderr, "    $%06X op=$%02X\n", s_diag.ring.pc[i & 255], s_diag.ring.op[i & 255]);
}

// The step is added to the ring last, so both reports compare with the step before it and their
// prior lists leave out the current instruction.
void itrace_step(const Interp816* ip, uint32_t pc24, uint8_t op) {
  static int low_reports = 0, cop_reports = 0;
  if (s_diag.ring.count > 0) {
    uint32_t prev = s_diag.ring.pc[(s_diag.ring.count - 1) & 255];
    // Reports the crossing from a bank's upper half to its lower half, such as $808123 to $000200;
    // steps that stay low add no further reports.
    if ((prev & 0xFFFF) >= 0x8000 && (pc24 & 0xFFFF) < 0x8000 && low_reports < 8) {
      low_reports++;
      fprintf(stderr, "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", prev,
              s_diag.ring.op[(s_diag.ring.count - 1) & 255], pc24, ip->mf, ip->xf, ip->db, ip->s, ip->a);
      s_diag.ring.print_prior(64);
    }
  }
  if (op == 0x02 && cop_reports < 8) {
    cop_reports++;
    fprintf(stderr, "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", pc24, ip->mf, ip->xf, ip->db,
            ip->s, ip->a);
    s_diag.ring.print_prior(16);
  }
  s_diag.ring.add(pc24, op);
}
}  // namespace bridge

using namespace bridge;

long interp_bridge_step_cap() {
  load_switches();
  // Zero or a negative test cap hands control back to the loaded setting.
  return s_test.step_cap > 0 ? s_test.step_cap : S.step_cap;
}
void interp_bridge_set_step_cap_for_tests(long cap) { s_test.step_cap = cap; }
void interp_bridge_set_master_bound_for_tests(uint64_t master) { s_test.master_bound = master; }

int rtl_aot_node_denied(uint32_t pc) { return file_target_listed(pc) ? 1 : 0; }

// Starts at 1 because the list is not loaded yet and may hold something; loading settles it to 0
// or 1.
uint8_t g_interp_targets_maybe = 1;

void interp_bridge_set_interp_targets(const uint32_t* list, size_t count) {
  s_file_targets.list.clear();
  // Null forgets the list, so the next lookup reads the file again. A non-null list with count 0
  // differs: it counts as loaded and empty, and the file is not read.
  if (!list) {
    s_file_targets.loaded = false;
    g_interp_targets_maybe = 1;
    return;
  }
  // Masking comes before the sort because lookups search for masked addresses; high bits left in
  // would upset the order.
  for (size_t i = 0; i < count; i++) s_file_targets.list.push_back(list[i] & 0xFFFFFF);
  std::sort(s_file_targets.list.begin(), s_file_targets.list.end());
  s_file_targets.loaded = true;
  g_interp_targets_maybe = s_file_targets.list.empty() ? 0 : 1;
}


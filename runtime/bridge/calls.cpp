// Calls and unwind: the tier entry points through which translated code
// falls back into the interpreter (mapping a run's result onto the
// translated-routine result protocol), the yield unwind back to the owner
// of a run, the memo of calls that stay in the interpreter, the bounce
// exclusions and the host's pre-opcode hooks.
#include "runtime/bridge/bridge_internal.h"

#include <cstdio>
#include <cstring>

#include "runtime/bus/frame_counter.h"
#include "runtime/bodies/dispatch.h"
#include "cpu/interp816.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bodies/fallback_capture.h"
#include "runtime/bus/write_log.h"

namespace bridge {

// ---- bounce and unwind ----
Bounce s_bounce;
Unwind s_unwind;

PreHooks s_hooks;
CallMemos s_call_memo;

namespace {
// What the host set of the bounces besides the dispatch table: the
// targets that never bounce, and the scheduler loops' policy (-1: the
// switch's, 0 never, 1 bounce).
struct BounceRules {
  uint32_t exclusions[16];
  int exclusion_count = 0;
  int aot_policy = -1;
};
BounceRules s_bounce_rules;
}  // namespace

bool excluded_target(uint32_t t) {
  uint32_t m = t & 0x7FFFFF;
  if (S.has_interp_target && (S.interp_target & 0x7FFFFF) == m) return true;
  for (int i = 0; i < s_bounce_rules.exclusion_count; i++)
    if ((s_bounce_rules.exclusions[i] & 0x7FFFFF) == m) return true;
  if (s_file_targets.loaded && s_file_targets.list.empty()) return false;  // (no list: the usual case)
  return file_target_listed(t);
}

void call_memo_note(uint32_t site, uint32_t target, uint8_t mx, uint32_t row) {
  if (row >= uint32_t(g_tier2_cov_count)) return;  // (no row: the list is full)
  call_memo_slot(site, target) = {site,          target, mx, row, g_tier2_cov[row], g_dispatch_generation,
                                  g_dispatch_table, g_dispatch_table_count};
  g_dispatch_pass_calls[interp816_call_slot(site, target)] =
      (target >> 16) != 0xC0 ? interp816_call_key(site, target, mx) : 0;
}
void call_memo_clear() {
  for (CallMemo& m : s_call_memo.at) m = CallMemo{};
  memset(g_dispatch_pass_calls, 0, sizeof g_dispatch_pass_calls);
}

}  // namespace bridge

using namespace bridge;

int interp_bridge_in_lle_scheduler() { return s_nesting.kept.sched_depth > 0; }
int interp_bridge_scheduler_aot_enabled() {
  if (s_bounce_rules.aot_policy == 0 || s_bounce_rules.aot_policy == 1) return s_bounce_rules.aot_policy;
  load_switches();
  return S.lle_bounce ? 1 : 0;
}
void interp_bridge_set_scheduler_aot_policy(int policy) { s_bounce_rules.aot_policy = policy; }

// ---- tier entry points ----

namespace {
inline uint16_t mx_of(const CpuState* c) { return uint16_t(((c->mf & 1) << 1) | (c->xf & 1)); }
// One fall-back into the interpreter as tier-2 discovery sees it: reported
// as pending before the run and again with its outcome after it. The row
// the pending report found or made, with its key as it stood then: the
// same row holds the outcome while it still has that key (a key has one
// row, and the report of an outcome on a row that exists changes nothing
// but the counts below), else the outcome is reported anew.
constexpr uint32_t kNoTierRow = 0xFFFFFFFFu;
struct TierSite {
  uint32_t site, target;
  uint8_t mx, kind;
  uint32_t row = kNoTierRow;
  uint32_t row_site = 0, row_target = 0;  // the row's key fields (folded)
  uint32_t reported_target = 0;            // the target the report was for
};
inline TierSite tier_enter(CpuState* cpu, uint32_t target, uint32_t site, uint8_t kind = 0, bool pending = true) {
  s_counts.tier_hits++;
  const uint16_t mx = mx_of(cpu);
  ram_routine_note(target, site, mx);
  TierSite t{site & 0xFFFFFF, target & 0xFFFFFF, uint8_t(mx), kind};
  if (pending) {
    const uint32_t row = tier2_discover(t.site, t.target, t.mx, t.kind, -1);
    if (row < uint32_t(g_tier2_cov_count)) {
      t.row = row;
      t.reported_target = t.target;
      t.row_site = g_tier2_cov[row].site_pc24;
      t.row_target = g_tier2_cov[row].target_pc24;
    }
  }
  return t;
}
// The row the pending report left for this site, where it still holds the
// same key (and the site's target is still the one reported).
inline uint32_t tier_row_kept(const TierSite& t) {
  if (t.row >= uint32_t(g_tier2_cov_count) || t.target != t.reported_target) return kNoTierRow;
  const Tier2Discovery& d = g_tier2_cov[t.row];
  return d.site_pc24 == t.row_site && d.target_pc24 == t.row_target && d.entry_mx == t.mx && d.site_kind == t.kind
             ? t.row
             : kNoTierRow;
}
// A run that ended clean or bailed: the outcome of this site (a skip is a
// routine's result passed through).
inline void tier_leave(const TierSite& t, RunEnd e) {
  if (e.kind == RunEnd::Skip) return;
  const int clean = e.kind == RunEnd::Clean ? 1 : 0;
  uint32_t row = tier_row_kept(t);
  if (row == kNoTierRow) row = tier2_discover(t.site, t.target, t.mx, t.kind, clean);
  if (row == 0xFFFFFFFFu || int(row) >= g_tier2_cov_count) return;
  Tier2Discovery& d = g_tier2_cov[row];
  if (clean) d.clean_hits++;
  else d.bail_hits++;
  d.last_frame = int32_t(snes_frame_counter);
}
// A run stopped before its end (its step cap, the bound) ends its frame as
// though it had returned: each caller puts S where the frame ends, and the
// run leaves the mode and widths it started at, those the code after it
// was translated for (a call's, a return's), not those the code it ran
// away into left (an XCE into emulation mode among them; setting X clears
// the index registers' high bytes).
RunEnd run_tier(CpuState* cpu, uint32_t pc, uint16_t exit_s, RunMode mode = RunMode::Plain,
                uint32_t* out_first_pc = nullptr, uint32_t* out_exit_pc = nullptr) {
  BridgeRun run;
  run.mode = mode;
  run.entry = pc;
  run.exit_s = exit_s;
  run.out_first_pc = out_first_pc;
  run.out_exit_pc = out_exit_pc;
  const uint8_t e = cpu->e, mf = cpu->mf, xf = cpu->xf;
  const RunEnd r = interp_bridge_run_with(cpu, run);
  if (r.kind == RunEnd::Bail && (cpu->e != e || cpu->mf != mf || cpu->xf != xf)) [[unlikely]] {
    cpu->e = e;
    cpu->mf = mf;
    cpu->xf = xf;
    if (xf) {
      cpu->x &= 0xFF;
      cpu->y &= 0xFF;
    }
    cpu->p = cpu_state_compose_p(cpu);
  }
  return r;
}
// Whether S is where the top level's frame ends (its return address pulled).
bool ends_top_frame(uint16_t s) {
  const int top = g_recomp_stack_top;
  return top >= 1 && top <= kRecompStackDepth && g_cpu_entry_s_valid[top - 1] &&
         uint16_t(g_cpu_entry_s[top - 1] + g_cpu_entry_return_frame[top - 1]) == s;
}
// Whether the frame entered with S = frame_s is the top level's own (its
// rest, or a tail jump's target sharing it) rather than one above it.
bool frame_of_top(uint16_t frame_s) {
  const int top = g_recomp_stack_top;
  return top >= 1 && top <= kRecompStackDepth && g_cpu_entry_s_valid[top - 1] && g_cpu_entry_s[top - 1] == frame_s;
}
// The skip count for interpreted code of a frame one level above the top
// level of the recompiled-call stack (a callee of the top level, or the rest
// of a routine already popped from it, not entered by a tail jump) that
// returned with S past its own frame: the top level takes it as a callee's
// result and returns it less one. A return that pulled the top level's own
// return address ends the top level alone (1); one that pulled an
// ancestor's ends every level from the ancestor up, one more than the
// search counts for a return made by the top level itself. -1: no level's
// frame ends at S.
int skip_above_top(uint16_t s) {
  if (ends_top_frame(s)) return 1;
  const int k = cpu_resolve_post_return_skip(s);
  return k > 0 ? k + 1 : -1;
}
}  // namespace

uint32_t interp_tier_hit_count() { return s_counts.tier_hits; }

int interp_tier_dispatch(CpuState* cpu, uint32_t pc) {
  TierSite ts = tier_enter(cpu, pc, pc);
  const RunEnd r = run_tier(cpu, pc, cpu->s);
  tier_leave(ts, r);
  if (s_unwind.active) return kRecompYieldUnwind;
  return r.kind == RunEnd::Skip ? r.skip : 0;
}

int interp_tier_run_call_frame(CpuState* cpu, uint32_t target, uint32_t site, uint8_t frame_size,
                               uint32_t* out_exit_pc) {
  TierSite ts = tier_enter(cpu, target, site, 3);
  const uint16_t call_s = cpu->s;
  const RunEnd r = run_tier(cpu, target, call_s, RunMode::Plain, nullptr, out_exit_pc);
  tier_leave(ts, r);
  if (s_unwind.active) return kRecompYieldUnwind;
  if (r.kind == RunEnd::Skip) return r.skip;
  const uint16_t home = uint16_t(call_s + frame_size);
  if (r.kind == RunEnd::Bail) {
    cpu->s = home;
    return 0;
  }
  if (cpu->s == home) return 0;
  const int k = skip_above_top(cpu->s);
  return k > 0 ? k : 1;
}

int interp_tier_run_call(CpuState* cpu, uint32_t target, uint32_t site) {
  return interp_tier_run_call_frame(cpu, target, site, 2, nullptr);
}

int interp_tier_dispatch_balanced(CpuState* cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv) {
  // A jump that is its own target is an indirect goto: its real target is
  // where the first interpreted instruction went, known only after the run.
  const bool self = (target & 0xFFFFFF) == (site & 0xFFFFFF);
  TierSite ts = tier_enter(cpu, target, site, self ? 1 : 0, !self);
  load_switches();
  const long scoped = S.wlog_interp_target;
  // A scope already open (a translated routine's) is left to its owner.
  bool scope = false;
  if (scoped >= 0 && long(target & 0xFFFFFF) == scoped && !g_wlog_scope_open) [[unlikely]] {
    wlog_scope_enter("interp:scoped_target");
    scope = g_wlog_scope_open != 0;
  }
  uint32_t first = target;
  const RunEnd r = run_tier(cpu, target, entry_s, RunMode::Plain, self ? &first : nullptr);
  if (scope) [[unlikely]] wlog_scope_exit();
  if (self) ts.target = first & 0xFFFFFF;
  tier_leave(ts, r);
  if (s_unwind.active) return kRecompYieldUnwind;
  if (r.kind == RunEnd::Skip) return r.skip;
  if (r.kind == RunEnd::Bail) return cpu_unresolved_abandon_skip(cpu, site, entry_s, hrv);
  uint8_t size = hrv == 1 ? 0 : hrv;
  if (cpu->s == uint16_t(entry_s + size)) return 0;
  // The top level's own frame (a tail jump's target) returns what it
  // finds as its own return would; the rest of a routine already popped
  // hands its result to the top level as a callee's.
  int k = frame_of_top(entry_s) ? cpu_resolve_post_return_skip(cpu->s) : skip_above_top(cpu->s);
  return k > 0 ? k : 0;
}

int interp_tier_dispatch_bank_miss(CpuState* cpu, uint32_t site, uint16_t exit_s, uint8_t hrv) {
  TierSite ts = tier_enter(cpu, site, site, 2);
  const RunEnd r = run_tier(cpu, site, exit_s);
  tier_leave(ts, r);
  if (s_unwind.active) return kRecompYieldUnwind;
  if (r.kind == RunEnd::Skip) return r.skip;
  if (r.kind == RunEnd::Bail) return cpu_unresolved_abandon_skip(cpu, site, exit_s, hrv);
  return 0;
}

int interp_tier_dispatch_interrupt(CpuState* cpu, uint32_t pc) {
  TierSite ts = tier_enter(cpu, pc, pc);
  struct Ctx {
    Ctx() { cpu_interrupt_context_enter(); }
    ~Ctx() { cpu_interrupt_context_leave(); }
  } ctx;
  const RunEnd r = run_tier(cpu, pc, cpu->s, RunMode::Interrupt);
  tier_leave(ts, r);
  if (r.kind == RunEnd::Skip) return r.skip;
  return s_unwind.active ? kRecompYieldUnwind : 0;
}

int interp_tier_dispatch_popped_return(CpuState* cpu, uint32_t target, uint32_t site, uint16_t s_after) {
  TierSite ts = tier_enter(cpu, target, site);
  const RunEnd r = run_tier(cpu, target, cpu->s);
  tier_leave(ts, r);
  if (s_unwind.active) return kRecompYieldUnwind;
  if (r.kind == RunEnd::Skip) return r.skip;
  if (r.kind == RunEnd::Bail) cpu->s = s_after;
  return 0;
}

namespace {
bool levels_share_base_entry() {
  int base = s_bounce.recomp_base;
  int top = recomp_stack_live_depth();
  if (base < 0) return true;
  if (top <= base + 1) return true;
  uint16_t e = g_cpu_entry_s[base];
  for (int i = base; i < top; i++)
    if (g_cpu_entry_s[i] != e) return false;
  return true;
}
}  // namespace

int interp_tier_dispatch_rewritten_return(CpuState* cpu, uint32_t target, uint32_t site) {
  if (s_bounce.owner_depth > 0) {
    if (s_bounce.recomp_base < 0) return interp_bridge_lle_yield_unwind(cpu, target);
    if (levels_share_base_entry()) {
      if (s_bounce.recomp_base == 0 || !s_nesting.kept.owner_exit_valid || s_nesting.kept.owner_is_sched ||
          int16_t(cpu->s - s_nesting.kept.owner_exit_s) <= 0)
        return interp_bridge_lle_yield_unwind(cpu, target);
    }
  }
  TierSite ts = tier_enter(cpu, target, site);
  const uint16_t s0 = cpu->s;
  const RunEnd r = run_tier(cpu, target, s0);
  tier_leave(ts, r);
  if (s_unwind.active) return kRecompYieldUnwind;
  if (r.kind == RunEnd::Skip) return r.skip;
  if (r.kind == RunEnd::Bail) {
    cpu->s = s0;
    return 0;
  }
  // The code the routine returned to runs in its caller's frame, the top
  // level's, which takes the result as a callee's. A routine entered by a
  // tail jump shared that frame, which its return ended too (S was already
  // past it): the code then belongs to the level below, to which the top
  // level passes the result on as it finds it.
  int k = ends_top_frame(s0) ? cpu_resolve_post_return_skip(cpu->s) : skip_above_top(cpu->s);
  return k > 0 ? k : 1;
}

int interp_tier_dispatch_tail(CpuState* cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv) {
  if (cpu_interrupt_context_active()) return interp_tier_dispatch_interrupt(cpu, target);
  if (s_bounce.owner_depth > 0) return interp_bridge_lle_yield_unwind(cpu, target);
  return interp_tier_dispatch_balanced(cpu, target, site, entry_s, hrv);
}

// ---- yield protocol ----

int interp_bridge_lle_master_deadline_reached(CpuState* cpu) {
  const uint64_t deadline = snes_deadline_at();
  if (s_nesting.kept.sched_depth > 0 && s_bounce.owner_depth > 0 && deadline && cpu->master_cycles >= deadline) {
    s_unwind.next_is_deadline = true;
    return 1;
  }
  return 0;
}

int interp_bridge_lle_yield_unwind(CpuState* cpu, uint32_t resume_pc) {
  cpu_take_tailcall_return_context(nullptr, nullptr);
  s_unwind.active = true;
  s_unwind.pc24 = resume_pc & 0xFFFFFF;
  s_unwind.owner_depth = s_bounce.owner_depth;
  s_unwind.is_deadline = s_unwind.next_is_deadline;
  s_unwind.next_is_deadline = false;
  load_switches();
  if (S.trap_yield && s_unwind.pc24 >= S.trap_yield_lo && s_unwind.pc24 <= S.trap_yield_hi) {
    fprintf(stderr, "[trap-yield] f%d resume=$%06X S=$%04X func=%s deadline=%d depth=%d\n", (int)snes_frame_counter,
            s_unwind.pc24, cpu->s, g_last_recomp_func ? g_last_recomp_func : "?", s_unwind.is_deadline ? 1 : 0,
            s_unwind.owner_depth);
    fflush(stderr);
  }
  return kRecompYieldUnwind;
}

int interp_bridge_lle_unwind_pending() { return s_unwind.active ? 1 : 0; }

int interp_bridge_has_direct_paired_bounce() {
  if (s_bounce.owner_depth <= 0) return 0;
  return levels_share_base_entry() ? 1 : 0;
}

int interp_bridge_return_targets_owner(uint16_t s, uint16_t exit_s) {
  int base = s_bounce.recomp_base;
  if (s_bounce.owner_depth <= 0 || base < 0 || base >= recomp_stack_live_depth() || !s_nesting.kept.owner_exit_valid)
    return 0;
  if (int16_t(s - g_cpu_entry_s[base]) <= 0) return 0;
  return (s_nesting.kept.owner_is_sched || !(exit_s > s_nesting.kept.owner_exit_s)) ? 1 : 0;
}

void interp_bridge_set_lle_bounce_exclusions(const uint32_t* addresses, int count) {
  if (count < 0) count = 0;
  if (count > 16) count = 16;
  call_memo_clear();
  s_bounce_rules.exclusion_count = addresses ? count : 0;
  for (int i = 0; i < s_bounce_rules.exclusion_count; i++) s_bounce_rules.exclusions[i] = addresses[i] & 0xFFFFFF;
}

void interp_bridge_set_pre_opcode_hook(uint32_t pc, InterpPreOpcodeHook hook) {
  if (!hook) {
    s_hooks.count = 0;
    return;
  }
  uint32_t key = pc & 0x7FFFFF;
  for (int i = 0; i < s_hooks.count; i++)
    if (s_hooks.at[i].pc == key) {
      s_hooks.at[i].fn = hook;
      return;
    }
  if (s_hooks.count >= 192) {
    static bool said = false;
    if (!said) {
      said = true;
      fprintf(stderr, "[interp_bridge] pre-opcode hook table full (%d); pc=$%06X ignored\n", s_hooks.count, pc);
    }
    return;
  }
  s_hooks.at[s_hooks.count++] = {key, hook};
}

void interp_bridge_pre_opcode_redirect(uint32_t pc) {
  s_hooks.redirect_valid = true;
  s_hooks.redirect_pc24 = pc & 0xFFFFFF;
}

uint32_t interp_tier2_stats(uint32_t* out_rows, uint32_t* out_success, uint32_t* out_bail) {
  if (out_rows) *out_rows = 0;
  if (out_success) *out_success = 0;
  if (out_bail) *out_bail = 0;
  return 0;
}

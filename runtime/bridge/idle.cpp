// The game's idle loops that runs of its interpreted code skip through in
// bulk: the polled-byte wait for the V-IRQ, the vertical-blank polls, the
// poll gates of scheduler runs and the flag poll at a scheduler's yield PC.
// (Any program's wait loops are wait.cpp's.)
#include "runtime/bridge/bridge_internal.h"

#include <algorithm>
#include <cstdio>

#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "cpu/interp816.h"
#include "snes/console_time.h"
#include "snes/snes.h"
#include "snes/base/timing.h"

namespace bridge {

const BridgeIdleLoops kNoIdleLoops{};
IdleState s_idle{&kNoIdleLoops};

namespace {
inline void sync_beam_and_chips(CpuState* cpu) {
  cpu->sync_cycles = cpu->master_cycles;
  if (g_snes) snes_catch_up(g_snes, &cpu->master_cycles, {kCatchUpBeam | kCatchUpChips});
}

// Charges time spent without interpretation (fast paths).
void charge(CpuState* cpu, uint32_t cycles, uint32_t master) {
  cpu->cycles += cycles;
  cpu->master_cycles += master;
  snes_apu_batch_add(master);
  sync_beam_and_chips(cpu);
}
}  // namespace

// Returns 1 when the run must end (resume PC set), 0 when execution goes on.
int polled_byte_fast_path(Interp816* ip, CpuState* cpu, uint64_t deadline) {
  if (S.no_d9ff || s_idle.byte_poll_state < 0) return 0;
  const uint8_t bank = uint8_t(s_idle.loops->byte_poll_pc >> 16);
  const uint16_t at = uint16_t(s_idle.loops->byte_poll_pc);
  if (ip->e || !ip->mf || ip->i || ip->dp != 0 || ip->pb != bank) return 0;
  if (ip->pc != uint16_t(at - 2) && ip->pc != at) return 0;
  if (!g_snes || !g_snes->vIrqEnabled || g_snes->vTimer != s_idle.loops->byte_poll_vtimer) return 0;
  const uint8_t dp = s_idle.loops->byte_poll_dp;
  if (s_idle.byte_poll_state == 0) {
    const uint8_t want[4] = {0xA5, dp, 0xF0, 0xFC};
    for (int i = 0; i < 4; i++)
      if (cpu_read8(cpu, bank, uint16_t(at + i)) != want[i]) {
        s_idle.byte_poll_state = -1;
        return 0;
      }
    s_idle.byte_poll_state = 1;
  }
  if (ip->pc != at) return 0;  // the instruction before the poll runs normally
  bridge_settle(cpu);
  for (;;) {
    if ((!ip->i && snes_irq_pending(g_snes, false)) || (deadline && cpu->master_cycles >= deadline)) {
      s_slice.resume_pc24 = ip_pc24(ip);
      return 1;
    }
    // LDA dp
    charge(cpu, 3, 18);
    uint8_t v = cpu->ram ? cpu->ram[dp] : 0;
    ip->a = uint16_t((ip->a & 0xFF00) | v);
    ip->z = v == 0;
    ip->n = v >> 7;
    if ((!ip->i && snes_irq_pending(g_snes, false)) || (deadline && cpu->master_cycles >= deadline)) {
      ip->pc = uint16_t(at + 2);
      s_slice.resume_pc24 = ip_pc24(ip);
      return 1;
    }
    if (ip->z) {
      charge(cpu, 3, 18);
      ip->pc = at;
      continue;
    }
    // BEQ not taken: on after the branch.
    charge(cpu, 2, 12);
    ip->pc = uint16_t(at + 4);
    return 0;
  }
}

bool vff_candidate(uint32_t pc) {
  for (size_t i = 0; i < s_idle.loops->vblank_poll_count; i++)
    if (s_idle.loops->vblank_polls[i] == pc) return true;
  return false;
}

void vblank_fast_forward(Interp816* ip, CpuState* cpu, uint64_t deadline) {
  if (S.no_vff || deadline || !g_snes || ip->i) return;
  uint32_t pc = ip_pc24(ip);
  if (!vff_candidate(pc)) return;
  bridge_settle(cpu);
  uint64_t m = cpu->master_cycles;
  if (S.vff_log)
    fprintf(stderr, "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu apu_pend=%llu\n",
            (int)snes_frame_counter, pc, (unsigned long long)m, (unsigned long long)(m % kClocksPerFrame),
            g_snes->vPos, g_snes->hPos, (unsigned long long)g_snes->beamClock,
            (unsigned long long)snes_apu_batch_pending());
  if (snes_frame_counter <= 10 || g_snes->hIrqEnabled) return;
  uint8_t b0 = cpu_read8(cpu, ip->pb, ip->pc), b1 = cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 1)),
          b2 = cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 2));
  uint64_t period;
  uint16_t br_off;
  if (b0 == 0xAD && b1 == 0x12 && b2 == 0x42) {
    period = 42;
    br_off = 3;
  } else if (b0 == 0xAF && b1 == 0x12 && b2 == 0x42) {
    period = 48;
    br_off = 4;
  } else {
    return;
  }
  uint8_t br = cpu_read8(cpu, ip->pb, uint16_t(ip->pc + br_off));
  uint64_t intra = m % kClocksPerFrame;
  unsigned line = g_snes->vPos;
  uint64_t target = 0;
  if (br == 0x10 && line >= 1 && line <= kVisibleLines) {
    unsigned vt = g_snes->vTimer;
    if (g_snes->vIrqEnabled && line < vt && vt < kVblankStartLine && intra < uint64_t(vt) * kClocksPerLine &&
        uint64_t(vt) * kClocksPerLine - intra - 1 >= period) {
      uint64_t a = uint64_t(vt) * kClocksPerLine - intra - 1;
      target = m + a - (a % period);
    } else if (kVblankStartClock >= intra + period) {
      uint64_t a = period - intra + (kVblankStartClock - 1);
      target = m + a - (a % period);
    }
  } else if (br == 0x30 && line >= kVblankStartLine && line <= kLastLine &&
             (!g_snes->vIrqEnabled || g_snes->vTimer < line || g_snes->vTimer > kLastLine)) {
    uint64_t b = kClocksPerFrame - intra;
    if (b >= period) target = m + b - (b % period);
  }
  if (target <= m) return;
  uint64_t skip = target - m;
  if (S.vff_log)
    fprintf(stderr, "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n",
            (int)snes_frame_counter, pc, (unsigned long long)m, g_snes->vPos, g_snes->hPos,
            (unsigned long long)skip, (unsigned long long)target, (unsigned long long)skip);
  snes_run_skip_to(&cpu->master_cycles, target);
}

// Poll gate: 1 ends the run with s_slice.resume_pc24 set.
int poll_gate(Interp816* ip, CpuState* cpu, uint8_t op) {
  if (S.no_pollgate) return 0;
  uint16_t pc = ip->pc;
  uint8_t b1 = cpu_read8(cpu, ip->pb, uint16_t(pc + 1)), b2 = cpu_read8(cpu, ip->pb, uint16_t(pc + 2));
  uint8_t b3 = cpu_read8(cpu, ip->pb, uint16_t(pc + 3)), b4 = cpu_read8(cpu, ip->pb, uint16_t(pc + 4));
  uint16_t opnd = uint16_t(b1 | (b2 << 8));
  bool bit_poll = false;
  for (size_t i = 0; i < s_idle.loops->bit_poll_count && !bit_poll; i++) bit_poll = s_idle.loops->bit_polls[i] == pc;
  if (bit_poll) {
    if ((op == 0xAD || op == 0x2C) && (b3 == 0x30 || b3 == 0x10) && b4 == 0xFB) {
      uint16_t w = cpu_read16(cpu, ip->db, opnd);
      bool bit = (w & 0x8000) != 0;
      bool again = b3 == 0x10 ? !bit : bit;
      if (again) {
        s_slice.resume_pc24 = ip_pc24(ip);
        return 1;
      }
    }
    return 0;
  }
  if (op == 0xCD && b3 == 0xF0 && b4 == 0xFB) {
    uint16_t mem = ip->mf ? cpu_read8(cpu, ip->db, opnd) : cpu_read16(cpu, ip->db, opnd);
    uint16_t a = ip->mf ? (ip->a & 0xFF) : ip->a;
    if (a == mem) {
      s_slice.resume_pc24 = ip_pc24(ip);
      return 1;
    }
    return 0;
  }
  if (op == 0xF0 && ip->z && (b1 & 0x80)) {
    static const uint8_t kPrev[8] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};
    for (int i = 0; i < 8; i++)
      if (cpu_read8(cpu, ip->pb, uint16_t(pc - 8 + i)) != kPrev[i]) return 0;
    s_slice.resume_pc24 = (uint32_t(ip->pb) << 16) | uint16_t(pc + 2 + int8_t(b1));
    return 1;
  }
  return 0;
}

bool code_is_flag_poll(CpuState* cpu, const Interp816* ip, uint16_t flag_addr) {
  return cpu_read8(cpu, ip->pb, ip->pc) == 0xAD &&
         cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 1)) == uint8_t(flag_addr) &&
         cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 2)) == uint8_t(flag_addr >> 8) &&
         cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 3)) == 0xD0 &&
         cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 4)) == 0xFB;
}
}  // namespace bridge

using namespace bridge;

void interp_bridge_set_idle_loops(const BridgeIdleLoops* loops) {
  s_idle.loops = loops ? loops : &kNoIdleLoops;
  s_idle.byte_poll_state = 0;
  s_idle.byte_poll_bank = s_idle.loops->byte_poll_pc ? uint16_t(s_idle.loops->byte_poll_pc >> 16) : 0x100;
  s_idle.vblank_poll_bank = 0x100;
  for (size_t i = 0; i < s_idle.loops->vblank_poll_count; i++)
    s_idle.vblank_poll_bank = std::min<uint16_t>(s_idle.vblank_poll_bank, uint16_t(s_idle.loops->vblank_polls[i] >> 16));
}

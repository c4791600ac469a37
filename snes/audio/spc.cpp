/*
 * Runs one SPC700 instruction per spc_runOpcode call and reports the cycles it took. The opcode is
 * fetched at PC, optionally recorded in a trace ring, and used as an index into a table of 256
 * functions, each stamped out from the single template spc_opBody. The bodies work through small
 * helpers for memory, operand addresses, flags and the stack, all acting on the shared Spc.
 * Operand bytes are consumed by advancing PC, so the order of the helper calls in a body is the
 * order of bytes in the instruction. spc_init must come first and spc_reset second, since reset
 * loads PC through the attached Apu.
 */
#include "snes/audio/spc.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/env.h"
#include "snes/audio/apu.h"
#include "base/bytes.h"

void spc_adcm(Spc* s, uint16_t dst, uint16_t src);
void spc_sbcm(Spc* s, uint16_t dst, uint16_t src);

namespace {

// Base cycles per opcode; a taken conditional branch adds 2 (BRA's value is
// its whole cost). EI and DI take 3.
constexpr uint8_t kCycles[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,  // 0
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,  // 1
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,  // 2
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,  // 3
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,  // 4
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,  // 5
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,  // 6
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,  // 7
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,  // 8
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5, // 9
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,  // A  (EI: 3)
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,  // B
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,  // C  (DI: 3)
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,  // D
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,  // E
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,  // F
};

}  // namespace

int g_spc_trace_state = -1;

namespace {

// Halt trace (HALVEX_SPC_TRACE).
struct TraceEntry {
  // Address of the opcode byte itself, taken before the fetch moves PC on.
  uint16_t pc;
  uint8_t op;
};
// Must stay a power of two: the ring wraps its indexes with kTraceSize - 1 as a mask.
constexpr uint32_t kTraceSize = 65536;
TraceEntry* s_trace = nullptr;
// Slot the next entry goes to. Once the ring is full, this is also the oldest entry.
uint32_t s_traceHead = 0;
// Entries held since the last dump, capped at kTraceSize.
uint32_t s_traceCount = 0;

// Called for every executed instruction. The first call settles whether tracing is on, so the
// environment is looked up once and later calls cost only two comparisons when it is off.
void trace_fetch(uint16_t pc, uint8_t op) {
  if (g_spc_trace_state < 0) {
    g_spc_trace_state = halvex_env_str("HALVEX_SPC_TRACE") ? 1 : 0;
    if (g_spc_trace_state) {
      s_trace = static_cast<TraceEntry*>(calloc(kTraceSize, sizeof(TraceEntry)));
      // Without a buffer the trace is turned off, because state 1 promises that s_trace can be
      // written.
      if (!s_trace) g_spc_trace_state = 0;
    }
  }
  if (g_spc_trace_state != 1) return;
  s_trace[s_traceHead] = {pc, op};
  s_traceHead = (s_traceHead + 1) & (kTraceSize - 1);
  if (s_traceCount < kTraceSize) s_traceCount++;
}

// Prints the ring from oldest to newest when an instruction stops the processor. spc_runOpcode
// returns early once stopped is set, so a halt is dumped once and not on each later call.
void trace_halt(uint16_t pc, uint8_t op) {
  if (g_spc_trace_state != 1) return;
  const char* kind = op == 0xEF ? "SLEEP" : op == 0xFF ? "STOP" : "other";
  fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n", pc, op, kind,
          s_traceCount);
  // The unsigned subtraction may wrap below zero and the mask brings it back into the ring: head 5
  // with 5 entries starts at 0, and head 10 with 65,536 entries starts at 10, the oldest slot.
  uint32_t start = (s_traceHead - s_traceCount) & (kTraceSize - 1);
  for (uint32_t k = 0; k < s_traceCount; k++) {
    const TraceEntry& e = s_trace[(start + k) & (kTraceSize - 1)];
    fprintf(stderr, "[spc] %04x: %02x\n", e.pc, e.op);
  }
  // The head stays where it is; only the count restarts, so a halt after a reset lists just the
  // instructions run since this one.
  s_traceCount = 0;
}

// Plain audio RAM (outside the I/O page and the boot ROM's range, with no
// loop watched) is read and written here; the rest goes through the unit.
inline uint8_t rd(Spc* s, uint16_t adr) {
  Apu* const a = s->apu;
  if ((adr & 0xFFF0) != 0x00F0 && adr < 0xFFC0 && !a->loopWatch) return a->ram[adr];
  return apu_cpuRead(a, adr);
}
// Unlike rd, this has no upper limit: a store at $FFC0 or above lands in the RAM array, while a
// read there goes to apu_cpuRead. Only $00F0-$00FF is handed to apu_cpuWrite.
inline void wr(Spc* s, uint16_t adr, uint8_t v) {
  Apu* const a = s->apu;
  if ((adr & 0xFFF0) != 0x00F0) {
    // Set on every store to RAM, whether or not loopWatch is on, so any new path that writes
    // a->ram directly has to set it too.
    a->loopUnsafe = 1;
    a->ram[adr] = v;
    return;
  }
  apu_cpuWrite(a, adr, v);
}
// PC is 16 bits wide and wraps from $FFFF to $0000.
inline uint8_t fetch(Spc* s) { return rd(s, s->pc++); }
// The low byte comes first. It is read in its own statement because C++ does not fix the order of
// two fetches inside one expression.
inline uint16_t fetch16(Spc* s) {
  uint16_t lo = fetch(s);
  return uint16_t(lo | (fetch(s) << 8));
}
// The P flag picks the direct page: offset $34 is $0034 with P = 0 and $0134 with P = 1. This
// relies on P being exactly 0 or 1.
inline uint16_t dpa(Spc* s, uint8_t off) { return uint16_t((s->p << 8) | off); }
inline void zn(Spc* s, uint8_t v) {
  s->z = v == 0;
  s->n = v >> 7;
}
// The stack lives in $0100-$01FF whatever P says. SP points at the next free byte, so a push
// stores and then decrements, a pop increments and then reads, and the 8-bit SP wraps inside the
// page.
inline void push(Spc* s, uint8_t v) { wr(s, uint16_t(0x100 | s->sp--), v); }
inline uint8_t pop(Spc* s) { return rd(s, uint16_t(0x100 | ++s->sp)); }
// High byte first, so that the low byte ends up at the lower address and pop16 can read it first.
inline void push16(Spc* s, uint16_t v) {
  push(s, uint8_t(v >> 8));
  push(s, uint8_t(v));
}
inline uint16_t pop16(Spc* s) {
  uint16_t lo = pop(s);
  return uint16_t(lo | (pop(s) << 8));
}
// The second address carries into the next page, unlike direct-page words, which use dpWordAdrHi
// or an 8-bit offset.
inline uint16_t readWord(Spc* s, uint16_t adr) {
  uint16_t lo = rd(s, adr);
  return uint16_t(lo | (rd(s, uint16_t(adr + 1)) << 8));
}
// The offset wraps at 8 bits, so a word at offset $FF takes its high byte from offset $00 of the
// same page.
inline uint16_t dpWordAdrHi(Spc* s, uint8_t off) { return dpa(s, uint8_t(off + 1)); }

// Operand addresses.
inline uint16_t aDp(Spc* s) { return dpa(s, fetch(s)); }
// The sum is cut to 8 bits before the page is added, so indexing stays in the direct page: operand
// $F0 with X = $20 gives offset $10.
inline uint16_t aDpX(Spc* s) { return dpa(s, uint8_t(fetch(s) + s->x)); }
inline uint16_t aDpY(Spc* s) { return dpa(s, uint8_t(fetch(s) + s->y)); }
inline uint16_t aAbs(Spc* s) { return fetch16(s); }
inline uint16_t aAbsX(Spc* s) { return uint16_t(fetch16(s) + s->x); }
inline uint16_t aAbsY(Spc* s) { return uint16_t(fetch16(s) + s->y); }
// X is added before the pointer is looked up, and both pointer bytes stay in the direct page.
inline uint16_t aIndX(Spc* s) {
  uint8_t o = uint8_t(fetch(s) + s->x);
  uint16_t lo = rd(s, dpa(s, o));
  return uint16_t(lo | (rd(s, dpa(s, uint8_t(o + 1))) << 8));
}
// Y is added after the pointer is looked up, as a 16-bit sum that may cross pages. Swapping this
// with the order in aIndX would give the wrong address.
inline uint16_t aIndY(Spc* s) {
  uint8_t o = fetch(s);
  uint16_t lo = rd(s, dpa(s, o));
  uint16_t ptr = uint16_t(lo | (rd(s, dpa(s, uint8_t(o + 1))) << 8));
  return uint16_t(ptr + s->y);
}
inline uint16_t aX(Spc* s) { return dpa(s, s->x); }

// 8-bit ALU.
inline uint8_t adc8(Spc* s, uint8_t a, uint8_t b) {
  int r = a + b + s->c;
  // Overflow means both operands share a sign that the result lacks: $7F + $01 = $80 sets V, while
  // $FF + $01 = $00 sets only the carries.
  s->v = ((~(a ^ b) & (a ^ r)) >> 7) & 1;
  // Has to be worked out before the next line, which replaces the incoming carry.
  s->h = ((a & 15) + (b & 15) + s->c) > 15;
  s->c = r > 0xFF;
  zn(s, uint8_t(r));
  return uint8_t(r);
}
// Subtraction is addition of the complement, so C = 1 means no borrow: 5 - 3 with C set is $05 +
// $FC + 1 = $102, giving 2 with C still set. V and H follow the same sum.
inline uint8_t sbc8(Spc* s, uint8_t a, uint8_t b) { return adc8(s, a, uint8_t(~b)); }
// Leaves V and H alone and ignores the incoming carry, so it cannot be replaced by sbc8.
inline void cmp8(Spc* s, uint8_t a, uint8_t b) {
  s->c = a >= b;
  zn(s, uint8_t(a - b));
}
inline uint8_t asl8(Spc* s, uint8_t v) {
  s->c = v >> 7;
  v = uint8_t(v << 1);
  zn(s, v);
  return v;
}
inline uint8_t rol8(Spc* s, uint8_t v) {
  // The old carry is shifted in before the next line overwrites it with the bit shifted out; ror8
  // depends on the same order.
  uint8_t r = uint8_t((v << 1) | s->c);
  s->c = v >> 7;
  zn(s, r);
  return r;
}
inline uint8_t lsr8(Spc* s, uint8_t v) {
  s->c = v & 1;
  v >>= 1;
  zn(s, v);
  return v;
}
inline uint8_t ror8(Spc* s, uint8_t v) {
  uint8_t r = uint8_t((v >> 1) | (s->c << 7));
  s->c = v & 1;
  zn(s, r);
  return r;
}

inline void branch(Spc* s, bool take) {
  // The offset is fetched even when the branch is not taken, since PC must step over it. It counts
  // from the following instruction, so $FE (-2) in a two-byte branch jumps back to the branch
  // itself.
  int8_t rel = int8_t(fetch(s));
  if (take) {
    s->pc = uint16_t(s->pc + rel);
    // Adds to the base cost, so spc_runOpcode has to set cyclesUsed before it runs the body.
    s->cyclesUsed += 2;
  }
}

// Logic/arith op selected by row (0 OR, 1 AND, 2 EOR, 3 CMP, 4 ADC, 5 SBC).
// Returns the result; CMP returns the destination unchanged.
inline uint8_t aluOp(Spc* s, int kind, uint8_t d, uint8_t v) {
  switch (kind) {
    case 0: d |= v; zn(s, d); return d;
    case 1: d &= v; zn(s, d); return d;
    case 2: d ^= v; zn(s, d); return d;
    case 3: cmp8(s, d, v); return d;
    case 4: return adc8(s, d, v);
    default: return sbc8(s, d, v);
  }
}

// The operand word packs a 13-bit address under a 3-bit bit number: $A123 is bit 5 of $0123. Only
// $0000-$1FFF can be reached this way.
inline void memBit(Spc* s, uint16_t* adr, int* bit) {
  uint16_t w = fetch16(s);
  *adr = w & 0x1FFF;
  *bit = w >> 13;
}

}  // namespace

// ADC/SBC between two memory operands: source read first, result written
// to the destination.
void spc_adcm(Spc* s, uint16_t dst, uint16_t src) {
  uint8_t v = rd(s, src);
  uint8_t d = rd(s, dst);
  wr(s, dst, adc8(s, d, v));
}
void spc_sbcm(Spc* s, uint16_t dst, uint16_t src) {
  uint8_t v = rd(s, src);
  uint8_t d = rd(s, dst);
  wr(s, dst, sbc8(s, d, v));
}

uint8_t spc_getPsw(const Spc* s) {
  return uint8_t((s->n << 7) | (s->v << 6) | (s->p << 5) | (s->b << 4) | (s->h << 3) |
                 (s->i << 2) | (s->z << 1) | s->c);
}
void spc_setPsw(Spc* s, uint8_t v) {
  s->n = (v >> 7) & 1;
  s->v = (v >> 6) & 1;
  s->p = (v >> 5) & 1;
  s->b = (v >> 4) & 1;
  s->h = (v >> 3) & 1;
  s->i = (v >> 2) & 1;
  s->z = (v >> 1) & 1;
  s->c = v & 1;
}

// The zeroed block has PC at 0 and is not ready to run until spc_reset has loaded the start
// address. Returns null when the allocation fails.
Spc* spc_init(Apu* apu) {
  Spc* s = static_cast<Spc*>(calloc(1, sizeof(Spc)));
  if (s) s->apu = apu;
  return s;
}

void spc_free(Spc* spc) { free(spc); }

void spc_reset(Spc* s) {
  s->a = s->x = s->y = s->sp = 0;
  s->c = s->z = s->v = s->n = s->i = s->h = s->p = s->b = 0;
  s->stopped = 0;
  s->cyclesUsed = 0;
  // Reads the reset vector through the unit, as $FFFE lies above the range rd serves itself, so
  // the Apu must already be able to answer reads here.
  s->pc = readWord(s, 0xFFFE);
}

namespace {
// Ties the layout to the size constants: 4 registers, 2 bytes of PC, 1 status byte and 1 stopped
// byte make 8; with eight separate flag bytes in place of the status byte it is 15.
static_assert(section_size([](auto& c) {
                Spc s{};
                spc_block_layout<false>(c, s);
              }) == kSpcBlockBytes);
static_assert(section_size([](auto& c) {
                Spc s{};
                spc_block_layout<true>(c, s);
              }) == kSpcOlderBlockBytes);
}  // namespace

const char* spc_block_refusal(const Spc& t) {
  // Flags are shifted into the status byte and added in sums as they stand, so a C of 2 would show
  // up as Z in spc_getPsw. The current form unpacks single bits and always passes this; the older
  // form loads raw bytes.
  for (uint8_t flag : {t.c, t.z, t.v, t.n, t.i, t.h, t.p, t.b})
    if (flag > 1) return "an SPC700 flag is neither 0 nor 1";
  if (t.stopped > 1) return "the SPC700's stopped flag is neither 0 nor 1";
  return nullptr;
}

namespace {
// One instruction's body after its opcode fetch, made for each opcode
// apart (the decoding below is folded away for it).
template <int kOp>
[[gnu::always_inline]] inline void spc_opBody(Spc* s) {
  constexpr uint8_t op = uint8_t(kOp);
  constexpr int lo = op & 15, hi = op >> 4;

  // Regular columns first.
  if (lo == 1) {  // TCALL n
    // PC is already past the one-byte opcode, so the pushed value is the return address. The
    // vectors run downward from $FFDE for TCALL 0 to $FFC0 for TCALL 15.
    push16(s, s->pc);
    s->pc = readWord(s, uint16_t(0xFFDE - 2 * hi));
    return;
  }
  if (lo == 2) {  // SET1 / CLR1 dp.n
    uint16_t a = aDp(s);
    // The top three opcode bits are the bit number and the low bit of the row picks set or clear:
    // $A2 sets bit 5 and $B2 clears it.
    uint8_t m = uint8_t(1 << (op >> 5));
    uint8_t v = rd(s, a);
    wr(s, a, (hi & 1) ? uint8_t(v & ~m) : uint8_t(v | m));
    return;
  }
  if (lo == 3) {  // BBS / BBC dp.n,rel
    uint8_t v = rd(s, aDp(s));
    bool set = (v >> (op >> 5)) & 1;
    branch(s, (hi & 1) ? !set : set);
    return;
  }
  // Rows 0-B pair up per operation, the even row and the odd row differing in addressing: $84 is
  // row 8, kind 4, so ADC A,dp, and $95 is row 9, so ADC A,!abs+X. Rows C-F hold other
  // instructions in these columns and go to the switch below.
  if (lo >= 4 && lo <= 9 && hi < 0xC) {
    const int kind = hi >> 1;  // OR AND EOR CMP ADC SBC
    if (!(hi & 1)) {
      uint8_t v;
      switch (lo) {
        case 4: v = rd(s, aDp(s)); break;
        case 5: v = rd(s, aAbs(s)); break;
        case 6: v = rd(s, aX(s)); break;
        case 7: v = rd(s, aIndX(s)); break;
        case 8: v = fetch(s); break;
        default: {  // dp(d), dp(s)
          if (kind >= 4) {
            uint16_t src = aDp(s);
            uint16_t dst = aDp(s);
            (kind == 4 ? spc_adcm : spc_sbcm)(s, dst, src);
            return;
          }
          // The source offset comes first in the instruction, ahead of the destination offset, so
          // these two operand fetches cannot trade places.
          uint8_t sv = rd(s, aDp(s));
          uint16_t d = aDp(s);
          uint8_t dv = rd(s, d);
          uint8_t r = aluOp(s, kind, dv, sv);
          // A compare must not store, not even the unchanged value: wr would mark loopUnsafe or
          // reach an I/O register.
          if (kind != 3) wr(s, d, r);
          return;
        }
      }
      s->a = aluOp(s, kind, s->a, v);
      return;
    }
    uint8_t v;
    switch (lo) {
      case 4: v = rd(s, aDpX(s)); break;
      case 5: v = rd(s, aAbsX(s)); break;
      case 6: v = rd(s, aAbsY(s)); break;
      case 7: v = rd(s, aIndY(s)); break;
      case 8: {  // dp, #imm
        if (kind >= 4) {
          // Passes the address of the immediate byte, which lets the memory-to-memory helper read
          // it like any other source. PC has to move past it before aDp fetches the destination
          // offset.
          uint16_t src = s->pc++;  // the immediate byte is the source
          uint16_t dst = aDp(s);
          (kind == 4 ? spc_adcm : spc_sbcm)(s, dst, src);
          return;
        }
        uint8_t imm = fetch(s);
        uint16_t d = aDp(s);
        uint8_t r = aluOp(s, kind, rd(s, d), imm);
        if (kind != 3) wr(s, d, r);
        return;
      }
      default: {  // (X), (Y)
        if (kind >= 4) {
          (kind == 4 ? spc_adcm : spc_sbcm)(s, aX(s), dpa(s, s->y));
          return;
        }
        uint8_t sv = rd(s, dpa(s, s->y));
        uint16_t d = aX(s);
        uint8_t r = aluOp(s, kind, rd(s, d), sv);
        if (kind != 3) wr(s, d, r);
        return;
      }
    }
    s->a = aluOp(s, kind, s->a, v);
    return;
  }

  switch (op) {
    // ---- column 0 ----
    case 0x00: return;  // NOP
    case 0x10: branch(s, !s->n); return;
    case 0x30: branch(s, s->n); return;
    case 0x50: branch(s, !s->v); return;
    case 0x70: branch(s, s->v); return;
    case 0x90: branch(s, !s->c); return;
    case 0xB0: branch(s, s->c); return;
    case 0xD0: branch(s, !s->z); return;
    case 0xF0: branch(s, s->z); return;
    case 0x20: s->p = 0; return;
    case 0x40: s->p = 1; return;
    case 0x60: s->c = 0; return;
    case 0x80: s->c = 1; return;
    case 0xA0: s->i = 1; return;
    case 0xC0: s->i = 0; return;
    case 0xE0: s->v = 0; s->h = 0; return;

    // ---- stores and loads of rows C-F, columns 4-9 ----
    case 0xC4: { uint16_t a = aDp(s); rd(s, a); wr(s, a, s->a); return; }
    case 0xC5: { uint16_t a = aAbs(s); rd(s, a); wr(s, a, s->a); return; }
    case 0xC6: { uint16_t a = aX(s); rd(s, a); wr(s, a, s->a); return; }
    case 0xC7: { uint16_t a = aIndX(s); rd(s, a); wr(s, a, s->a); return; }
    case 0xC8: cmp8(s, s->x, fetch(s)); return;
    case 0xC9: { uint16_t a = aAbs(s); rd(s, a); wr(s, a, s->x); return; }
    case 0xD4: { uint16_t a = aDpX(s); rd(s, a); wr(s, a, s->a); return; }
    case 0xD5: { uint16_t a = aAbsX(s); rd(s, a); wr(s, a, s->a); return; }
    case 0xD6: { uint16_t a = aAbsY(s); rd(s, a); wr(s, a, s->a); return; }
    case 0xD7: { uint16_t a = aIndY(s); rd(s, a); wr(s, a, s->a); return; }
    case 0xD8: { uint16_t a = aDp(s); rd(s, a); wr(s, a, s->x); return; }
    case 0xD9: { uint16_t a = aDpY(s); rd(s, a); wr(s, a, s->x); return; }
    case 0xE4: s->a = rd(s, aDp(s)); zn(s, s->a); return;
    case 0xE5: s->a = rd(s, aAbs(s)); zn(s, s->a); return;
    case 0xE6: s->a = rd(s, aX(s)); zn(s, s->a); return;
    case 0xE7: s->a = rd(s, aIndX(s)); zn(s, s->a); return;
    case 0xE8: s->a = fetch(s); zn(s, s->a); return;
    case 0xE9: s->x = rd(s, aAbs(s)); zn(s, s->x); return;
    case 0xF4: s->a = rd(s, aDpX(s)); zn(s, s->a); return;
    case 0xF5: s->a = rd(s, aAbsX(s)); zn(s, s->a); return;
    case 0xF6: s->a = rd(s, aAbsY(s)); zn(s, s->a); return;
    case 0xF7: s->a = rd(s, aIndY(s)); zn(s, s->a); return;
    case 0xF8: s->x = rd(s, aDp(s)); zn(s, s->x); return;
    case 0xF9: s->x = rd(s, aDpY(s)); zn(s, s->x); return;

    // ---- column A ----
    case 0x0A: case 0x2A: case 0x4A: case 0x6A: case 0x8A: case 0xAA: {
      uint16_t a; int bit;
      memBit(s, &a, &bit);
      uint8_t b = (rd(s, a) >> bit) & 1;
      // Only C changes here. The b ^ 1 forms combine with the inverted memory bit, and the default
      // is $AA, a plain load of the bit into C.
      switch (op) {
        case 0x0A: s->c |= b; break;
        case 0x2A: s->c |= b ^ 1; break;
        case 0x4A: s->c &= b; break;
        case 0x6A: s->c &= b ^ 1; break;
        case 0x8A: s->c ^= b; break;
        default: s->c = b; break;
      }
      return;
    }
    case 0xCA: {  // MOV1 mem.bit, C
      uint16_t a; int bit;
      memBit(s, &a, &bit);
      uint8_t v = rd(s, a);
      v = uint8_t((v & ~(1 << bit)) | (s->c << bit));
      wr(s, a, v);
      return;
    }
    case 0xEA: {  // NOT1 mem.bit
      uint16_t a; int bit;
      memBit(s, &a, &bit);
      uint8_t v = rd(s, a);
      wr(s, a, uint8_t(v ^ (1 << bit)));
      return;
    }
    case 0x1A: case 0x3A: {  // DECW / INCW dp
      uint8_t o = fetch(s);
      // Both addresses are fixed up front, and the high one wraps in the direct page, so the
      // result goes back to the same two bytes it came from.
      uint16_t lo16 = dpa(s, o), hi16 = dpWordAdrHi(s, o);
      uint16_t v = uint16_t(rd(s, lo16) | (rd(s, hi16) << 8));
      v = uint16_t(op == 0x3A ? v + 1 : v - 1);
      wr(s, lo16, uint8_t(v));
      wr(s, hi16, uint8_t(v >> 8));
      // Z and N describe the full 16 bits: $00FF + 1 = $0100 leaves Z clear although the low byte
      // is 0. C is untouched.
      s->z = v == 0;
      s->n = v >> 15;
      return;
    }
    // A 16-bit group in which Y is the high byte and A the low one. ADDW and SUBW ignore the
    // incoming carry, unlike their 8-bit counterparts.
    case 0x5A: case 0x7A: case 0x9A: case 0xBA: {  // CMPW ADDW SUBW MOVW YA,dp
      uint8_t o = fetch(s);
      uint16_t m = uint16_t(rd(s, dpa(s, o)) | (rd(s, dpWordAdrHi(s, o)) << 8));
      uint32_t ya = uint32_t((s->y << 8) | s->a);
      uint32_t r;
      if (op == 0xBA) {
        r = m;
      } else if (op == 0x5A) {
        r = (ya - m) & 0xFFFF;
        s->c = ya >= m;
        s->z = r == 0;
        s->n = (r >> 15) & 1;
        // The compare leaves before the shared tail, which would otherwise overwrite YA with the
        // difference.
        return;
      } else if (op == 0x7A) {
        uint32_t sum = ya + m;
        s->c = sum > 0xFFFF;
        // The 16-bit half carry is the carry out of bit 11, not bit 3.
        s->h = ((ya & 0xFFF) + (m & 0xFFF)) > 0xFFF;
        r = sum & 0xFFFF;
        s->v = ((~(ya ^ m) & (ya ^ r)) >> 15) & 1;
      } else {
        // Adds the complement plus 1: $1000 - $0001 becomes $1000 + $FFFE + 1 = $10FFF, so the
        // result is $0FFF with C set (no borrow) and H clear (a borrow out of bit 12).
        uint32_t nm = (~m) & 0xFFFF;
        uint32_t sum = ya + nm + 1;
        s->c = sum > 0xFFFF;
        s->h = ((ya & 0xFFF) + (nm & 0xFFF) + 1) > 0xFFF;
        r = sum & 0xFFFF;
        s->v = ((~(ya ^ nm) & (ya ^ r)) >> 15) & 1;
      }
      s->a = uint8_t(r);
      s->y = uint8_t(r >> 8);
      s->z = r == 0;
      s->n = (r >> 15) & 1;
      return;
    }
    case 0xDA: {  // MOVW dp, YA
      uint8_t o = fetch(s);
      // Only the low byte is read ahead of the two stores.
      rd(s, dpa(s, o));
      wr(s, dpa(s, o), s->a);
      wr(s, dpWordAdrHi(s, o), s->y);
      return;
    }
    case 0xFA: {  // MOV dp(d), dp(s)
      uint8_t v = rd(s, aDp(s));
      wr(s, aDp(s), v);
      return;
    }

    // ---- column B: shifts and INC/DEC on dp / dp+X, MOV with Y ----
    case 0x0B: case 0x1B: case 0x2B: case 0x3B: case 0x4B: case 0x5B: case 0x6B: case 0x7B:
    case 0x8B: case 0x9B: case 0xAB: case 0xBB:
    case 0x0C: case 0x2C: case 0x4C: case 0x6C: case 0x8C: case 0xAC: {
      // Column C is always absolute, even in even rows, so it is tested before the row's low bit
      // chooses between dp and dp+X.
      uint16_t a = lo == 0xC ? aAbs(s) : (hi & 1) ? aDpX(s) : aDp(s);
      uint8_t v = rd(s, a);
      // Each pair of rows shares an operation. The increments and decrements set N and Z but leave
      // C as it was.
      switch (hi >> 1) {
        case 0: v = asl8(s, v); break;
        case 1: v = rol8(s, v); break;
        case 2: v = lsr8(s, v); break;
        case 3: v = ror8(s, v); break;
        case 4: v--; zn(s, v); break;
        default: v++; zn(s, v); break;
      }
      wr(s, a, v);
      return;
    }
    case 0xCB: { uint16_t a = aDp(s); rd(s, a); wr(s, a, s->y); return; }
    case 0xDB: { uint16_t a = aDpX(s); rd(s, a); wr(s, a, s->y); return; }
    case 0xEB: s->y = rd(s, aDp(s)); zn(s, s->y); return;
    case 0xFB: s->y = rd(s, aDpX(s)); zn(s, s->y); return;

    // ---- column C ----
    case 0x1C: s->a = asl8(s, s->a); return;
    case 0x3C: s->a = rol8(s, s->a); return;
    case 0x5C: s->a = lsr8(s, s->a); return;
    case 0x7C: s->a = ror8(s, s->a); return;
    case 0x9C: s->a--; zn(s, s->a); return;
    case 0xBC: s->a++; zn(s, s->a); return;
    case 0xCC: { uint16_t a = aAbs(s); rd(s, a); wr(s, a, s->y); return; }
    case 0xDC: s->y--; zn(s, s->y); return;
    case 0xEC: s->y = rd(s, aAbs(s)); zn(s, s->y); return;
    case 0xFC: s->y++; zn(s, s->y); return;

    // ---- column D ----
    case 0x0D: push(s, spc_getPsw(s)); return;
    case 0x1D: s->x--; zn(s, s->x); return;
    case 0x2D: push(s, s->a); return;
    case 0x3D: s->x++; zn(s, s->x); return;
    case 0x4D: push(s, s->x); return;
    case 0x5D: s->x = s->a; zn(s, s->x); return;
    case 0x6D: push(s, s->y); return;
    case 0x7D: s->a = s->x; zn(s, s->a); return;
    case 0x8D: s->y = fetch(s); zn(s, s->y); return;
    case 0x9D: s->x = s->sp; zn(s, s->x); return;
    case 0xAD: cmp8(s, s->y, fetch(s)); return;
    // Unlike the other register moves here, loading SP changes no flags.
    case 0xBD: s->sp = s->x; return;
    case 0xCD: s->x = fetch(s); zn(s, s->x); return;
    case 0xDD: s->a = s->y; zn(s, s->a); return;
    case 0xED: s->c ^= 1; return;
    case 0xFD: s->y = s->a; zn(s, s->y); return;

    // ---- column E ----
    case 0x0E: case 0x4E: {  // TSET1 / TCLR1 !abs
      uint16_t a = aAbs(s);
      uint8_t v = rd(s, a);
      // N and Z come from A minus the old memory value, as in a compare, not from the value
      // written back. C stays as it was.
      zn(s, uint8_t(s->a - v));
      wr(s, a, op == 0x0E ? uint8_t(v | s->a) : uint8_t(v & ~s->a));
      return;
    }
    case 0x1E: cmp8(s, s->x, rd(s, aAbs(s))); return;
    case 0x3E: cmp8(s, s->x, rd(s, aDp(s))); return;
    case 0x5E: cmp8(s, s->y, rd(s, aAbs(s))); return;
    case 0x7E: cmp8(s, s->y, rd(s, aDp(s))); return;
    // Compares without touching the flags, so code after the branch still sees the earlier ones.
    case 0x2E: { uint8_t v = rd(s, aDp(s)); branch(s, s->a != v); return; }
    case 0xDE: { uint8_t v = rd(s, aDpX(s)); branch(s, s->a != v); return; }
    case 0x6E: {
      uint16_t a = aDp(s);
      uint8_t v = uint8_t(rd(s, a) - 1);
      // The decremented byte is stored before the branch offset is fetched, and no flags change.
      wr(s, a, v);
      branch(s, v != 0);
      return;
    }
    case 0xFE: s->y--; branch(s, s->y != 0); return;
    // Replaces P as well, so direct-page addresses may move to the other page from the next
    // instruction on.
    case 0x8E: spc_setPsw(s, pop(s)); return;
    case 0xAE: s->a = pop(s); return;
    case 0xCE: s->x = pop(s); return;
    case 0xEE: s->y = pop(s); return;
    case 0x9E: {  // DIV YA, X
      // The divider is a 9-bit shift-subtract loop: while Y < 2X the
      // quotient fits its 9 bits (A keeps the low 8); past that (X = 0
      // included) the loop runs on a remainder it can no longer bring below
      // the divisor, which gives A = 255 - (YA - 512X) / (256 - X) and
      // Y = X + (YA - 512X) mod (256 - X).
      const uint32_t ya = uint32_t((s->y << 8) | s->a), x = s->x;
      // V and H compare the dividend's original Y with X, so they come before Y is replaced by the
      // remainder.
      s->v = s->y >= x;
      s->h = (s->y & 15) >= (x & 15);
      // Example: YA = $1000 and X = $0C pass, as 16 < 24; 4096 / 12 = 341 leaves A = $55 (341 -
      // 256), Y = 4 and V set as the ninth bit. X = 0 can never pass, which keeps zero out of this
      // division; the other branch then gives A = 255 - Y and Y = the old A.
      if (s->y < 2 * x) {
        s->a = uint8_t(ya / x);
        s->y = uint8_t(ya % x);
      } else {
        const uint32_t over = ya - 512 * x;
        s->a = uint8_t(255 - over / (256 - x));
        s->y = uint8_t(x + over % (256 - x));
      }
      zn(s, s->a);
      return;
    }
    case 0xBE: {  // DAS
      // Expects C and H from the subtraction just before. $42 - $13 gives $2F with C set and H
      // clear; the high digit needs nothing and the low step makes it $29.
      if (s->a > 0x99 || !s->c) {
        s->c = 0;
        s->a = uint8_t(s->a - 0x60);
      }
      if ((s->a & 15) > 9 || !s->h) s->a = uint8_t(s->a - 6);
      zn(s, s->a);
      return;
    }
    case 0xDF: {  // DAA
      // $58 + $67 gives $BF; being above $99 it becomes $1F with C set, and the low digit F then
      // makes it $25, for 125. The high test comes first because it must see the unadjusted sum.
      if (s->a > 0x99 || s->c) {
        s->c = 1;
        s->a = uint8_t(s->a + 0x60);
      }
      if ((s->a & 15) > 9 || s->h) s->a = uint8_t(s->a + 6);
      zn(s, s->a);
      return;
    }

    // ---- column F ----
    case 0x0F:  // BRK
      push16(s, s->pc);
      push(s, spc_getPsw(s));
      s->b = 1;
      s->i = 0;
      // The same vector as TCALL 0.
      s->pc = readWord(s, 0xFFDE);
      return;
    // The word at the operand plus X is the target: a jump through a table, not to the indexed
    // address.
    case 0x1F: s->pc = readWord(s, aAbsX(s)); return;
    case 0x2F: { int8_t rel = int8_t(fetch(s)); s->pc = uint16_t(s->pc + rel); return; }
    // The operand is fetched before the push, so the saved PC is the next instruction and RET can
    // use it unchanged.
    case 0x3F: { uint16_t a = aAbs(s); push16(s, s->pc); s->pc = a; return; }
    case 0x4F: { uint8_t u = fetch(s); push16(s, s->pc); s->pc = uint16_t(0xFF00 | u); return; }
    case 0x5F: s->pc = aAbs(s); return;
    case 0x6F: s->pc = pop16(s); return;
    case 0x7F: spc_setPsw(s, pop(s)); s->pc = pop16(s); return;
    case 0x8F: {  // MOV dp, #imm
      // The immediate byte precedes the offset in the instruction.
      uint8_t imm = fetch(s);
      uint16_t a = aDp(s);
      rd(s, a);
      wr(s, a, imm);
      return;
    }
    case 0x9F: s->a = uint8_t((s->a >> 4) | (s->a << 4)); zn(s, s->a); return;
    case 0xAF: wr(s, aX(s), s->a); s->x++; return;
    // N and Z come from the loaded value, so they are set from A and not from the stepped X. X
    // wraps at 8 bits, which keeps the walk inside the direct page.
    case 0xBF: s->a = rd(s, aX(s)); s->x++; zn(s, s->a); return;
    case 0xCF: {
      uint16_t r = uint16_t(s->y * s->a);
      s->a = uint8_t(r);
      s->y = uint8_t(r >> 8);
      // Flags see only the high byte: $10 * $08 = $0080 leaves Y = 0 and sets Z although the
      // product is not zero.
      zn(s, s->y);
      return;
    }
    // Both halts behave alike: PC rests after the opcode and nothing more is executed until
    // stopped is cleared.
    case 0xEF: case 0xFF: s->stopped = 1; return;
    default: return;
  }
}

using SpcBody = void (*)(Spc*);
// Gives each inlined body an address of its own, so that it can stand in a table of function
// pointers.
template <int kOp>
void spc_body(Spc* s) {
  spc_opBody<kOp>(s);
}
template <size_t... kOps>
constexpr std::array<SpcBody, 256> spc_bodies(std::index_sequence<kOps...>) {
  // The pack expands in rising order, which is what makes the entry at index n the body for opcode
  // n.
  return {&spc_body<int(kOps)>...};
}
constexpr std::array<SpcBody, 256> kSpcBodies = spc_bodies(std::make_index_sequence<256>());

// One instruction by its opcode (fetched already).
inline void spc_doOpcode(Spc* s, uint8_t op) { kSpcBodies[op](s); }
}  // namespace

int spc_runOpcode(Spc* s) {
  s->cyclesUsed = 0;
  // A stopped processor still reports one cycle, so a caller counting cycles keeps moving forward
  // instead of spinning on zero.
  if (s->stopped) return 1;
  uint16_t at = s->pc;
  uint8_t op = fetch(s);
  trace_fetch(at, op);
  // The base cost goes in before the body runs: a BNE that is taken starts at 2 and ends at 4
  // after branch adds its share.
  s->cyclesUsed = kCycles[op];
  spc_doOpcode(s, op);
  if (s->stopped) trace_halt(at, op);
  return s->cyclesUsed;
}

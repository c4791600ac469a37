/*
 * Interprets the coprocessor's program one instruction at a time and serves the host's reads and
 * writes of its data and status registers. Loading either installs a firmware image or switches on
 * the command model, and sync, read and write then branch on hle_active. Sync turns master clock
 * time into owed cycles and spends one per instruction. The rqm flag is the handshake: the program
 * raises it by touching dr, and the host lowers it by finishing a transfer. Register accesses do
 * not advance the chip themselves, so the caller must sync first.
 */
#include "snes/chips/dsp1.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "base/saveload.h"
#include "snes/base/timing.h"
#include "base/file_read.h"

namespace {

// Sync spends one cycle per instruction, so this is also the number of instructions run per
// second.
constexpr uint64_t kDspHz = 7600000;

bool timing_trace_on() {
  // The environment is read on the first call only, which keeps the test cheap enough for step; a
  // later change of the variable has no effect.
  static const bool on = [] {
    const char* e = halvex_env_now("HALVEX_DSP1_TIMING_TRACE");
    return e && e[0] == '1';
  }();
  return on;
}

// Data RAM, the ROM arrays, the command model's state and the counters stay as they are. With
// clock_based false the next sync only takes its starting point, and pc is back at 0.
void clear_processor(Dsp1* d) {
  std::memset(&d->r, 0, sizeof d->r);
  std::memset(&d->flag_a, 0, sizeof d->flag_a);
  std::memset(&d->flag_b, 0, sizeof d->flag_b);
  d->cycles_owed = 0;
  d->clock_remainder = 0;
  d->last_clock = 0;
  d->clock_based = false;
}

// ---- interpreter ----

void set_status(Dsp1* d, uint16_t v) {
  // Bits 15 (rqm) and 12 (drs) are not taken from the value, so the program cannot fake a transfer
  // state by writing status: 0x8400 sets drc and leaves rqm alone.
  Dsp1Regs& r = d->r;
  r.usf1 = (v >> 14) & 1;
  r.usf0 = (v >> 13) & 1;
  r.dma = (v >> 11) & 1;
  r.drc = (v >> 10) & 1;
  r.soc = (v >> 9) & 1;
  r.sic = (v >> 8) & 1;
  r.ei = (v >> 7) & 1;
  r.p1 = (v >> 1) & 1;
  r.p0 = v & 1;
}

void write_dst(Dsp1* d, int dst, uint16_t v) {
  Dsp1Regs& r = d->r;
  switch (dst) {
    case 1: r.a = int16_t(v); break;
    case 2: r.b = int16_t(v); break;
    case 3: r.tr = v; break;
    case 4: r.dp = v & 0xFF; break;
    case 5: r.rp = v & 0x3FF; break;
    // Filling dr raises the request flag, which tells the host that a word is waiting and ends
    // run_until_request.
    case 6: r.dr = v; r.rqm = 1; break;
    case 7: set_status(d, v); break;
    case 8:
    case 9: r.so = v; break;
    case 10: r.k = int16_t(v); break;
    // Destinations 11 and 12 load both factors in one instruction, the second coming from data ROM
    // or data RAM, so a product can be started on each instruction.
    case 11: r.k = int16_t(v); r.l = int16_t(d->data_rom[r.rp & 0x3FF]); break;
    // Bit 6 of the pointer is forced on for the k factor: with dp at 0x12 the word comes from
    // 0x52.
    case 12: r.k = int16_t(d->data_ram[(r.dp | 0x40) & 0xFF]); r.l = int16_t(v); break;
    case 13: r.l = int16_t(v); break;
    case 14: r.trb = v; break;
    case 15: d->data_ram[r.dp & 0xFF] = v; break;
    default: break;
  }
}

uint16_t read_src(Dsp1* d, int src) {
  Dsp1Regs& r = d->r;
  switch (src) {
    case 0: return r.trb;
    case 1: return uint16_t(r.a);
    case 2: return uint16_t(r.b);
    case 3: return r.tr;
    case 4: return r.dp;
    case 5: return r.rp;
    case 6: return d->data_rom[r.rp & 0x3FF];
    // Gives the limit for a result of A that overflowed: s1 set means the sum went past the
    // positive end and wrapped negative, so the largest positive value is returned.
    case 7: return d->flag_a.s1 ? 0x7FFF : 0x8000;
    // Source 8 also raises rqm, asking the host for the next transfer; source 9 reads the same
    // register without that effect.
    case 8: r.rqm = 1; return r.dr;
    case 9: return r.dr;
    case 10: return dsp1_status(d);
    case 11:
    case 12: return r.si;
    case 13: return uint16_t(r.k);
    case 14: return uint16_t(r.l);
    default: return d->data_ram[r.dp & 0xFF];
  }
}

void alu(Dsp1* d, int pselect, int op, int asl, uint16_t bus) {
  Dsp1Regs& r = d->r;
  int16_t& acc = asl ? r.b : r.a;
  Dsp1Flags& f = asl ? d->flag_b : d->flag_a;
  // Carry comes in from the opposite accumulator's flags, so a 32-bit sum can put its low half in
  // one accumulator and its high half in the other.
  const Dsp1Flags& other = asl ? d->flag_a : d->flag_b;
  const uint16_t q = uint16_t(acc);
  uint16_t p = 0;
  switch (pselect) {
    case 0: p = d->data_ram[r.dp & 0xFF]; break;
    case 1: p = bus; break;
    case 2: p = uint16_t(r.m); break;
    default: p = uint16_t(r.n); break;
  }
  const unsigned c = other.c;
  uint32_t res = 0;
  bool arith = false, sub = false;
  uint16_t operand = p;
  unsigned carry_in = 0;
  switch (op) {
    case 1: res = q | p; break;
    case 2: res = q & p; break;
    case 3: res = q ^ p; break;
    case 4: arith = sub = true; break;
    case 5: arith = true; break;
    case 6: arith = sub = true; carry_in = c; break;
    case 7: arith = true; carry_in = c; break;
    case 8: arith = sub = true; operand = 1; break;
    case 9: arith = true; operand = 1; break;
    case 10: res = uint16_t(~q); break;
    case 11: res = uint16_t(int16_t(q) >> 1); break;
    // The cast makes the shift keep the sign: 0x8002 becomes 0xC001.
    case 12: res = uint16_t((q << 1) | c); break;
    case 13: res = uint16_t((q << 2) | 3); break;
    case 14: res = uint16_t((q << 4) | 15); break;
    default: res = uint16_t((q >> 8) | (q << 8)); break;
  }
  const uint8_t old_s1 = f.s1, old_ov1 = f.ov1;
  uint8_t ov0 = 0, carry = 0;
  if (arith) {
    // Working in 32 bits leaves the carry or borrow in bit 16: 0x0001 - 0x0002 gives 0xFFFFFFFF,
    // so the result is 0xFFFF with carry 1.
    uint32_t full = sub ? uint32_t(q) - operand - carry_in : uint32_t(q) + operand + carry_in;
    res = full & 0xFFFF;
    carry = (full >> 16) & 1;
    const uint16_t r16 = uint16_t(res);
    // Signed overflow: an addition needs operands of equal sign, a subtraction operands of
    // different sign, and the result's sign must differ from that of q. 0x7FFF + 1 = 0x8000 sets
    // it.
    ov0 = sub ? (((q ^ operand) & (q ^ r16)) >> 15) & 1 : ((~(q ^ operand) & (q ^ r16)) >> 15) & 1;
  } else if (op == 11) {
    carry = q & 1;
  } else if (op == 12) {
    carry = (q >> 15) & 1;
  }
  const uint16_t r16 = uint16_t(res);
  f.s0 = (r16 >> 15) & 1;
  f.z = r16 == 0;
  // While an overflow is outstanding s1 keeps the sign from when it happened, which read_src needs
  // to choose the limit.
  f.s1 = old_ov1 ? old_s1 : f.s0;
  f.c = carry;
  if (arith) {
    f.ov0 = ov0;
    // A second overflow the opposite way cancels the first. 0x7FFF + 1 leaves s1 and ov1 at 1;
    // subtracting 1 then overflows back to 0x7FFF with s0 at 0, so ov1 returns to 0.
    f.ov1 = (ov0 && old_ov1) ? uint8_t(f.s1 == f.s0) : uint8_t(ov0 || old_ov1);
  } else {
    f.ov0 = 0;
    f.ov1 = 0;
  }
  acc = int16_t(r16);
}

bool jump_taken(const Dsp1* d, unsigned brch, uint8_t rqm_before) {
  const Dsp1Flags& fa = d->flag_a;
  const Dsp1Flags& fb = d->flag_b;
  const Dsp1Regs& r = d->r;
  // Even codes in this range test one flag each. Code 0x086 gives idx 3, which 1 and want true:
  // the jump is taken when B's carry is set.
  if (brch >= 0x080 && brch <= 0x0AE && (brch & 1) == 0) {
    const unsigned idx = (brch - 0x080) >> 1;  // pairs: clear / set
    const unsigned which = idx >> 1;
    const bool want = idx & 1;
    // These are byte positions counted from ov0 in Dsp1Flags, so the order of that struct's fields
    // must not change without this table.
    static const int kFlag[] = {3, 3, 2, 2, 0, 0, 1, 1, 4, 4, 5, 5};  // C, Z, OV0, OV1, S0, S1 of A/B
    const Dsp1Flags& f = (which & 1) ? fb : fa;
    const uint8_t* fp = &f.ov0;
    return bool(fp[kFlag[which]]) == want;
  }
  switch (brch) {
    case 0x0B0: return (r.dp & 0xF) == 0;
    case 0x0B1: return (r.dp & 0xF) != 0;
    case 0x0B2: return (r.dp & 0xF) == 0xF;
    case 0x0B3: return (r.dp & 0xF) != 0xF;
    case 0x0B4: return !r.siak;
    case 0x0B6: return r.siak;
    case 0x0B8: return !r.soak;
    case 0x0BA: return r.soak;
    case 0x0BC: return !rqm_before;
    case 0x0BE: return rqm_before;
    default: return false;
  }
}

void trace_rqm_rise(Dsp1* d) {
  // The trace stage counts finished host transfers: the command makes 1 and each parameter word
  // adds 1. A rise at stage in + 1 is therefore the first one after the last parameter, and its
  // time is the computation's.
  const uint64_t spent = d->instructions - d->trace_start;
  std::fprintf(stderr, "[dsp1-timing] command=%02x stage=%u dsp_cycles=%llu\n", d->trace_command,
               unsigned(d->trace_stage), (unsigned long long)spent);
  int in = 0, out = 0;
  if (dsp1_hle_command_shape(d->trace_command, &in, &out) && d->trace_stage == in + 1) {
    std::fprintf(stderr, "[dsp1-compute] command=%02x input=", d->trace_command);
    for (int i = 0; i < d->trace_input_count; i++) std::fprintf(stderr, "%s%04x", i ? "," : "", d->trace_inputs[i]);
    std::fprintf(stderr, " dsp_cycles=%llu\n", (unsigned long long)spent);
  }
}

// The top two bits choose the form: 0 is an operation, 1 an operation followed by a return, 2 a
// jump or call, 3 an immediate load. The product registers are refreshed at the end of each form.
void step(Dsp1* d) {
  Dsp1Regs& r = d->r;
  const uint32_t op = d->program_rom[r.pc & 0x7FF];
  // Advancing before decoding makes the pushed address of a call the instruction after it, and
  // lets jumps simply overwrite pc.
  r.pc = (r.pc + 1) & 0x7FF;
  const uint8_t rqm_before = r.rqm;
  const unsigned kind = (op >> 22) & 3;
  if (kind <= 1) {
    const int pselect = (op >> 20) & 3, aluop = (op >> 16) & 15, asl = (op >> 15) & 1;
    const int dpl = (op >> 13) & 3, dphm = (op >> 9) & 15, rpdcr = (op >> 8) & 1;
    const int src = (op >> 4) & 15, dst = op & 15;
    // The bus value is taken before the ALU runs, so a move out of an accumulator carries its old
    // value. The destination is written after the ALU, so when both target the same accumulator
    // the moved value wins.
    const uint16_t bus = read_src(d, src);
    if (aluop) alu(d, pselect, aluop, asl, bus);
    write_dst(d, dst, bus);
    // A direct write to dp suppresses the pointer update. Otherwise the low four bits step and
    // wrap on their own while dphm flips bits of the upper four: 0x3F with dpl 1 and dphm 2
    // becomes 0x10.
    if (dst != 4) {
      uint16_t lo = r.dp & 0xF;
      if (dpl == 1) lo = (lo + 1) & 0xF;
      else if (dpl == 2) lo = (lo - 1) & 0xF;
      else if (dpl == 3) lo = 0;
      r.dp = uint16_t(((r.dp & 0xF0) ^ (dphm << 4)) | lo);
    }
    if (dst != 5 && rpdcr) r.rp = (r.rp - 1) & 0x3FF;
    if (kind == 1) {
      // The return comes after the operation has completed. The stack index wraps at 16, so a
      // seventeenth nested call overwrites the oldest address.
      r.sp = (r.sp - 1) & 15;
      r.pc = r.stack[r.sp] & 0x7FF;
    }
  } else if (kind == 2) {
    const uint16_t na = (op >> 2) & 0x7FF;
    const unsigned brch = (op >> 13) & 0x1FF;
    if (brch == 0x000) r.pc = r.so & 0x7FF;
    else if (brch == 0x100 || brch == 0x101) r.pc = na;
    else if (brch == 0x140 || brch == 0x141) {
      r.stack[r.sp] = r.pc;
      r.sp = (r.sp + 1) & 15;
      r.pc = na;
    } else if (jump_taken(d, brch, rqm_before)) r.pc = na;
  } else {
    // Immediates go through the same destinations with the same side effects, so loading one into
    // dr also raises rqm.
    write_dst(d, op & 15, uint16_t((op >> 6) & 0xFFFF));
  }
  // An ALU operation sees the product of the factors left by the previous instruction, since m and
  // n change only here. 0x4000 times 0x2000 is 0x08000000, giving m 0x1000 and n 0.
  const int32_t prod = int32_t(r.k) * int32_t(r.l);
  r.m = int16_t(prod >> 15);
  r.n = int16_t(uint32_t(prod) << 1);
  d->instructions++;
  if (!rqm_before && r.rqm && timing_trace_on()) trace_rqm_rise(d);
}

void trace_step(Dsp1* d) {
  if (!timing_trace_on()) return;
  d->trace_stage++;
  d->trace_start = d->instructions;
}

}  // namespace

uint16_t dsp1_status(const Dsp1* d) {
  const Dsp1Regs& r = d->r;
  // drs is shown only in 16-bit mode, because an 8-bit transfer has no second half to wait for.
  return uint16_t((r.rqm << 15) | (r.usf1 << 14) | (r.usf0 << 13) | ((!r.drc && r.drs) << 12) | (r.dma << 11) |
                  (r.drc << 10) | (r.soc << 9) | (r.sic << 8) | (r.ei << 7) | (r.p1 << 1) | r.p0);
}

// The zeroed record starts with no firmware, the command model off and no clock base. The result
// is null when memory runs out, and dsp1_destroy releases it.
Dsp1* dsp1_create() { return static_cast<Dsp1*>(std::calloc(1, sizeof(Dsp1))); }

void dsp1_destroy(Dsp1* dsp) { std::free(dsp); }

void dsp1_hle_start(Dsp1* d) {
  // Clearing the whole state also drops a pending busy count and takes a stopped model out of
  // phase 3.
  std::memset(&d->hle, 0, sizeof d->hle);
  d->r.drc = 1;
  d->r.drs = 0;
  d->r.rqm = 1;
}

void dsp1_reset(Dsp1* dsp) {
  if (!dsp) return;
  clear_processor(dsp);
  // The model needs rqm and drc set, which clear_processor has just zeroed. With firmware they
  // stay 0 until the program sets them.
  if (dsp->hle_active) dsp1_hle_start(dsp);
}

namespace {

// Reads a firmware file: a regular file of exactly 8,192 bytes (opened
// without blocking; its size is known before a byte is read), 2,048 24-bit
// program words then 1,024 16-bit data words. The byte order is told by the
// first instruction. False, with the reason on standard error, otherwise;
// a missing file is passed over without a word.
bool read_firmware(const char* path, uint32_t* program, uint16_t* data, bool* low_first) {
  // The buffer is static, so two loads must not run at the same time.
  static uint8_t buf[8192];
  RegularFile rf;
  int err = 0;
  FileReadStatus st = regular_file_open(path, UINT64_MAX, &rf, &err);
  if (st == FileReadStatus::kMissing) return false;
  if (st == FileReadStatus::kNotRegular) {
    std::fprintf(stderr, "[dsp1] %s is not a regular file - ignoring\n", path);
    return false;
  }
  if (st != FileReadStatus::kOk) {
    std::fprintf(stderr, "[dsp1] %s could not be opened (%s) - ignoring\n", path, file_read_status_text(st, err).c_str());
    return false;
  }
  // The descriptor is this function's to close from here on, so it is closed both on this refusal
  // and after the read, before the read's status is looked at.
  if (rf.size != sizeof buf) {
    ::close(rf.fd);
    std::fprintf(stderr, "[dsp1] %s is %llu bytes, expected 8192 - ignoring\n", path,
                 static_cast<unsigned long long>(rf.size));
    return false;
  }
  st = read_exact(rf.fd, buf, sizeof buf, &err);
  ::close(rf.fd);
  if (st != FileReadStatus::kOk) {
    std::fprintf(stderr, "[dsp1] %s could not be read (%s) - ignoring\n", path, file_read_status_text(st, err).c_str());
    return false;
  }
  const uint32_t le = buf[0] | (buf[1] << 8) | (uint32_t(buf[2]) << 16);
  const uint32_t be = (uint32_t(buf[0]) << 16) | (buf[1] << 8) | buf[2];
  bool little;
  // This word decodes as a jump to address 0 on condition 0x0BE, a wait while rqm is set. For any
  // other first word, most significant first is chosen only when that reading is an immediate load
  // and the opposite reading is not.
  if (le == 0x97C000) little = true;
  else if (be == 0x97C000) little = false;
  else little = (le >> 22) == 3 || buf[0] < 0xC0;
  for (int i = 0; i < 2048; i++) {
    const uint8_t* p = buf + 3 * i;
    program[i] = little ? (p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16)) : ((uint32_t(p[0]) << 16) | (p[1] << 8) | p[2]);
  }
  for (int i = 0; i < 1024; i++) {
    // The data words follow the 2,048 program words of three bytes each, hence the offset of
    // 6,144.
    const uint8_t* p = buf + 6144 + 2 * i;
    data[i] = little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
  }
  *low_first = little;
  return true;
}

const char* byte_order_text(bool low_first) {
  return low_first ? "words stored least significant byte first" : "words stored most significant byte first";
}

void install_firmware(Dsp1* d, const uint32_t* program, const uint16_t* data) {
  std::memcpy(d->program_rom, program, sizeof d->program_rom);
  std::memcpy(d->data_rom, data, sizeof d->data_rom);
  d->firmware_loaded = 1;
  // Registers left from an earlier program would have no meaning in the new one, so execution
  // restarts at address 0. An active command model then needs its ready state put back.
  clear_processor(d);
  if (d->hle_active) dsp1_hle_start(d);
}

// Runs the program until it raises its request flag; false when it does
// not within the budget of instructions.
bool run_until_request(Dsp1* d, long* budget) {
  // The flag is tested first, so a program already waiting costs nothing. The budget is shared by
  // all waits of one command, which bounds a program that never answers.
  while (!d->r.rqm) {
    if ((*budget)-- <= 0) return false;
    step(d);
  }
  return true;
}

// One command through the program by the host's protocol, its answers
// compared with the command model's. False with the reason in `why`.
bool command_matches(Dsp1* t, uint8_t command, const uint16_t* in, int inputs, char* why, size_t cap) {
  uint16_t want[8];
  int outputs = 0;
  if (!dsp1_hle_execute(command, in, inputs, want, 8, &outputs)) return true;  // nothing to compare
  long budget = 100000;
  if (!run_until_request(t, &budget)) {
    std::snprintf(why, cap, "it never asks for a command");
    return false;
  }
  dsp1_write(t, 0, command);
  // A command is a single byte. If the program has 16-bit transfers selected, that byte fills only
  // the low half and rqm stays up, so a zero high byte completes the word.
  if (!t->r.drc && t->r.drs) dsp1_write(t, 0, 0);
  for (int i = 0; i < inputs; i++) {
    if (!run_until_request(t, &budget)) {
      std::snprintf(why, cap, "command %02X never takes its parameters", command);
      return false;
    }
    dsp1_write(t, 0, uint8_t(in[i]));
    dsp1_write(t, 0, uint8_t(in[i] >> 8));
  }
  for (int i = 0; i < outputs; i++) {
    if (!run_until_request(t, &budget)) {
      std::snprintf(why, cap, "command %02X gives no result", command);
      return false;
    }
    // Results arrive low byte first, and the second read lowers rqm so that the next wait really
    // waits for a new word.
    uint16_t got = dsp1_read(t, 0);
    got = uint16_t(got | (dsp1_read(t, 0) << 8));
    if (got != want[i]) {
      std::snprintf(why, cap, "command %02X answers %04X where the DSP-1 gives %04X", command, got, want[i]);
      return false;
    }
  }
  return true;
}

// A file taken as firmware must compute as the DSP-1 does: a multiply, an
// inverse and a rotation through it give the command model's answers.
bool firmware_computes(const uint32_t* program, const uint16_t* data, char* why, size_t cap) {
  Dsp1* t = dsp1_create();
  if (!t) {
    std::snprintf(why, cap, "no memory to try it");
    return false;
  }
  // The trials run on a scratch chip, leaving the caller's untouched. They share that one
  // instance, so the program must also return to its command wait after each answer.
  install_firmware(t, program, data);
  static const struct {
    uint8_t command;
    uint16_t in[3];
    int inputs;
  } kTrials[] = {{0x00, {0x4000, 0x2000}, 2}, {0x00, {0x8123, 0x1F35}, 2}, {0x10, {0x3000, 0x0002}, 2},
                 {0x0C, {0x2000, 0x0123, 0x0456}, 3}};
  bool ok = true;
  for (const auto& trial : kTrials)
    if (!(ok = command_matches(t, trial.command, trial.in, trial.inputs, why, cap))) break;
  dsp1_destroy(t);
  return ok;
}

// The search's loader: a firmware file that reads and computes as the
// DSP-1 does.
bool load_checked_firmware(Dsp1* d, const char* path) {
  static uint32_t program[2048];
  static uint16_t data[1024];
  bool low_first = false;
  if (!read_firmware(path, program, data, &low_first)) return false;
  char why[160] = "";
  if (!firmware_computes(program, data, why, sizeof why)) {
    std::fprintf(stderr, "[dsp1] %s is not DSP-1 firmware (%s) - ignoring\n", path, why);
    return false;
  }
  // The caller's chip is changed only here, after the trials have passed; a refused file leaves it
  // as it was.
  install_firmware(d, program, data);
  std::fprintf(stderr, "[dsp1] loaded %s (%s)\n", path, byte_order_text(low_first));
  return true;
}

}  // namespace

bool dsp1_load_firmware_file(Dsp1* d, const char* path) {
  // Unlike the search, this loader runs no trial commands: a readable image of the right size is
  // installed whatever it computes.
  if (!d || !path || !*path) return false;
  static uint32_t program[2048];
  static uint16_t data[1024];
  bool low_first = false;
  if (!read_firmware(path, program, data, &low_first)) return false;
  install_firmware(d, program, data);
  std::fprintf(stderr, "[dsp1] loaded %s (%s)\n", path, byte_order_text(low_first));
  return true;
}

int dsp1_load_firmware(Dsp1* d, const char* rom_path) {
  if (!d) return 0;
  // Cleared first so that a search that finds nothing does not leave an earlier load reported.
  d->firmware_loaded = 0;
  const char* env = halvex_env_now("HALVEX_DSP1_ROM");
  // A named file that is refused does not end the search; the usual places are still tried.
  if (env && *env && load_checked_firmware(d, env)) return 1;
  static const char* const kNames[] = {"dsp1b.rom", "dsp1.rom", "dsp1.bin"};
  for (const char* n : kNames)
    if (load_checked_firmware(d, n)) return 1;
  char path[1100];
  for (const char* n : kNames) {
    std::snprintf(path, sizeof path, "firmware/%s", n);
    if (load_checked_firmware(d, path)) return 1;
  }
  // The limit leaves room in path for the folder, the longest name and the terminator.
  if (rom_path && std::strlen(rom_path) < 1004) {
    const char* slash = nullptr;
    for (const char* p = rom_path; *p; p++)
      if (*p == '/' || *p == '\\') slash = p;
    // Without a separator the ROM lies in the working directory, which has been searched already.
    // For "roms/game.sfc" dir_len is 5, separator included, and the first try is "roms/dsp1b.rom".
    if (slash) {
      const int dir_len = int(slash - rom_path + 1);
      for (const char* n : kNames) {
        std::snprintf(path, sizeof path, "%.*s%s", dir_len, rom_path, n);
        if (load_checked_firmware(d, path)) return 1;
      }
    }
  }
  // The 0 returned below means that no file was loaded, not that the chip is unusable: from here
  // the command model answers the host.
  d->hle_active = 1;
  clear_processor(d);
  d->r.dr = 0;
  dsp1_hle_start(d);
  std::fprintf(stderr,
               "[dsp1] no firmware found; using firmware-free HLE. Unverified commands stop execution and request "
               "firmware.\n");
  return 0;
}

void dsp1_sync(Dsp1* d, uint64_t t) {
  // The busy flag turns away a nested call while instructions are being run.
  if (!d || d->busy) return;
  // The first call after a reset or load, and a clock that has not advanced, only set the base; no
  // cycles are run for them.
  if (!d->clock_based || t <= d->last_clock) {
    d->last_clock = t;
    d->clock_based = true;
    return;
  }
  // Split the product so that a long gap cannot overflow 64 bits.
  const uint64_t gap = t - d->last_clock;
  const uint64_t whole = (gap / kMasterHz) * kDspHz;
  const uint64_t x = (gap % kMasterHz) * kDspHz + d->clock_remainder;
  const uint64_t elapsed = whole + x / kMasterHz;
  // Carrying the remainder makes many short gaps add up to the same cycles as one long gap.
  d->clock_remainder = uint32_t(x % kMasterHz);
  d->last_clock = t;
  if (d->hle_active) {
    // The model has already got its results; only the delay is counted. With 100 busy cycles, 40
    // elapsed leave 60, and 60 or more after that raise rqm.
    if (d->hle.busy_cycles) {
      if (elapsed >= d->hle.busy_cycles) {
        d->hle.busy_cycles = 0;
        d->r.rqm = 1;
      } else {
        d->hle.busy_cycles -= uint32_t(elapsed);
      }
    }
    return;
  }
  d->cycles_owed += int64_t(elapsed);
  if (d->cycles_owed <= 0) return;
  d->busy = 1;
  if (!d->firmware_loaded) {
    if (d->missing_reported++ == 0)
      std::fprintf(stderr,
                   "[dsp1] firmware missing; DSP-1 will not execute. Set HALVEX_DSP1_ROM or place dsp1b.rom/dsp1.rom "
                   "nearby.\n");
    // The debt is dropped so that it does not pile up while there is no program to run.
    d->cycles_owed = 0;
  } else {
    while (d->cycles_owed > 0) {
      step(d);
      d->cycles_owed--;
    }
  }
  d->busy = 0;
}

void dsp1_host_log_append(Dsp1* d, uint64_t clock, uint8_t value, bool is_write) {
  // The count never wraps to 0 at 32, so it gives both the total and the slot; the 33rd entry
  // replaces the first.
  Dsp1HostLogEntry& e = d->host_log[d->host_log_count % 32];
  e.master_clock = clock;
  e.value = value;
  e.is_write = is_write;
  // The bits sit where the host sees them in the upper status byte: rqm 7, drs 4, drc 2. Writes
  // are logged before they change these flags, reads after.
  e.status = uint8_t((d->r.rqm << 7) | (d->r.drs << 4) | (d->r.drc << 2));
  e.phase = d->hle.phase;
  e.command = d->hle.command;
  e.input_byte = d->hle.input_byte;
  e.output_byte = d->hle.output_byte;
  d->host_log_count++;
}

uint8_t dsp1_read(Dsp1* d, int reg) {
  if (!d) return 0;
  d->host_reads++;
  // A status read changes nothing but the counter, so the host may poll it for rqm in bit 7.
  if (reg) return uint8_t(dsp1_status(d) >> 8);
  if (d->hle_active) return dsp1_hle_read(d, d->last_clock);
  Dsp1Regs& r = d->r;
  uint8_t v;
  if (r.drc) {
    v = uint8_t(r.dr);
    r.rqm = 0;
    trace_step(d);
  } else if (!r.drs) {
    // First half of a word: rqm stays up until the second read. With dr at 0x1234 the host gets
    // 0x34, then 0x12.
    v = uint8_t(r.dr);
    r.drs = 1;
  } else {
    v = uint8_t(r.dr >> 8);
    r.drs = 0;
    r.rqm = 0;
    trace_step(d);
  }
  dsp1_host_log_append(d, d->last_clock, v, false);
  return v;
}

void dsp1_write(Dsp1* d, int reg, uint8_t value) {
  if (!d) return;
  d->host_writes++;
  // Writes to the status register are counted but otherwise ignored.
  if (reg) return;
  if (d->hle_active) {
    dsp1_hle_write(d, value, d->last_clock);
    return;
  }
  Dsp1Regs& r = d->r;
  dsp1_host_log_append(d, d->last_clock, value, true);
  if (r.drc) {
    // Only a byte written in 8-bit mode while the program is asking counts as a command.
    if (r.rqm) {
      d->command_counts[value]++;
      if (timing_trace_on()) {
        d->trace_command = value;
        d->trace_stage = 0;
        d->trace_input_count = 0;
      }
    }
    r.dr = uint16_t((r.dr & 0xFF00) | value);
    r.rqm = 0;
    trace_step(d);
  } else if (!r.drs) {
    r.dr = uint16_t((r.dr & 0xFF00) | value);
    // The low half alone does not lower rqm, so the program cannot go on with half a word.
    r.drs = 1;
  } else {
    r.dr = uint16_t((r.dr & 0x00FF) | (value << 8));
    r.drs = 0;
    r.rqm = 0;
    // The limit is the size of trace_inputs; further words are transferred but not recorded.
    if (timing_trace_on() && d->trace_input_count < 7) d->trace_inputs[d->trace_input_count++] = r.dr;
    trace_step(d);
  }
}

namespace {

// The order of calls here and in block_layout is the saved format; reordering fields would make
// existing states load wrongly.
template <class C, class F>
constexpr void flags_layout(C& c, F& f) {
  c(f.ov0);
  c(f.ov1);
  c(f.z);
  c(f.c);
  c(f.s0);
  c(f.s1);
}

// The chip's saved block: data RAM, the processor registers (76 bytes),
// the two flag sets, the owed cycles and the clock's remainder, then the
// command model's state (104 bytes); the bytes between fields are unused.
template <class C, class D>
constexpr void block_layout(C& c, D& d) {
  c.each(d.data_ram);
  auto& r = d.r;
  c.each(r.stack);
  c(r.pc);
  c(r.rp);
  c(r.dp);
  c(r.sp);
  // Pads sp so that the 16-bit fields after it start at an even offset, 40 bytes into the
  // registers.
  c.gap(1);
  c(r.si);
  c(r.so);
  c(r.k);
  c(r.l);
  c(r.m);
  c(r.n);
  c(r.a);
  c(r.b);
  c(r.tr);
  c(r.trb);
  c(r.dr);
  c(r.p0);
  c(r.p1);
  c(r.ei);
  c(r.sic);
  c(r.soc);
  c(r.drc);
  c(r.dma);
  c(r.drs);
  c(r.usf0);
  c(r.usf1);
  c(r.rqm);
  c(r.siak);
  c(r.soak);
  c.gap(1);
  flags_layout(c, d.flag_a);
  flags_layout(c, d.flag_b);
  // Saved with the remainder so that a loaded chip resumes with the same debt. The ROM arrays and
  // hle_active are not in the block: a state continues on whatever firmware or model the running
  // chip has.
  c(d.cycles_owed);
  c(d.clock_remainder);
  auto& h = d.hle;
  c(h.sin_aas);
  c(h.cos_aas);
  c(h.sin_azs);
  c(h.cos_azs);
  c(h.nx);
  c(h.ny);
  c(h.nz);
  c(h.gx);
  c(h.gy);
  c(h.gz);
  c(h.c_les);
  c(h.e_les);
  c(h.g_les);
  c(h.vplane_c);
  c(h.vplane_e);
  c(h.voffset);
  c(h.sec_azs_c);
  c(h.sec_azs_e);
  c(h.params_valid);
  c.gap(1);
  c.each(h.inputs);
  c.each(h.outputs);
  c(h.phase);
  c(h.command);
  c(h.input_words);
  c(h.output_words);
  c(h.input_byte);
  c(h.output_byte);
  c(h.stream_stop);
  c(h.failed_command);
  c(h.busy_cycles);
  c.each(h.last_params);
  c.gap(2);
  c(h.last_access_clock);
  c(h.access_seen);
  c.gap(7);
}
constexpr size_t kBlockBytes = section_size([](auto& c) {
  Dsp1 d{};
  block_layout(c, d);
});
// The build stops if a field changes the block's size, 716 bytes in all. Swapping two fields of
// equal size would pass unnoticed.
static_assert(kBlockBytes == 512 + 76 + 12 + 8 + 4 + 104);

}  // namespace

void dsp1_saveload(Dsp1* d, SaveLoadInfo* info) {
  if (!d || !info) return;
  saveload_section<kBlockBytes>(info, *d, [](auto& c, Dsp1& v) { block_layout(c, v); });
  // A loaded state starts counting from the next sync's clock.
  if (!info->peek) return;
  // last_clock is not in the block, so the value held here belongs to the time before the load and
  // must not be used to measure a gap.
  d->clock_based = false;
}

int dsp1_firmware_loaded(const Dsp1* d) { return d ? d->firmware_loaded : 0; }
int dsp1_hle_active(const Dsp1* d) { return d ? d->hle_active : 0; }
int dsp1_hle_failed(const Dsp1* d) { return d && d->hle.phase == 3; }
int dsp1_hle_failed_command(const Dsp1* d) { return d ? d->hle.failed_command : 0; }
uint64_t dsp1_instructions_executed(const Dsp1* d) { return d ? d->instructions : 0; }
uint64_t dsp1_host_reads(const Dsp1* d) { return d ? d->host_reads : 0; }
uint64_t dsp1_host_writes(const Dsp1* d) { return d ? d->host_writes : 0; }
uint64_t dsp1_command_count(const Dsp1* d, uint8_t c) { return d ? d->command_counts[c] : 0; }

uint8_t dsp1_read_data_ram(const Dsp1* d, uint16_t a) {
  if (!d) return 0;
  // The byte address wraps every 512 bytes and even addresses are low halves: 0x203 selects the
  // high byte of word 1.
  const uint16_t w = d->data_ram[(a >> 1) & 0xFF];
  return (a & 1) ? uint8_t(w >> 8) : uint8_t(w);
}

void dsp1_write_data_ram(Dsp1* d, uint16_t a, uint8_t v) {
  if (!d) return;
  uint16_t& w = d->data_ram[(a >> 1) & 0xFF];
  // Only the addressed half changes; the other byte of the word is kept.
  w = (a & 1) ? uint16_t((w & 0x00FF) | (v << 8)) : uint16_t((w & 0xFF00) | v);
}

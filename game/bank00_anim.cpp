// ROM bank 00: background tile animation. The per-frame driver advances the
// shared tick, runs one of 18 animation routines from its routine table at
// $00:D6C2, then makes the per-phase 128-byte copy and, on request, the
// one-time copy from the cartridge RAM. Every copy is a channel-0 DMA into
// VMDATA, made with D = $420B (dp $F5 DMAP0/BBAD0, $F7 A1T0, $F9 A1B0,
// $FA DAS0, $00 MDMAEN), DB = $00 and X = $01.
#include "game/bank00_anim.h"

#include "runtime/recomp_kit.h"

using namespace kit;

namespace {
constexpr uint8_t kBank = 0x00;

constexpr uint16_t kFrame = 0x7974;   // game_frame_counter (cartridge RAM window)
constexpr uint16_t kIndex = 0x0148;   // tileset_anim_index
constexpr uint16_t kTimerA = 0x0B6D;  // anim_timer_a, the shared tick
constexpr uint16_t kPhaseA = 0x0B67;
constexpr uint16_t kPhaseB = 0x0B69;
constexpr uint16_t kTimerB = 0x0B6F;
constexpr uint16_t kPhaseC = 0x0B6B;
constexpr uint16_t kTimerC = 0x0B71;
constexpr uint16_t kExtra = 0x0CFB;   // anim_extra_upload

#define C(...) KIT_COST(0, 1, __VA_ARGS__)

// STA $F7 / LDX #$56 / STX $F9 / LDA #vram / STA $2116 / LDA #$0200 / STA $FA /
// LDX #$01 / STX $00 / RTS: 512 bytes from $56:A.
#define TAIL_INSNS                                                                                \
  {0x85, 0xF7}, {0xA2, 0x56}, {0x86, 0xF9}, {0xA9, 0x00, 0x2F}, {0x8D, 0x16, 0x21}, {0xA9, 0x00, 0x02}, \
      {0x85, 0xFA}, {0xA2, 0x01}, {0x86, 0x00}, {0x60}
// LDA table,Y / STA $F7 / LDA #vram / STA $2116 / LDA #$0100 / STA $4305 / STX $00.
#define ABS_COPY_INSNS                                                                            \
  {0xB9, 0x00, 0xD8}, {0x85, 0xF7}, {0xA9, 0x00, 0x10}, {0x8D, 0x16, 0x21}, {0xA9, 0x00, 0x01},     \
      {0x8D, 0x05, 0x43}, {0x86, 0x00}

const Bodies kB_driver = {{nullptr, animate_bg_tilesets_M0X1, nullptr, nullptr}};
const Bodies kB_r2 = {{nullptr, tile_animation_02_M0X1, nullptr, nullptr}};
const Bodies kB_r3 = {{nullptr, bank_00_D7B4_M0X1, nullptr, nullptr}};
const Bodies kB_r7 = {{nullptr, bank_00_D898_M0X1, nullptr, nullptr}};
const Bodies kB_r12 = {{nullptr, bank_00_DA65_M0X1, nullptr, nullptr}};

// The driver's routine table ($00:D6C2, 18 entries).
struct TableEntry {
  uint32_t target;
  Bodies bodies;
};
const TableEntry kRoutines[18] = {
    {0x00D6EA, {{nullptr, bank_00_D6EA_M0X1, nullptr, nullptr}}},
    {0x00D713, {{nullptr, bank_00_D713_M0X1, nullptr, nullptr}}},
    {0x00D765, {{nullptr, tile_animation_02_M0X1, nullptr, nullptr}}},
    {0x00D7B4, {{nullptr, bank_00_D7B4_M0X1, nullptr, nullptr}}},
    {0x00D6E6, {{nullptr, bank_00_D6E6_M0X1, nullptr, nullptr}}},
    {0x00D7F1, {{nullptr, bank_00_D7F1_M0X1, nullptr, nullptr}}},
    {0x00D81E, {{nullptr, bank_00_D81E_M0X1, nullptr, nullptr}}},
    {0x00D898, {{nullptr, bank_00_D898_M0X1, nullptr, nullptr}}},
    {0x00D92D, {{nullptr, bank_00_D92D_M0X1, nullptr, nullptr}}},
    {0x00D977, {{nullptr, bank_00_D977_M0X1, nullptr, nullptr}}},
    {0x00D99C, {{nullptr, bank_00_D99C_M0X1, nullptr, nullptr}}},
    {0x00D9F6, {{nullptr, bank_00_D9F6_M0X1, nullptr, nullptr}}},
    {0x00DA65, {{nullptr, bank_00_DA65_M0X1, nullptr, nullptr}}},
    {0x00DAE4, {{nullptr, bank_00_DAE4_M0X1, nullptr, nullptr}}},
    {0x00DB06, {{nullptr, bank_00_DB06_M0X1, nullptr, nullptr}}},
    {0x00DB1C, {{nullptr, bank_00_DB1C_M0X1, nullptr, nullptr}}},
    {0x00DB54, {{nullptr, bank_00_DB54_M0X1, nullptr, nullptr}}},
    {0x00DB86, {{nullptr, bank_00_DB86_M0X1, nullptr, nullptr}}},
};

// JSR (table,X) through a table the translation knows: an index within the
// table calls that entry (with PB = this bank), one beyond it drops the
// pushed return address again and goes on as if the call had returned.
// Every routine of the table returns with X = $01, the channel mask the
// driver's phase copy stores to MDMAEN; a skipped call leaves that too, so
// that the copy starts channel 0 and not the channels of the index's bits.
int jsr_table(CpuState* c, const Frame& f, uint32_t site, const TableEntry* table, unsigned count) {
  const uint16_t ret = uint16_t(site + 2);
  push8(c, uint8_t(ret >> 8));
  push8(c, uint8_t(ret));
  c->entry_kind = 2;
  const unsigned i = c->x;
  if (i >= 2 * count) {
    c->s = uint16_t(c->s + 2);
    c->x = 0x01;
    return 0;
  }
  const TableEntry& e = table[i / 2];
  const uint8_t saved_pb = c->pb;
  c->pb = f.bank;
  RecompBody b = pick(c, e.bodies);
  const int r = b ? b(c) : interp_tier_run_call_frame(c, e.target, site, 2, nullptr);
  c->pb = saved_pb;
  return r;
}

uint16_t rdw(CpuState* c, uint16_t addr) { return rd16(c, abs(c, addr)); }
void wrw(CpuState* c, uint16_t addr, uint16_t v) { wr16(c, abs(c, addr), v); }
// INC abs / DEC abs at 16 bits.
void incw(CpuState* c, uint16_t addr) { wrw(c, addr, inc16(c, rdw(c, addr))); }
void decw(CpuState* c, uint16_t addr) { wrw(c, addr, dec16(c, rdw(c, addr))); }
// TAY with 8-bit index registers.
void tay(CpuState* c) { ldy8(c, uint8_t(c->a)); }
// STX $00: start channel 0.
void start(CpuState* c, const Frame& f) { wr8(c, dp(c, f, 0x00), uint8_t(c->x)); }

// From $00:D808 (STA $F7) up to the RTS: 512 bytes from $56:A to `vram`.
void tail_copy(CpuState* c, const Frame& f, uint16_t vram) {
  wr16(c, dp(c, f, 0xF7), c->a);
  ldx8(c, 0x56);
  wr8(c, dp(c, f, 0xF9), uint8_t(c->x));
  lda16(c, vram);
  wrw(c, 0x2116, c->a);
  lda16(c, 0x0200);
  wr16(c, dp(c, f, 0xFA), c->a);
  ldx8(c, 0x01);
  start(c, f);
}
// JMP $D808 (or the fall into it): the shared tail as its own block.
int shared_tail(CpuState* c, const Frame& f) {
  block(c, f, C(TAIL_INSNS));
  tail_copy(c, f, 0x2F00);
  return rts(c, f, 0x00D81D);
}
// LDA $D7D5,Y at $00:D805 and the shared tail, one block.
int picture_d7d5(CpuState* c, const Frame& f) {
  block(c, f, C({0xB9, 0xD5, 0xD7}, TAIL_INSNS));
  lda16(c, rd16(c, absi(c, f, 0xD7D5, c->y)));
  tail_copy(c, f, 0x2F00);
  return rts(c, f, 0x00D81D);
}
// Two 256-byte copies whose counts go to DAS0 as absolute words.
void abs_copy(CpuState* c, const Frame& f, uint16_t table, uint16_t vram) {
  lda16(c, rd16(c, absi(c, f, table, c->y)));
  wr16(c, dp(c, f, 0xF7), c->a);
  lda16(c, vram);
  wrw(c, 0x2116, c->a);
  lda16(c, 0x0100);
  wrw(c, 0x4305, c->a);
  start(c, f);
}
int two_abs_copies(CpuState* c, const Frame& f, uint16_t t1, uint16_t v1, uint16_t t2, uint16_t v2,
                   uint32_t site) {
  abs_copy(c, f, t1, v1);
  abs_copy(c, f, t2, v2);
  return rts(c, f, site);
}

// Second half of routine 13 at $00:DAF2: anim_timer_b <- 0, step anim_phase_b,
// then the picture of $00:D7D5 by its low byte.
int step_phase_b(CpuState* c, const Frame& f) {
  block(c, f,
        C({0x9C, 0x6F, 0x0B}, {0xAD, 0x69, 0x0B}, {0x1A}, {0x1A}, {0x29, 0x0E, 0x00}, {0x8D, 0x69, 0x0B},
          {0xAC, 0x69, 0x0B}, {0x4C, 0x05, 0xD8}));
  wrw(c, kTimerB, 0);
  lda16(c, rdw(c, kPhaseB));
  lda16(c, inc16(c, c->a));
  lda16(c, inc16(c, c->a));
  c->a = and16(c, c->a, 0x000E);
  wrw(c, kPhaseB, c->a);
  ldy8(c, rd8(c, abs(c, kPhaseB)));
  return picture_d7d5(c, f);
}

}  // namespace

// ---- start-up and driver ----

// Runs the driver 32 times, advancing the frame counter before each run, so
// that every copy that depends on the counter's low five bits is made.
int init_tileset_animation_M1X1(CpuState* cpu) {
  KIT_ENTER("init_tileset_animation_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0x8B}, {0x0B}, {0x4B}, {0xAB}, {0xC2, 0x20}, {0xA9, 0x0B, 0x42}, {0x5B}, {0xA2, 0x01},
                  {0xA0, 0x80}, {0x8C, 0x15, 0x21}, {0xA9, 0x01, 0x18}, {0x85, 0xF5}, {0xA9, 0x20, 0x00},
                  {0x8D, 0x00, 0x00}));
  push8(cpu, cpu->db);
  push16(cpu, cpu->dp);
  push8(cpu, kBank);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  rep(cpu, 0x20);
  lda16(cpu, 0x420B);
  cpu->dp = cpu->a;
  nz16(cpu, cpu->dp);
  ldx8(cpu, 0x01);
  ldy8(cpu, 0x80);
  wr8(cpu, abs(cpu, 0x2115), uint8_t(cpu->y));
  lda16(cpu, 0x1801);
  wr16(cpu, dp(cpu, F, 0xF5), cpu->a);
  lda16(cpu, 0x0020);
  wrw(cpu, 0x0000, cpu->a);
  for (;;) {
    block(cpu, F, C({0xEE, 0x74, 0x79}, {0x20, 0x5D, 0xD6}));
    incw(cpu, kFrame);
    KIT_CALL(jsr(cpu, F, 0x00D590, 0x00D65D, kB_driver));
    block(cpu, F, C({0xCE, 0x00, 0x00}, {0xD0, 0xF5}));
    decw(cpu, 0x0000);
    if (cpu->z) break;
    taken(cpu, F);
  }
  block(cpu, F, KIT_COST(0, 1, {0xE2, 0x20}, {0x2B}, {0xAB}, {0x6B}));
  sep(cpu, 0x20);
  cpu->dp = pull16(cpu);
  nz16(cpu, cpu->dp);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  return rtl(cpu, F, 0x00D59C);
}

int animate_bg_tilesets_M0X1(CpuState* cpu) {
  KIT_ENTER("animate_bg_tilesets_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0xB0, 0x61}, {0xD0, 0x03}));
  lda16(cpu, rdw(cpu, 0x61B0));
  if (cpu->z) {
    block(cpu, F, C({0xEE, 0x6D, 0x0B}));
    incw(cpu, kTimerA);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, C({0xAD, 0x48, 0x01}, {0x0A}, {0xAA}, {0xFC, 0xC2, 0xD6}));
  lda16(cpu, rdw(cpu, kIndex));
  cpu->a = asl16(cpu, cpu->a);
  ldx8(cpu, uint8_t(cpu->a));
  KIT_CALL(jsr_table(cpu, F, 0x00D66A, kRoutines, 18));
  // Phase copy: 16 phases of two frames, the odd entry when $7E08 selects it.
  block(cpu, F,
        C({0xAD, 0x74, 0x79}, {0x29, 0x1E, 0x00}, {0x0A}, {0xA8}, {0xAD, 0x08, 0x7E}, {0x39, 0x1D, 0xD6},
          {0xF0, 0x02}));
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x001E);
  cpu->a = asl16(cpu, cpu->a);
  tay(cpu);
  lda16(cpu, rdw(cpu, 0x7E08));
  cpu->a = and16(cpu, cpu->a, rd16(cpu, absi(cpu, F, 0xD61D, cpu->y)));
  if (!cpu->z) {
    block(cpu, F, C({0xC8}, {0xC8}));
    cpu->y = inc8(cpu, uint8_t(cpu->y));
    cpu->y = inc8(cpu, uint8_t(cpu->y));
  } else {
    taken(cpu, F);
  }
  block(cpu, F,
        C({0xB9, 0x9D, 0xD5}, {0x8D, 0x16, 0x21}, {0xB9, 0xDD, 0xD5}, {0x85, 0xF7}, {0xA0, 0x52}, {0x84, 0xF9},
          {0xA0, 0x80}, {0x84, 0xFA}, {0x86, 0x00}, {0xAD, 0xFB, 0x0C}, {0xF0, 0x28}));
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xD59D, cpu->y)));
  wrw(cpu, 0x2116, cpu->a);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xD5DD, cpu->y)));
  wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
  ldy8(cpu, 0x52);
  wr8(cpu, dp(cpu, F, 0xF9), uint8_t(cpu->y));
  ldy8(cpu, 0x80);
  wr8(cpu, dp(cpu, F, 0xFA), uint8_t(cpu->y));
  start(cpu, F);
  lda16(cpu, rdw(cpu, kExtra));
  if (!cpu->z) {
    // One-time copy: 2 x 256 bytes from the cartridge RAM; the count is
    // stored again from A before the second VRAM address, bank $70 stays.
    block(cpu, F,
          C({0xA9, 0x80, 0x12}, {0x8D, 0x16, 0x21}, {0xA9, 0xC0, 0x60}, {0x85, 0xF7}, {0xA0, 0x70}, {0x84, 0xF9},
            {0xA9, 0x00, 0x01}, {0x85, 0xFA}, {0x86, 0x00}, {0x85, 0xFA}, {0xA9, 0x80, 0x13},
            {0x8D, 0x16, 0x21}, {0xA9, 0xC0, 0x62}, {0x85, 0xF7}, {0x86, 0x00}, {0x9C, 0xFB, 0x0C}));
    lda16(cpu, 0x1280);
    wrw(cpu, 0x2116, cpu->a);
    lda16(cpu, 0x60C0);
    wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
    ldy8(cpu, 0x70);
    wr8(cpu, dp(cpu, F, 0xF9), uint8_t(cpu->y));
    lda16(cpu, 0x0100);
    wr16(cpu, dp(cpu, F, 0xFA), cpu->a);
    start(cpu, F);
    wr16(cpu, dp(cpu, F, 0xFA), cpu->a);
    lda16(cpu, 0x1380);
    wrw(cpu, 0x2116, cpu->a);
    lda16(cpu, 0x62C0);
    wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
    start(cpu, F);
    wrw(cpu, kExtra, 0);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, C({0x60}));
  return rts(cpu, F, 0x00D6C1);
}

// ---- animation routines ----

// Routine 4: pulls the driver's return address and returns to the driver's
// caller, so the driver's phase copy and one-time copy do not run.
int bank_00_D6E6_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D6E6_M0X1", kBank);
  charge(cpu, F, C({0x68}, {0xA2, 0x01}, {0x60}));
  lda16(cpu, pull16(cpu));
  ldx8(cpu, 0x01);
  return rts(cpu, F, 0x00D6E9);
}

// Routine 0: 256 bytes from $52:B400 into one of eight 128-word slots.
int bank_00_D6EA_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D6EA_M0X1", kBank);
  charge(cpu, F,
         C({0xAD, 0x74, 0x79}, {0x29, 0x07, 0x00}, {0xEB}, {0x4A}, {0x09, 0x00, 0x10}, {0x8D, 0x16, 0x21},
           {0xA9, 0x00, 0xB4}, {0x85, 0xF7}, {0xA2, 0x52}, {0x86, 0xF9}, {0xA2, 0x01}, {0xA9, 0x00, 0x01},
           {0x85, 0xFA}, {0x86, 0x00}, {0x60}));
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x0007);
  xba(cpu);
  cpu->a = lsr16(cpu, cpu->a);
  cpu->a = ora16(cpu, cpu->a, 0x1000);
  wrw(cpu, 0x2116, cpu->a);
  lda16(cpu, 0xB400);
  wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
  ldx8(cpu, 0x52);
  wr8(cpu, dp(cpu, F, 0xF9), uint8_t(cpu->x));
  ldx8(cpu, 0x01);
  lda16(cpu, 0x0100);
  wr16(cpu, dp(cpu, F, 0xFA), cpu->a);
  start(cpu, F);
  return rts(cpu, F, 0x00D70A);
}

// Routine 1: 512 bytes from $56, the picture changing every 8 frames.
int bank_00_D713_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D713_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x74, 0x79}, {0x4A}, {0x4A}, {0x29, 0x06, 0x00}, {0xA8}, {0xB9, 0x0B, 0xD7}, TAIL_INSNS));
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = lsr16(cpu, cpu->a);
  cpu->a = lsr16(cpu, cpu->a);
  cpu->a = and16(cpu, cpu->a, 0x0006);
  tay(cpu);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xD70B, cpu->y)));
  tail_copy(cpu, F, 0x2F00);
  return rts(cpu, F, 0x00D734);
}

// Routine 2: 256 bytes and the next 256 of a $52 source to two VRAM
// addresses. One word store sets A1B0 = $52 and clears DAS0's low byte;
// X = 1 is both the channel mask (the driver calls it with X = 4) and the
// high byte that makes each count 256.
int tile_animation_02_M0X1(CpuState* cpu) {
  KIT_ENTER("tile_animation_02_M0X1", kBank);
  charge(cpu, F,
         C({0xA9, 0x52, 0x00}, {0x85, 0xF9}, {0xA2, 0x01}, {0xAD, 0x74, 0x79}, {0x29, 0x1E, 0x00}, {0xA8},
           {0xB9, 0x45, 0xD7}, {0x85, 0xF7}, {0xAD, 0x74, 0x79}, {0x29, 0x06, 0x00}, {0xA8}, {0xB9, 0x35, 0xD7},
           {0x8D, 0x16, 0x21}, {0x86, 0xFB}, {0x86, 0x00}, {0xB9, 0x3D, 0xD7}, {0x8D, 0x16, 0x21}, {0x86, 0xFB},
           {0x86, 0x00}, {0x60}));
  lda16(cpu, 0x0052);
  wr16(cpu, dp(cpu, F, 0xF9), cpu->a);
  ldx8(cpu, 0x01);
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x001E);
  tay(cpu);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xD745, cpu->y)));
  wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x0006);
  tay(cpu);
  for (uint16_t table : {uint16_t(0xD735), uint16_t(0xD73D)}) {
    lda16(cpu, rd16(cpu, absi(cpu, F, table, cpu->y)));
    wrw(cpu, 0x2116, cpu->a);
    wr8(cpu, dp(cpu, F, 0xFB), uint8_t(cpu->x));
    start(cpu, F);
  }
  return rts(cpu, F, 0x00D793);
}

// Routine 3: 512 bytes from $56, a new picture every frame.
int bank_00_D7B4_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D7B4_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x74, 0x79}, {0x29, 0x0F, 0x00}, {0x0A}, {0xA8}, {0xB9, 0x94, 0xD7}, TAIL_INSNS));
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x000F);
  cpu->a = asl16(cpu, cpu->a);
  tay(cpu);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xD794, cpu->y)));
  tail_copy(cpu, F, 0x2F00);
  return rts(cpu, F, 0x00D7D4);
}

// Routine 5: fourteen pictures of four frames; its end is the shared tail.
int bank_00_D7F1_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D7F1_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x67, 0x0B}, {0x1A}, {0xC9, 0x38, 0x00}, {0x90, 0x03}));
  lda16(cpu, rdw(cpu, kPhaseA));
  lda16(cpu, inc16(cpu, cpu->a));
  cmp16(cpu, cpu->a, 0x0038);
  if (cpu->c) {
    block(cpu, F, C({0xA9, 0x00, 0x00}));
    lda16(cpu, 0x0000);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, C({0x8D, 0x67, 0x0B}, {0x4A}, {0x29, 0xFE, 0x00}, {0xA8}, {0xB9, 0xD5, 0xD7}, TAIL_INSNS));
  wrw(cpu, kPhaseA, cpu->a);
  cpu->a = lsr16(cpu, cpu->a);
  cpu->a = and16(cpu, cpu->a, 0x00FE);
  tay(cpu);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xD7D5, cpu->y)));
  tail_copy(cpu, F, 0x2F00);
  return rts(cpu, F, 0x00D81D);
}

// Routine 6: steps every 6 ticks; the picture goes to VRAM $7F00 while the
// word $0146 is $000A, else through the picture load of routine 5.
int bank_00_D81E_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D81E_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x6D, 0x0B}, {0xC9, 0x06, 0x00}, {0x90, 0x0E}));
  lda16(cpu, rdw(cpu, kTimerA));
  cmp16(cpu, cpu->a, 0x0006);
  if (cpu->c) {
    block(cpu, F,
          C({0x9C, 0x6D, 0x0B}, {0xAD, 0x67, 0x0B}, {0x1A}, {0x1A}, {0x29, 0x0E, 0x00}, {0x8D, 0x67, 0x0B}));
    wrw(cpu, kTimerA, 0);
    lda16(cpu, rdw(cpu, kPhaseA));
    lda16(cpu, inc16(cpu, cpu->a));
    lda16(cpu, inc16(cpu, cpu->a));
    cpu->a = and16(cpu, cpu->a, 0x000E);
    wrw(cpu, kPhaseA, cpu->a);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, C({0xAC, 0x67, 0x0B}, {0xAD, 0x46, 0x01}, {0xC9, 0x0A, 0x00}, {0xD0, 0xC6}));
  ldy8(cpu, rd8(cpu, abs(cpu, kPhaseA)));
  lda16(cpu, rdw(cpu, 0x0146));
  cmp16(cpu, cpu->a, 0x000A);
  if (!cpu->z) {
    taken(cpu, F);
    return picture_d7d5(cpu, F);
  }
  block(cpu, F, C({0xB9, 0xD5, 0xD7}, TAIL_INSNS));
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xD7D5, cpu->y)));
  tail_copy(cpu, F, 0x7F00);
  return rts(cpu, F, 0x00D857);
}

// Routine 7: steps every 11 ticks; bank $56 and entries 4-7 while $0136 is
// $000A; odd frames fill $1000/$1100, even frames $1080/$1180.
int bank_00_D898_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D898_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x6D, 0x0B}, {0xC9, 0x0B, 0x00}, {0x90, 0x0D}));
  lda16(cpu, rdw(cpu, kTimerA));
  cmp16(cpu, cpu->a, 0x000B);
  if (cpu->c) {
    block(cpu, F, C({0x9C, 0x6D, 0x0B}, {0xAD, 0x67, 0x0B}, {0x1A}, {0x29, 0x03, 0x00}, {0x8D, 0x67, 0x0B}));
    wrw(cpu, kTimerA, 0);
    lda16(cpu, rdw(cpu, kPhaseA));
    lda16(cpu, inc16(cpu, cpu->a));
    cpu->a = and16(cpu, cpu->a, 0x0003);
    wrw(cpu, kPhaseA, cpu->a);
  } else {
    taken(cpu, F);
  }
  block(cpu, F,
        C({0xAD, 0x67, 0x0B}, {0x0A}, {0xA8}, {0xA2, 0x52}, {0xAD, 0x36, 0x01}, {0xC9, 0x0A, 0x00}, {0xD0, 0x07}));
  lda16(cpu, rdw(cpu, kPhaseA));
  cpu->a = asl16(cpu, cpu->a);
  tay(cpu);
  ldx8(cpu, 0x52);
  lda16(cpu, rdw(cpu, 0x0136));
  cmp16(cpu, cpu->a, 0x000A);
  if (cpu->z) {
    block(cpu, F, C({0x98}, {0x09, 0x08, 0x00}, {0xA8}, {0xA2, 0x56}));
    lda16(cpu, cpu->y);
    cpu->a = ora16(cpu, cpu->a, 0x0008);
    tay(cpu);
    ldx8(cpu, 0x56);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, C({0x86, 0xF9}, {0xA2, 0x01}, {0xAD, 0x74, 0x79}, {0x29, 0x01, 0x00}, {0xF0, 0x27}));
  wr8(cpu, dp(cpu, F, 0xF9), uint8_t(cpu->x));
  ldx8(cpu, 0x01);
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x0001);
  if (!cpu->z) {
    block(cpu, F, C(ABS_COPY_INSNS, ABS_COPY_INSNS, {0x60}));
    return two_abs_copies(cpu, F, 0xD858, 0x1000, 0xD868, 0x1100, 0x00D8F5);
  }
  taken(cpu, F);
  block(cpu, F, C(ABS_COPY_INSNS, ABS_COPY_INSNS, {0x60}));
  return two_abs_copies(cpu, F, 0xD878, 0x1080, 0xD888, 0x1180, 0x00D91C);
}

// Routine 8: a second tick per frame, stepping at 16.
int bank_00_D92D_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D92D_M0X1", kBank);
  charge(cpu, F, C({0xEE, 0x6D, 0x0B}, {0xAD, 0x6D, 0x0B}, {0xC9, 0x10, 0x00}, {0x90, 0x0D}));
  incw(cpu, kTimerA);
  lda16(cpu, rdw(cpu, kTimerA));
  cmp16(cpu, cpu->a, 0x0010);
  if (cpu->c) {
    block(cpu, F, C({0x9C, 0x6D, 0x0B}, {0xAD, 0x67, 0x0B}, {0x1A}, {0x29, 0x03, 0x00}, {0x8D, 0x67, 0x0B}));
    wrw(cpu, kTimerA, 0);
    lda16(cpu, rdw(cpu, kPhaseA));
    lda16(cpu, inc16(cpu, cpu->a));
    cpu->a = and16(cpu, cpu->a, 0x0003);
    wrw(cpu, kPhaseA, cpu->a);
  } else {
    taken(cpu, F);
  }
  block(cpu, F,
        C({0xAD, 0x67, 0x0B}, {0x0A}, {0xA8}, {0xA2, 0x52}, {0x86, 0xF9}, {0xA2, 0x01}, ABS_COPY_INSNS,
          ABS_COPY_INSNS, {0x60}));
  lda16(cpu, rdw(cpu, kPhaseA));
  cpu->a = asl16(cpu, cpu->a);
  tay(cpu);
  ldx8(cpu, 0x52);
  wr8(cpu, dp(cpu, F, 0xF9), uint8_t(cpu->x));
  ldx8(cpu, 0x01);
  return two_abs_copies(cpu, F, 0xD91D, 0x1000, 0xD925, 0x1100, 0x00D976);
}

namespace {
// Routines 9 and 10: tick test, a $0200 phase step under `mask`, then the
// picture at `base` + phase through the shared tail.
int stepped_picture(CpuState* cpu, Frame& F, uint16_t limit, uint16_t mask, uint16_t base) {
  cmp16(cpu, cpu->a, limit);
  if (cpu->c) {
    block(cpu, F,
          C({0x9C, 0x6D, 0x0B}, {0xAD, 0x67, 0x0B}, {0x18}, {0x69, 0x00, 0x02}, {0x29, 0x00, 0x06},
            {0x8D, 0x67, 0x0B}));
    wrw(cpu, kTimerA, 0);
    lda16(cpu, rdw(cpu, kPhaseA));
    clc(cpu);
    cpu->a = adc16(cpu, cpu->a, 0x0200);
    cpu->a = and16(cpu, cpu->a, mask);
    wrw(cpu, kPhaseA, cpu->a);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, C({0xAD, 0x67, 0x0B}, {0x18}, {0x69, 0x00, 0x80}, {0x4C, 0x08, 0xD8}));
  lda16(cpu, rdw(cpu, kPhaseA));
  clc(cpu);
  cpu->a = adc16(cpu, cpu->a, base);
  return shared_tail(cpu, F);
}
}  // namespace

// Routine 9: a second tick per frame; four pictures from $56:8000.
int bank_00_D977_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D977_M0X1", kBank);
  charge(cpu, F, C({0xEE, 0x6D, 0x0B}, {0xAD, 0x6D, 0x0B}, {0xC9, 0x08, 0x00}, {0x90, 0x10}));
  incw(cpu, kTimerA);
  lda16(cpu, rdw(cpu, kTimerA));
  return stepped_picture(cpu, F, 0x0008, 0x0600, 0x8000);
}

// Routine 10: eight pictures from $56:B000, one every 8 ticks.
int bank_00_D99C_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D99C_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x6D, 0x0B}, {0xC9, 0x08, 0x00}, {0x90, 0x10}));
  lda16(cpu, rdw(cpu, kTimerA));
  return stepped_picture(cpu, F, 0x0008, 0x0E00, 0xB000);
}

// Routine 11: routine 2 on even frames; on odd frames a picture held for
// the ticks of its duration entry.
int bank_00_D9F6_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_D9F6_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x74, 0x79}, {0x29, 0x01, 0x00}, {0xD0, 0x04}));
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x0001);
  if (cpu->z) {
    block(cpu, F, C({0x20, 0x65, 0xD7}));
    KIT_CALL(jsr(cpu, F, 0x00D9FE, 0x00D765, kB_r2));
    block(cpu, F, C({0x60}));
    return rts(cpu, F, 0x00DA01);
  }
  taken(cpu, F);
  block(cpu, F,
        C({0xAD, 0x67, 0x0B}, {0x29, 0x0F, 0x00}, {0x0A}, {0xA8}, {0xAD, 0x6D, 0x0B}, {0xD9, 0xDA, 0xD9},
          {0x90, 0x11}));
  lda16(cpu, rdw(cpu, kPhaseA));
  cpu->a = and16(cpu, cpu->a, 0x000F);
  cpu->a = asl16(cpu, cpu->a);
  tay(cpu);
  lda16(cpu, rdw(cpu, kTimerA));
  cmp16(cpu, cpu->a, rd16(cpu, absi(cpu, F, 0xD9DA, cpu->y)));
  if (cpu->c) {
    block(cpu, F, C({0x9C, 0x6D, 0x0B}, {0xEE, 0x67, 0x0B}, {0xAD, 0x67, 0x0B}, {0xC9, 0x0E, 0x00}, {0xD0, 0x03}));
    wrw(cpu, kTimerA, 0);
    incw(cpu, kPhaseA);
    lda16(cpu, rdw(cpu, kPhaseA));
    cmp16(cpu, cpu->a, 0x000E);
    if (cpu->z) {
      block(cpu, F, C({0x9C, 0x67, 0x0B}));
      wrw(cpu, kPhaseA, 0);
    } else {
      taken(cpu, F);
    }
  } else {
    taken(cpu, F);
  }
  block(cpu, F, C({0xB9, 0xBE, 0xD9}, {0x4C, 0x08, 0xD8}));
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xD9BE, cpu->y)));
  return shared_tail(cpu, F);
}

// Routine 12: pictures held for the ticks of their duration entries; frame
// bit 1 chooses between the first and the second halves.
int bank_00_DA65_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_DA65_M0X1", kBank);
  charge(cpu, F, C({0xAC, 0x67, 0x0B}, {0xAD, 0x6D, 0x0B}, {0xD9, 0x59, 0xDA}, {0x90, 0x13}));
  ldy8(cpu, rd8(cpu, abs(cpu, kPhaseA)));
  lda16(cpu, rdw(cpu, kTimerA));
  cmp16(cpu, cpu->a, rd16(cpu, absi(cpu, F, 0xDA59, cpu->y)));
  if (cpu->c) {
    block(cpu, F, C({0x9C, 0x6D, 0x0B}, {0xAD, 0x67, 0x0B}, {0x1A}, {0x1A}, {0xC9, 0x0C, 0x00}, {0xD0, 0x03}));
    wrw(cpu, kTimerA, 0);
    lda16(cpu, rdw(cpu, kPhaseA));
    lda16(cpu, inc16(cpu, cpu->a));
    lda16(cpu, inc16(cpu, cpu->a));
    cmp16(cpu, cpu->a, 0x000C);
    if (cpu->z) {
      block(cpu, F, C({0xA9, 0x00, 0x00}));
      lda16(cpu, 0x0000);
    } else {
      taken(cpu, F);
    }
    block(cpu, F, C({0x8D, 0x67, 0x0B}));
    wrw(cpu, kPhaseA, cpu->a);
  } else {
    taken(cpu, F);
  }
  block(cpu, F,
        C({0xAD, 0x67, 0x0B}, {0x0A}, {0xA8}, {0xA2, 0x52}, {0x86, 0xF9}, {0xA2, 0x01}, {0xAD, 0x74, 0x79},
          {0x29, 0x02, 0x00}, {0xD0, 0x27}));
  lda16(cpu, rdw(cpu, kPhaseA));
  cpu->a = asl16(cpu, cpu->a);
  tay(cpu);
  ldx8(cpu, 0x52);
  wr8(cpu, dp(cpu, F, 0xF9), uint8_t(cpu->x));
  ldx8(cpu, 0x01);
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x0002);
  if (cpu->z) {
    block(cpu, F, C(ABS_COPY_INSNS, ABS_COPY_INSNS, {0x60}));
    return two_abs_copies(cpu, F, 0xDA29, 0x1000, 0xDA2B, 0x1100, 0x00DABC);
  }
  taken(cpu, F);
  block(cpu, F, C(ABS_COPY_INSNS, ABS_COPY_INSNS, {0x60}));
  return two_abs_copies(cpu, F, 0xDA41, 0x1080, 0xDA43, 0x1180, 0x00DAE3);
}

// Routine 13: its own timer; below 6 it continues as routine 7, else it
// steps anim_phase_b and shows that picture.
int bank_00_DAE4_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_DAE4_M0X1", kBank);
  charge(cpu, F, C({0xEE, 0x6F, 0x0B}, {0xAD, 0x6F, 0x0B}, {0xC9, 0x06, 0x00}, {0xB0, 0x03}));
  incw(cpu, kTimerB);
  lda16(cpu, rdw(cpu, kTimerB));
  cmp16(cpu, cpu->a, 0x0006);
  if (!cpu->c) {
    block(cpu, F, C({0x4C, 0x98, 0xD8}));
    return tail(cpu, F, 0x00DAEF, 0x00D898, kB_r7);
  }
  taken(cpu, F);
  return step_phase_b(cpu, F);
}

// Routine 14: routine 12 on odd frames, routine 13's phase-b step on even ones.
int bank_00_DB06_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_DB06_M0X1", kBank);
  charge(cpu, F, C({0xEE, 0x6F, 0x0B}, {0xAD, 0x74, 0x79}, {0x29, 0x01, 0x00}, {0xF0, 0xE1}));
  incw(cpu, kTimerB);
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x0001);
  if (!cpu->z) {
    block(cpu, F, C({0x4C, 0x65, 0xDA}));
    return tail(cpu, F, 0x00DB11, 0x00DA65, kB_r12);
  }
  taken(cpu, F);
  return step_phase_b(cpu, F);
}

// Routine 15: a six-call counter; one copy when it wraps to 0.
int bank_00_DB1C_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_DB1C_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x71, 0x0B}, {0x1A}, {0xC9, 0x06, 0x00}, {0xD0, 0x06}));
  lda16(cpu, rdw(cpu, kTimerC));
  lda16(cpu, inc16(cpu, cpu->a));
  cmp16(cpu, cpu->a, 0x0006);
  if (cpu->z) {
    block(cpu, F, C({0xEE, 0x6B, 0x0B}, {0xA9, 0x00, 0x00}));
    incw(cpu, kPhaseC);
    lda16(cpu, 0x0000);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, C({0x8D, 0x71, 0x0B}, {0xA2, 0x01}, {0xAC, 0x6B, 0x0B}, {0xC9, 0x00, 0x00}, {0xF0, 0x01}));
  wrw(cpu, kTimerC, cpu->a);
  ldx8(cpu, 0x01);
  ldy8(cpu, rd8(cpu, abs(cpu, kPhaseC)));
  cmp16(cpu, cpu->a, 0x0000);
  if (!cpu->z) {
    block(cpu, F, C({0x60}));
    return rts(cpu, F, 0x00DB38);
  }
  taken(cpu, F);
  block(cpu, F, C({0x98}, {0x29, 0x06, 0x00}, {0xA8}, {0xB9, 0x14, 0xDB}, {0x4C, 0x08, 0xD8}));
  lda16(cpu, cpu->y);
  cpu->a = and16(cpu, cpu->a, 0x0006);
  tay(cpu);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xDB14, cpu->y)));
  return shared_tail(cpu, F);
}

// Routine 16: two 128-byte copies from $56 chosen by the tick (not reset);
// the second count is stored again from A. The driver calls it with X = 32,
// so it sets the channel mask itself.
int bank_00_DB54_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_DB54_M0X1", kBank);
  charge(cpu, F,
         C({0xA2, 0x56}, {0x86, 0xF9}, {0xA2, 0x01}, {0xAD, 0x6D, 0x0B}, {0x4A}, {0x29, 0x06, 0x00}, {0xA8},
           {0xB9, 0x44, 0xDB}, {0x85, 0xF7}, {0xA9, 0x00, 0x2F}, {0x8D, 0x16, 0x21}, {0xA9, 0x80, 0x00},
           {0x8D, 0x05, 0x43}, {0x86, 0x00}, {0x8D, 0x05, 0x43}, {0xB9, 0x4C, 0xDB}, {0x85, 0xF7},
           {0xA9, 0x80, 0x2F}, {0x8D, 0x16, 0x21}, {0x86, 0x00}, {0x60}));
  ldx8(cpu, 0x56);
  wr8(cpu, dp(cpu, F, 0xF9), uint8_t(cpu->x));
  ldx8(cpu, 0x01);
  lda16(cpu, rdw(cpu, kTimerA));
  cpu->a = lsr16(cpu, cpu->a);
  cpu->a = and16(cpu, cpu->a, 0x0006);
  tay(cpu);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xDB44, cpu->y)));
  wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
  lda16(cpu, 0x2F00);
  wrw(cpu, 0x2116, cpu->a);
  lda16(cpu, 0x0080);
  wrw(cpu, 0x4305, cpu->a);
  start(cpu, F);
  wrw(cpu, 0x4305, cpu->a);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xDB4C, cpu->y)));
  wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
  lda16(cpu, 0x2F80);
  wrw(cpu, 0x2116, cpu->a);
  start(cpu, F);
  return rts(cpu, F, 0x00DB85);
}

// Routine 17: routine 3 on every fourth frame, routine 12 on the others.
int bank_00_DB86_M0X1(CpuState* cpu) {
  KIT_ENTER("bank_00_DB86_M0X1", kBank);
  charge(cpu, F, C({0xAD, 0x74, 0x79}, {0x29, 0x03, 0x00}, {0xD0, 0x03}));
  lda16(cpu, rdw(cpu, kFrame));
  cpu->a = and16(cpu, cpu->a, 0x0003);
  if (cpu->z) {
    block(cpu, F, C({0x4C, 0xB4, 0xD7}));
    return tail(cpu, F, 0x00DB8E, 0x00D7B4, kB_r3);
  }
  taken(cpu, F);
  block(cpu, F, C({0x4C, 0x65, 0xDA}));
  return tail(cpu, F, 0x00DB91, 0x00DA65, kB_r12);
}

// ---- entry stubs ----

#define ANIM_STUB(label, pc, m0x1)                              \
  int label(CpuState* cpu) {                                    \
    static const Bodies kBodies = {{nullptr, m0x1, nullptr, nullptr}}; \
    return stub(cpu, #label, pc, kBodies);                      \
  }

int init_tileset_animation(CpuState* cpu) {
  static const Bodies kBodies = {{nullptr, nullptr, nullptr, init_tileset_animation_M1X1}};
  return stub(cpu, "init_tileset_animation", 0x00D571, kBodies);
}
ANIM_STUB(animate_bg_tilesets, 0x00D65D, animate_bg_tilesets_M0X1)
ANIM_STUB(bank_00_D6E6, 0x00D6E6, bank_00_D6E6_M0X1)
ANIM_STUB(bank_00_D6EA, 0x00D6EA, bank_00_D6EA_M0X1)
ANIM_STUB(bank_00_D713, 0x00D713, bank_00_D713_M0X1)
ANIM_STUB(tile_animation_02, 0x00D765, tile_animation_02_M0X1)
ANIM_STUB(bank_00_D7B4, 0x00D7B4, bank_00_D7B4_M0X1)
ANIM_STUB(bank_00_D7F1, 0x00D7F1, bank_00_D7F1_M0X1)
ANIM_STUB(bank_00_D81E, 0x00D81E, bank_00_D81E_M0X1)
ANIM_STUB(bank_00_D898, 0x00D898, bank_00_D898_M0X1)
ANIM_STUB(bank_00_D92D, 0x00D92D, bank_00_D92D_M0X1)
ANIM_STUB(bank_00_D977, 0x00D977, bank_00_D977_M0X1)
ANIM_STUB(bank_00_D99C, 0x00D99C, bank_00_D99C_M0X1)
ANIM_STUB(bank_00_D9F6, 0x00D9F6, bank_00_D9F6_M0X1)
ANIM_STUB(bank_00_DA65, 0x00DA65, bank_00_DA65_M0X1)
ANIM_STUB(bank_00_DAE4, 0x00DAE4, bank_00_DAE4_M0X1)
ANIM_STUB(bank_00_DB06, 0x00DB06, bank_00_DB06_M0X1)
ANIM_STUB(bank_00_DB1C, 0x00DB1C, bank_00_DB1C_M0X1)
ANIM_STUB(bank_00_DB54, 0x00DB54, bank_00_DB54_M0X1)
ANIM_STUB(bank_00_DB86, 0x00DB86, bank_00_DB86_M0X1)

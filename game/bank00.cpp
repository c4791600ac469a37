// ROM bank 00: game-mode dispatch, NMI switches, RAM clearing and DMA fills,
// screen fades, random numbers, the sound-effect queue, the division table
// copy, the IRQ re-arm and the joypad words.
#include "game/bank00.h"

#include "runtime/recomp_kit.h"

using namespace kit;

namespace {
// Runs routines of a 65816 program's bank $00 as host code: the bodies repeat the instructions in
// order on the registers, flags, stack and memory behind CpuState and charge the listed
// instruction bytes block by block. A suffix such as M0X1 gives the accumulator and index widths a
// body expects on entry (1 = 8 bits), and the stubs at the end tie labels and addresses to bodies
// by width. State is shared through emulated memory: producers leave lists, counts, request bytes
// and selectors there, and consumers send them to the PPU, DMA or sound ports and reset them.
// Register writes have side effects, so their order matters, and pushes of DB, D and the widths
// have to be undone on the way out. The large memory clears have to run before anything that is to
// survive them, such as the table copied to $70:2200.
constexpr uint8_t kBank = 0x00;

// A Bodies row has four slots in the order M0X0, M0X1, M1X0, M1X1, the same order the stubs use.
// The filled slot must match the widths in force at the call, which is why the DMA fill sits in
// the second slot: it is called with a 16-bit A and 8-bit index registers.
const Bodies kB_disable_nmi = {{nullptr, nullptr, nullptr, disable_nmi_M1X1}};
const Bodies kB_dma_init = {{nullptr, dma_init_gen_purpose_M0X1, nullptr, nullptr}};
const Bodies kB_process_vram = {{nullptr, nullptr, nullptr, process_vram_dma_queue_M1X1}};
const Bodies kB_process_tilemap = {{nullptr, nullptr, process_tilemap_dma_queue_M1X0, nullptr}};
const Bodies kB_prepare_tilemap = {{nullptr, nullptr, nullptr, prepare_tilemap_dma_queue_M1X1}};
const Bodies kB_strip_upload = {{nullptr, CODE_00DBA9_M0X1, nullptr, nullptr}};
const Bodies kB_none = {{nullptr, nullptr, nullptr, nullptr}};
const Bodies kB_gm_fade = {{nullptr, nullptr, nullptr, gm_fade_screen_in_out_M1X1}};
}  // namespace

// ---- game-mode dispatch, inline jump tables, NMI switches ----

int run_current_gamemode_M1X1(CpuState* cpu) {
  // Jumps by returning: it pushes a 24-bit address from the table at $00:816A and lets RTL pull
  // it. RTL adds 1 to the address it pulls, so an entry leads to the byte after the one it names.
  // The table starts directly behind this RTL at $8169.
  KIT_ENTER("run_current_gamemode_M1X1", kBank);
  // KIT_COST takes the A and index widths at the start of the block, then the bytes of each
  // instruction; a REP or SEP inside the list changes the width of the immediates after it. The
  // list has to stay in step with the operations below it. Branch offsets are written as 0.
  charge(cpu, F,
         KIT_COST(1, 1, {0xAD, 0x18, 0x01}, {0x0A}, {0x6D, 0x18, 0x01}, {0xAA}, {0x8B},
                  {0xBD, 0x6C, 0x81}, {0x48}, {0x48}, {0xAB}, {0xBF, 0x6B, 0x81, 0x00}, {0x48},
                  {0xBF, 0x6A, 0x81, 0x00}, {0x48}, {0x6B}));
  lda8(cpu, rd8(cpu, abs(cpu, 0x0118)));
  set_a8(cpu, asl8(cpu, uint8_t(cpu->a)));
  // A becomes 3 * mode, the byte offset of a 3-byte entry. Mode 4 gives 8 + 4 = 12, so the entry
  // is read from $8176 to $8178. The ADC has no CLC before it and relies on the shift leaving
  // carry 0, which holds for modes below $80; the offset fits 8 bits up to mode $55.
  set_a8(cpu, adc8(cpu, uint8_t(cpu->a), rd8(cpu, abs(cpu, 0x0118))));
  ldx8(cpu, uint8_t(cpu->a));
  // The caller's DB stays on the stack below the pushed target address. The mode routine has to
  // pull it before its own RTL, as fade_tail does for the fades.
  push8(cpu, cpu->db);
  lda8(cpu, rd8(cpu, absi(cpu, F, 0x816C, cpu->x)));
  push8(cpu, uint8_t(cpu->a));
  // The bank byte is pushed twice: one copy is pulled straight into DB, so the mode routine starts
  // with DB equal to its own bank, and the other stays as the top byte of the address RTL pulls.
  push8(cpu, uint8_t(cpu->a));
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  lda8(cpu, rd8(cpu, lngx(cpu, 0x00, 0x816B)));
  push8(cpu, uint8_t(cpu->a));
  lda8(cpu, rd8(cpu, lngx(cpu, 0x00, 0x816A)));
  push8(cpu, uint8_t(cpu->a));
  return rtl(cpu, F, 0x008169);
}

int execute_ptr_M1X1(CpuState* cpu) {
  // Dispatches through a table of 16-bit addresses that lies inline after the caller's JSL, with
  // the index in A. The return address is pulled off the stack to find the table and is not put
  // back, so the chosen routine returns to the caller's caller. Y is kept in $03 meanwhile, and
  // $00-$02 are overwritten.
  KIT_ENTER("execute_ptr_M1X1", kBank);
  // The closing JML [$0000] is executed (and charged) by the interpreter.
  charge(cpu, F,
         KIT_COST(1, 1, {0x84, 0x03}, {0x7A}, {0x84, 0x00}, {0xC2, 0x30}, {0x29, 0xFF, 0x00},
                  {0x0A}, {0xA8}, {0x68}, {0x85, 0x01}, {0xC8}, {0xB7, 0x00}, {0x85, 0x00},
                  {0xE2, 0x30}, {0xA4, 0x03}));
  wr8(cpu, dp(cpu, F, 0x03), uint8_t(cpu->y));
  // The 24-bit return address is pulled in two parts: its low byte here into $00, then its high
  // and bank bytes as one word into $01-$02 once A is 16 bits wide. Together they form the long
  // pointer at $00.
  ldy8(cpu, pull8(cpu));
  wr8(cpu, dp(cpu, F, 0x00), uint8_t(cpu->y));
  rep(cpu, 0x30);
  cpu->a = and16(cpu, cpu->a, 0x00FF);
  cpu->a = asl16(cpu, cpu->a);
  ldy16(cpu, cpu->a);
  lda16(cpu, pull16(cpu));
  wr16(cpu, dp(cpu, F, 0x01), cpu->a);
  // The pushed return address names the last byte of the JSL, so the table starts one byte further
  // on. Index 2 gives Y = 4 + 1 = 5, the third word of the table.
  cpu->y = inc16(cpu, cpu->y);
  lda16(cpu, rd16(cpu, dp_long_y(cpu, F, 0x00)));
  // Only $00-$01 are replaced by the table word; $02 still holds the caller's bank. The long
  // pointer at $00 now names the target in that bank, ready for the indirect jump.
  wr16(cpu, dp(cpu, F, 0x00), cpu->a);
  sep(cpu, 0x30);
  ldy8(cpu, rd8(cpu, dp(cpu, F, 0x03)));
  return hand_over(cpu, F, 0x00837D);
}

int disable_nmi_M1X1(CpuState* cpu) {
  // Stops NMI, the H/V timer IRQs and automatic joypad reading ($4200), then HDMA ($420C), and
  // last forces the screen blank through $2100 with the brightness field at 15. With the display
  // blanked, VRAM and OAM can be written at any time.
  KIT_ENTER("disable_nmi_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0x9C, 0x00, 0x42}, {0x9C, 0x0C, 0x42}, {0xA9, 0x8F}, {0x8D, 0x00, 0x21}, {0x6B}));
  wr8(cpu, abs(cpu, 0x4200), 0);
  wr8(cpu, abs(cpu, 0x420C), 0);
  lda8(cpu, 0x8F);
  wr8(cpu, abs(cpu, 0x2100), uint8_t(cpu->a));
  return rtl(cpu, F, 0x008244);
}

int enable_nmi_M1X1(CpuState* cpu) {
  // $81 turns on NMI and automatic joypad reading and leaves the H and V timer IRQs off. It does
  // not touch $2100, so a forced blank stays in place until something else ends it.
  KIT_ENTER("enable_nmi_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0xA9, 0x81}, {0x8D, 0x00, 0x42}, {0x6B}));
  lda8(cpu, 0x81);
  wr8(cpu, abs(cpu, 0x4200), uint8_t(cpu->a));
  return rtl(cpu, F, 0x00824A);
}

// ---- general-purpose DMA and RAM clearing ----

int dma_wram_gen_purpose_M0X1(CpuState* cpu) {
  // Copies A bytes from the long address at $23-$25 to the work RAM address at $20-$22 through the
  // $2180 port on DMA channel 0. A count of 0 means 65536 bytes. The source cannot lie in work
  // RAM, because the hardware does not copy work RAM to itself through this port. Y is
  // overwritten.
  KIT_ENTER("dma_wram_gen_purpose_M0X1", kBank);
  charge(cpu, F,
         KIT_COST(0, 1, {0x8D, 0x05, 0x43}, {0xA5, 0x20}, {0x8D, 0x81, 0x21}, {0xA4, 0x22},
                  {0x8C, 0x83, 0x21}, {0xA9, 0x00, 0x80}, {0x8D, 0x00, 0x43}, {0xA5, 0x23},
                  {0x8D, 0x02, 0x43}, {0xA4, 0x25}, {0x8C, 0x04, 0x43}, {0xA0, 0x01},
                  {0x8C, 0x0B, 0x42}, {0x6B}));
  wr16(cpu, abs(cpu, 0x4305), cpu->a);
  lda16(cpu, rd16(cpu, dp(cpu, F, 0x20)));
  wr16(cpu, abs(cpu, 0x2181), cpu->a);
  ldy8(cpu, rd8(cpu, dp(cpu, F, 0x22)));
  wr8(cpu, abs(cpu, 0x2183), uint8_t(cpu->y));
  // One 16-bit store sets two registers: $00 to $4300 (CPU bus to port, one byte at a time, source
  // counting up) and $80 to $4301, which selects port $2180.
  lda16(cpu, 0x8000);
  wr16(cpu, abs(cpu, 0x4300), cpu->a);
  lda16(cpu, rd16(cpu, dp(cpu, F, 0x23)));
  wr16(cpu, abs(cpu, 0x4302), cpu->a);
  ldy8(cpu, rd8(cpu, dp(cpu, F, 0x25)));
  wr8(cpu, abs(cpu, 0x4304), uint8_t(cpu->y));
  ldy8(cpu, 0x01);
  wr8(cpu, abs(cpu, 0x420B), uint8_t(cpu->y));
  return rtl(cpu, F, 0x0082AA);
}

int dma_init_gen_purpose_M0X1(CpuState* cpu) {
  // Fills A bytes at the long address in $20-$22 with the byte in Y, using the PPU multiplier as a
  // constant source: the DMA reads the product's low byte at $2134 over and over. A count of 0
  // means 65536 bytes. Y and $20-$22 are only read, so a caller can keep them between fills; A and
  // X are overwritten.
  KIT_ENTER("dma_init_gen_purpose_M0X1", kBank);
  charge(cpu, F,
         KIT_COST(0, 1, {0x8D, 0x05, 0x43}, {0x8C, 0x1B, 0x21}, {0xA2, 0x00}, {0x8E, 0x1B, 0x21},
                  {0xE8}, {0x8E, 0x1C, 0x21}, {0xA9, 0x80, 0x34}, {0x8D, 0x00, 0x43}, {0xA5, 0x20},
                  {0x8D, 0x02, 0x43}, {0xA6, 0x22}, {0x8E, 0x04, 0x43}, {0xA2, 0x01},
                  {0x8E, 0x0B, 0x42}, {0x6B}));
  wr16(cpu, abs(cpu, 0x4305), cpu->a);
  // $211B takes two writes, low byte first, so the factor is Y with a zero high byte. Multiplied
  // by the 1 written to $211C, the product's low byte is Y itself, for example $5A * 1 = $5A.
  wr8(cpu, abs(cpu, 0x211B), uint8_t(cpu->y));
  ldx8(cpu, 0x00);
  wr8(cpu, abs(cpu, 0x211B), uint8_t(cpu->x));
  ldx8(cpu, uint8_t(cpu->x + 1));
  wr8(cpu, abs(cpu, 0x211C), uint8_t(cpu->x));
  // The store puts $80 in $4300, port to CPU bus with the memory address counting up, and $34 in
  // $4301, which names $2134 as the port to read.
  lda16(cpu, 0x3480);
  wr16(cpu, abs(cpu, 0x4300), cpu->a);
  lda16(cpu, rd16(cpu, dp(cpu, F, 0x20)));
  wr16(cpu, abs(cpu, 0x4302), cpu->a);
  ldx8(cpu, rd8(cpu, dp(cpu, F, 0x22)));
  wr8(cpu, abs(cpu, 0x4304), uint8_t(cpu->x));
  ldx8(cpu, 0x01);
  wr8(cpu, abs(cpu, 0x420B), uint8_t(cpu->x));
  return rtl(cpu, F, 0x0082CF);
}

namespace {
// LDX #bank / STX $22 (both 2 bytes), as the clearing routines set the bank.
inline void set_fill_bank(CpuState* cpu, const Frame& F, uint8_t bank) {
  ldx8(cpu, bank);
  wr8(cpu, dp(cpu, F, 0x22), uint8_t(cpu->x));
}
// LDA #start / STA $20 / LDA #count; the JSL follows.
inline void set_fill_range(CpuState* cpu, const Frame& F, uint16_t start, uint16_t count) {
  lda16(cpu, start);
  wr16(cpu, dp(cpu, F, 0x20), cpu->a);
  lda16(cpu, count);
}
}  // namespace

int CODE_0082D0_M1X1(CpuState* cpu) {
  // Clears memory in four fills, all with Y = 0, and then writes the empty state of both transfer
  // lists. Interrupts and HDMA are switched off first and the screen is blanked. Page $0100-$01FF
  // is left alone; the mode byte at $0118 lies in it. The clear of bank $70 also covers
  // $2200-$25FF, so the division table must be copied after this.
  KIT_ENTER("CODE_0082D0_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0x22, 0x39, 0x82, 0x00}));
  KIT_CALL(jsl(cpu, F, 0x0082D0, 0x008239, kB_disable_nmi));

  block(cpu, F,
        KIT_COST(1, 1, {0xC2, 0x20}, {0xA0, 0x00}, {0x64, 0x20}, {0x64, 0x22}, {0xA9, 0x00, 0x01},
                 {0x22, 0xAB, 0x82, 0x00}));
  rep(cpu, 0x20);
  ldy8(cpu, 0x00);
  wr16(cpu, dp(cpu, F, 0x20), 0);
  wr16(cpu, dp(cpu, F, 0x22), 0);
  // This fill covers $0000-$00FF. When D is 0 it also wipes its own parameters at $20-$22, so the
  // next fill sets address and bank afresh instead of changing only what differs.
  lda16(cpu, 0x0100);
  KIT_CALL(jsl(cpu, F, 0x0082DF, 0x0082AB, kB_dma_init));

  block(cpu, F,
        KIT_COST(0, 1, {0xA9, 0x00, 0x02}, {0x85, 0x20}, {0xA2, 0x7E}, {0x86, 0x22},
                 {0xA9, 0x00, 0xBE}, {0x22, 0xAB, 0x82, 0x00}));
  lda16(cpu, 0x0200);
  wr16(cpu, dp(cpu, F, 0x20), cpu->a);
  set_fill_bank(cpu, F, 0x7E);
  // $0200 + $BE00 = $C000, so the fill ends at $7E:BFFF.
  lda16(cpu, 0xBE00);
  KIT_CALL(jsl(cpu, F, 0x0082EF, 0x0082AB, kB_dma_init));

  block(cpu, F,
        KIT_COST(0, 1, {0x64, 0x20}, {0xA2, 0x7F}, {0x86, 0x22}, {0xA9, 0x00, 0x00},
                 {0x22, 0xAB, 0x82, 0x00}));
  wr16(cpu, dp(cpu, F, 0x20), 0);
  set_fill_bank(cpu, F, 0x7F);
  // A count of 0 makes the DMA run for 65536 bytes, which clears the whole of bank $7F.
  lda16(cpu, 0x0000);
  KIT_CALL(jsl(cpu, F, 0x0082FC, 0x0082AB, kB_dma_init));

  block(cpu, F, KIT_COST(0, 1, {0xA2, 0x70}, {0x86, 0x22}, {0xA9, 0x00, 0x7C}, {0x22, 0xAB, 0x82, 0x00}));
  // $20 still holds 0 from the previous fill, so only the bank changes. The range is
  // $70:0000-$7BFF.
  set_fill_bank(cpu, F, 0x70);
  lda16(cpu, 0x7C00);
  KIT_CALL(jsl(cpu, F, 0x008307, 0x0082AB, kB_dma_init));

  block(cpu, F,
        KIT_COST(0, 1, {0xA9, 0xFF, 0xFF}, {0x8F, 0x02, 0x40, 0x7E}, {0xA9, 0x02, 0x48},
                 {0x8F, 0x00, 0x48, 0x7E}, {0xE2, 0x20}, {0x6B}));
  // With bit 15 set, the word at $7E:4002 acts as an end mark where a VRAM address would stand in
  // a tilemap list. $7E:4800 is the VRAM queue's free pointer, and $4802, the address of the first
  // record, means the queue is empty. A zero in that word would not count as empty.
  lda16(cpu, 0xFFFF);
  wr16(cpu, lng(0x7E, 0x4002), cpu->a);
  lda16(cpu, 0x4802);
  wr16(cpu, lng(0x7E, 0x4800), cpu->a);
  sep(cpu, 0x20);
  return rtl(cpu, F, 0x00831B);
}

int clear_basic_states_M1X1(CpuState* cpu) {
  // Clears selected ranges and leaves the rest: $0035-$00FF, $093C-$11B5, $6092-$61F7 and
  // $7E08-$7FEF seen from bank $00, then $70:2604-$77FF. The first starts above the parameters at
  // $20-$22, so the bank set once holds for all four. The last starts above the division table at
  // $70:2200-$25FF, which therefore survives.
  KIT_ENTER("clear_basic_states_M1X1", kBank);
  // LDA #start / STA $20 / LDA #count / JSL dma_init_gen_purpose
  const uint32_t fill_cost = KIT_COST(0, 1, {0xA9, 0x00, 0x00}, {0x85, 0x20}, {0xA9, 0x00, 0x00}, {0x22, 0xAB, 0x82, 0x00});
  charge(cpu, F, KIT_COST(1, 1, {0xC2, 0x20}, {0xA0, 0x00}, {0x64, 0x21}) + fill_cost);
  rep(cpu, 0x20);
  ldy8(cpu, 0x00);
  // The 16-bit store clears $21 and $22. Only the bank in $22 matters, as set_fill_range rewrites
  // $20-$21 before each fill.
  wr16(cpu, dp(cpu, F, 0x21), 0);
  set_fill_range(cpu, F, 0x0035, 0x00CB);
  KIT_CALL(jsl(cpu, F, 0x00832A, 0x0082AB, kB_dma_init));
  block(cpu, F, fill_cost);
  set_fill_range(cpu, F, 0x093C, 0x087A);
  KIT_CALL(jsl(cpu, F, 0x008336, 0x0082AB, kB_dma_init));
  block(cpu, F, fill_cost);
  set_fill_range(cpu, F, 0x6092, 0x0166);
  KIT_CALL(jsl(cpu, F, 0x008342, 0x0082AB, kB_dma_init));
  block(cpu, F, fill_cost);
  set_fill_range(cpu, F, 0x7E08, 0x01E8);
  KIT_CALL(jsl(cpu, F, 0x00834E, 0x0082AB, kB_dma_init));
  block(cpu, F, KIT_COST(0, 1, {0xA2, 0x70}, {0x86, 0x22}) + fill_cost);
  set_fill_bank(cpu, F, 0x70);
  set_fill_range(cpu, F, 0x2604, 0x51FC);
  KIT_CALL(jsl(cpu, F, 0x00835E, 0x0082AB, kB_dma_init));
  block(cpu, F, KIT_COST(0, 1, {0xE2, 0x20}, {0x6B}));
  sep(cpu, 0x20);
  return rtl(cpu, F, 0x008364);
}

// ---- screen fades ----

namespace {
// PLB / RTL at $00:83EE.
inline int fade_tail(CpuState* cpu, const Frame& F) {
  // Expects the caller's DB on top of the stack, as run_current_gamemode leaves it, with the
  // return address beneath. Both the fade step and the end of a fade leave through here.
  block(cpu, F, KIT_COST(1, 1, {0xAB}, {0x6B}));
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  return rtl(cpu, F, 0x0083EF);
}
// CLC / ADC $83C4,X / STA $0200, falling into the tail.
inline int fade_add(CpuState* cpu, const Frame& F) {
  block(cpu, F, KIT_COST(1, 1, {0x18}, {0x6D, 0xC4, 0x83}, {0x8D, 0x00, 0x02}));
  // X is still the direction from $0201 that fade_at_target loaded, so the table at $83C4 yields
  // the step for that direction. The addition wraps at 8 bits, which lets a table byte act as a
  // negative step. CLC is needed because the CMP before it leaves carry in either state.
  clc(cpu);
  set_a8(cpu, adc8(cpu, uint8_t(cpu->a), rd8(cpu, absi(cpu, F, 0x83C4, cpu->x))));
  wr8(cpu, abs(cpu, 0x0200), uint8_t(cpu->a));
  return fade_tail(cpu, F);
}
// LDX $0201 / LDA $0200 / AND #$0F / CMP $83C6,X / BNE: true when equal.
inline bool fade_at_target(CpuState* cpu, const Frame& F) {
  charge(cpu, F, KIT_COST(1, 1, {0xAE, 0x01, 0x02}, {0xAD, 0x00, 0x02}, {0x29, 0x0F}, {0xDD, 0xC6, 0x83}, {0xD0, 0x00}));
  ldx8(cpu, rd8(cpu, abs(cpu, 0x0201)));
  lda8(cpu, rd8(cpu, abs(cpu, 0x0200)));
  set_a8(cpu, and8(cpu, uint8_t(cpu->a), 0x0F));
  // Only the low four bits of $0200 are compared, with the target for the current direction. The
  // test comes before the step, so the call that finds the target reached leaves $0200 as it is.
  cmp8(cpu, uint8_t(cpu->a), rd8(cpu, absi(cpu, F, 0x83C6, cpu->x)));
  if (!cpu->z) {
    taken(cpu, F);
    return false;
  }
  return true;
}
// TXA / AND #$01 / EOR #$01 / STA $0201
inline void fade_flip(CpuState* cpu) {
  // X holds the direction just finished. Masking and toggling bit 0 gives the other one, 0 to 1 or
  // 1 to 0, so the next fade runs the opposite way.
  lda8(cpu, uint8_t(cpu->x));
  set_a8(cpu, and8(cpu, uint8_t(cpu->a), 0x01));
  set_a8(cpu, eor8(cpu, uint8_t(cpu->a), 0x01));
  wr8(cpu, abs(cpu, 0x0201), uint8_t(cpu->a));
}
}  // namespace

int gm_fade_screen_in_out_M1X1(CpuState* cpu) {
  // Makes one fade step per call. Once the level in $0200 is at its target, the direction is
  // turned round and the mode byte at $0118 goes up by 1, so the next dispatch runs the following
  // mode. Table reads and stores go through DB.
  KIT_ENTER("gm_fade_screen_in_out_M1X1", kBank);
  if (!fade_at_target(cpu, F)) return fade_add(cpu, F);
  block(cpu, F, KIT_COST(1, 1, {0x8A}, {0x29, 0x01}, {0x49, 0x01}, {0x8D, 0x01, 0x02}, {0xEE, 0x18, 0x01}, {0x80, 0x00}));
  fade_flip(cpu);
  Ea mode = abs(cpu, 0x0118);
  wr8(cpu, mode, inc8(cpu, rd8(cpu, mode)));
  return fade_tail(cpu, F);
}

int gm1e_start_select_level_fade_M1X1(CpuState* cpu) {
  // Takes the same steps as gm_fade_screen_in_out, but the finished fade sets the mode byte to $20
  // outright instead of adding 1.
  KIT_ENTER("gm1e_start_select_level_fade_M1X1", kBank);
  if (!fade_at_target(cpu, F)) return fade_add(cpu, F);
  block(cpu, F, KIT_COST(1, 1, {0x8A}, {0x29, 0x01}, {0x49, 0x01}, {0x8D, 0x01, 0x02}, {0xA9, 0x20}, {0x8D, 0x18, 0x01}, {0x80, 0x00}));
  fade_flip(cpu);
  lda8(cpu, 0x20);
  wr8(cpu, abs(cpu, 0x0118), uint8_t(cpu->a));
  return fade_tail(cpu, F);
}

namespace {
// DEC $0202 / BPL tail / LDA #reload / STA $0202 / BRA gm_fade_screen_in_out
inline int divided_fade(CpuState* cpu, const Frame& F, uint8_t reload, uint32_t site) {
  // Slows a fade by counting $0202 down and stepping only when it passes below 0. With a reload of
  // 2 the counter goes 2, 1, 0, $FF, so every third call steps; a reload of 8 gives every ninth. A
  // counter found at 0 steps at once.
  charge(cpu, F, KIT_COST(1, 1, {0xCE, 0x02, 0x02}, {0x10, 0x00}));
  Ea div = abs(cpu, 0x0202);
  wr8(cpu, div, dec8(cpu, rd8(cpu, div)));
  if (!cpu->n) {
    taken(cpu, F);
    return fade_tail(cpu, F);
  }
  block(cpu, F, KIT_COST(1, 1, {0xA9, 0x00}, {0x8D, 0x02, 0x02}, {0x80, 0x00}));
  lda8(cpu, reload);
  wr8(cpu, div, uint8_t(cpu->a));
  // The counter is reloaded before control moves to the plain fade. That fade returns for this
  // routine and pulls the DB still on the stack, so nothing may be pushed or pulled here first.
  return tail(cpu, F, site, 0x0083CD, kB_gm_fade);
}
}  // namespace

int gm_fade_alt_M1X1(CpuState* cpu) {
  KIT_ENTER("gm_fade_alt_M1X1", kBank);
  return divided_fade(cpu, F, 0x02, 0x0083F5);
}

int gm16_world_end_cutscene_load_M1X1(CpuState* cpu) {
  KIT_ENTER("gm16_world_end_cutscene_load_M1X1", kBank);
  return divided_fade(cpu, F, 0x08, 0x008401);
}

// ---- random numbers ----

namespace {
// M and X serve only the cost of the first block. The work is the same for every width, because
// PHP and PLP bracket the routine's own width changes.
template <int M, int X>
int random_body(CpuState* cpu, const char* name) {
  KIT_ENTER(name, kBank);
  charge(cpu, F,
         KIT_COST(M, X, {0x08}, {0xE2, 0x20}, {0xAD, 0x37, 0x21}, {0xAD, 0x3F, 0x21}, {0xC2, 0x20},
                  {0xAD, 0x3C, 0x21}, {0x18}, {0x6D, 0x70, 0x79}, {0x8D, 0x70, 0x79}, {0x28},
                  {0x6B}));
  // PLP brings back the caller's widths and flags, so the flags say nothing about the result. An
  // 8-bit caller gets the low byte in A and the high byte in B; the full word is also left at
  // $7970.
  php(cpu);
  sep(cpu, 0x20);
  // Both reads count only for their side effects and cannot be dropped: $2137 latches the beam
  // position, and $213F resets the low/high selection of the counter ports, so the next read of
  // each gives its low byte.
  lda8(cpu, rd8(cpu, abs(cpu, 0x2137)));
  lda8(cpu, rd8(cpu, abs(cpu, 0x213F)));
  rep(cpu, 0x20);
  // The word read covers $213C and $213D, the low bytes of the horizontal and vertical positions.
  // Added to the running sum, $1234 on a sum of $1000 gives $2234, which is both the result and
  // the next starting value.
  lda16(cpu, rd16(cpu, abs(cpu, 0x213C)));
  clc(cpu);
  cpu->a = adc16(cpu, cpu->a, rd16(cpu, abs(cpu, 0x7970)));
  wr16(cpu, abs(cpu, 0x7970), cpu->a);
  plp(cpu);
  return rtl(cpu, F, 0x00841E);
}
}  // namespace

int random_number_gen_M1X1(CpuState* cpu) { return random_body<1, 1>(cpu, "random_number_gen_M1X1"); }
int random_number_gen_M0X1(CpuState* cpu) { return random_body<0, 1>(cpu, "random_number_gen_M0X1"); }
int random_number_gen_M0X0(CpuState* cpu) { return random_body<0, 0>(cpu, "random_number_gen_M0X0"); }

// ---- sound-effect queue ----

int push_sound_queue_M1X1(CpuState* cpu) {
  // Appends the byte in A to the list at $0059, using the count at $0057 as the index, and then
  // raises the count. The entry is written before the count grows, so the count never covers an
  // unwritten entry. Y is left at the index used.
  KIT_ENTER("push_sound_queue_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0xAC, 0x57, 0x00}, {0x99, 0x59, 0x00}, {0xEE, 0x57, 0x00}, {0x6B}));
  ldy8(cpu, rd8(cpu, abs(cpu, 0x0057)));
  wr8(cpu, absi(cpu, F, 0x0059, cpu->y, true), uint8_t(cpu->a));
  Ea count = abs(cpu, 0x0057);
  wr8(cpu, count, inc8(cpu, rd8(cpu, count)));
  return rtl(cpu, F, 0x0085DB);
}

int push_sound_queue_M0X1(CpuState* cpu) {
  // With a 16-bit A the store writes two bytes while the count still rises by 1, so the next push
  // overwrites the high byte of this one. The increment works on the word at $0057-$0058; the
  // index is its low byte only.
  KIT_ENTER("push_sound_queue_M0X1", kBank);
  charge(cpu, F, KIT_COST(0, 1, {0xAC, 0x57, 0x00}, {0x99, 0x59, 0x00}, {0xEE, 0x57, 0x00}, {0x6B}));
  ldy8(cpu, rd8(cpu, abs(cpu, 0x0057)));
  wr16(cpu, absi(cpu, F, 0x0059, cpu->y, true), cpu->a);
  Ea count = abs(cpu, 0x0057);
  wr16(cpu, count, inc16(cpu, rd16(cpu, count)));
  return rtl(cpu, F, 0x0085DB);
}

int push_sound_queue_M0X0(CpuState* cpu) {
  // As for the 16-bit A form, but the index is the whole word at $0057-$0058, so $0058 has to be 0
  // for the entry to land in the list.
  KIT_ENTER("push_sound_queue_M0X0", kBank);
  charge(cpu, F, KIT_COST(0, 0, {0xAC, 0x57, 0x00}, {0x99, 0x59, 0x00}, {0xEE, 0x57, 0x00}, {0x6B}));
  ldy16(cpu, rd16(cpu, abs(cpu, 0x0057)));
  wr16(cpu, absi(cpu, F, 0x0059, cpu->y, true), cpu->a);
  Ea count = abs(cpu, 0x0057);
  wr16(cpu, count, inc16(cpu, rd16(cpu, count)));
  return rtl(cpu, F, 0x0085DB);
}

int push_sound_queue_pres_x_M1X1(CpuState* cpu) {
  // Near-call form of the queue push that keeps X on the stack and leaves Y alone. It reaches the
  // queue through the direct page instead of DB, so D must be 0, but DB may be anything.
  KIT_ENTER("push_sound_queue_pres_x_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0xDA}, {0xA6, 0x57}, {0x95, 0x59}, {0xE6, 0x57}, {0xFA}, {0x60}));
  push8(cpu, uint8_t(cpu->x));
  ldx8(cpu, rd8(cpu, dp(cpu, F, 0x57)));
  wr8(cpu, dp(cpu, F, 0x59, cpu->x), uint8_t(cpu->a));
  Ea count = dp(cpu, F, 0x57);
  wr8(cpu, count, inc8(cpu, rd8(cpu, count)));
  ldx8(cpu, pull8(cpu));
  return rts(cpu, F, 0x00E37A);
}

// ---- scene register set-up ----

int init_scene_regs_M1X1(CpuState* cpu) {
  // Applies one scene record. X is a byte offset into the word table at $BBAF, whose entry is the
  // record's offset from $BBEA. Bytes 0-3 go to four variables, byte 4 decides on the backdrop
  // move, and bytes 5-19 go first to the shadows and then to the PPU.
  KIT_ENTER("init_scene_regs_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0x8B}, {0x4B}, {0xAB}, {0xC2, 0x10}, {0xBC, 0xAF, 0xBB}, {0xB9, 0xEA, 0xBB},
                  {0x8D, 0x1C, 0x01}, {0xB9, 0xEB, 0xBB}, {0x8D, 0x26, 0x01}, {0xB9, 0xEC, 0xBB},
                  {0x8D, 0x2D, 0x01}, {0xB9, 0xED, 0xBB}, {0x8D, 0x2E, 0x01}, {0xB9, 0xEE, 0xBB},
                  {0xF0, 0x00}));
  push8(cpu, cpu->db);
  push8(cpu, cpu->pb);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  // Widening the index registers keeps X, since its high byte is 0 while indexes are 8 bits wide.
  // Y needs all 16 bits for the record offset.
  rep(cpu, 0x10);
  ldy16(cpu, rd16(cpu, absi(cpu, F, 0xBBAF, cpu->x)));
  static const uint16_t kFields[4] = {0x011C, 0x0126, 0x012D, 0x012E};
  for (int i = 0; i < 4; i++) {
    lda8(cpu, rd8(cpu, absi(cpu, F, uint16_t(0xBBEA + i), cpu->y)));
    wr8(cpu, abs(cpu, kFields[i]), uint8_t(cpu->a));
  }
  lda8(cpu, rd8(cpu, absi(cpu, F, 0xBBEE, cpu->y)));
  if (cpu->z) {
    taken(cpu, F);
  } else {
    // Move the backdrop colour out of both palette images.
    block(cpu, F,
          KIT_COST(1, 0, {0xC2, 0x20}, {0xAF, 0x00, 0x20, 0x70}, {0x8D, 0x48, 0x09},
                   {0x8F, 0x20, 0x20, 0x70}, {0x8F, 0x8C, 0x2D, 0x70}, {0xA9, 0x00, 0x00},
                   {0x8F, 0x00, 0x20, 0x70}, {0x8F, 0x6C, 0x2D, 0x70}, {0xE2, 0x20}));
    rep(cpu, 0x20);
    // The colour is taken from entry 0 and put into $0948 and into entry 16 (byte offset $20) of
    // both images, at $70:2020 and $70:2D8C. Entry 0 is zeroed last, because it is the source.
    lda16(cpu, rd16(cpu, lng(0x70, 0x2000)));
    wr16(cpu, abs(cpu, 0x0948), cpu->a);
    wr16(cpu, lng(0x70, 0x2020), cpu->a);
    wr16(cpu, lng(0x70, 0x2D8C), cpu->a);
    lda16(cpu, 0x0000);
    wr16(cpu, lng(0x70, 0x2000), cpu->a);
    wr16(cpu, lng(0x70, 0x2D6C), cpu->a);
    sep(cpu, 0x20);
  }
  block(cpu, F, KIT_COST(1, 0, {0xA2, 0x00, 0x00}));
  ldx16(cpu, 0x0000);
  // Shadows: record bytes 5-19 to $095E-$096C.
  const uint32_t copy_cost = KIT_COST(1, 0, {0xB9, 0xEF, 0xBB}, {0x9D, 0x5E, 0x09}, {0xC8}, {0xE8}, {0xE0, 0x0F, 0x00}, {0xD0, 0x00});
  for (;;) {
    block(cpu, F, copy_cost);
    // Y still points at the record's start, so base $BBEF selects byte 5 first. X both indexes the
    // shadows and counts to 15. The last store goes to $096C, just below the request list's offset
    // word at $096D.
    lda8(cpu, rd8(cpu, absi(cpu, F, 0xBBEF, cpu->y)));
    wr8(cpu, absi(cpu, F, 0x095E, cpu->x, true), uint8_t(cpu->a));
    cpu->y = inc16(cpu, cpu->y);
    cpu->x = inc16(cpu, cpu->x);
    cmp16(cpu, cpu->x, 0x000F);
    if (cpu->z) break;
    taken(cpu, F);
  }
  block(cpu, F,
        KIT_COST(1, 0, {0x9C, 0x4A, 0x09}, {0x9C, 0x0A, 0x21}, {0xA2, 0x00, 0x21}, {0x86, 0x00},
                 {0xE2, 0x10}, {0xA2, 0x0E}));
  wr8(cpu, abs(cpu, 0x094A), 0);
  wr8(cpu, abs(cpu, 0x210A), 0);
  // The word at $00 becomes a pointer to $2100, and each byte from $BBDB serves as the register's
  // offset from it. The table therefore picks the order and choice of registers. The indirect
  // store goes through DB, which is $00 here.
  ldx16(cpu, 0x2100);
  wr16(cpu, dp(cpu, F, 0x00), cpu->x);
  sep(cpu, 0x10);
  ldx8(cpu, 0x0E);
  // Shadows to the PPU through the pointer at direct page $00, i = 14 .. 0.
  const uint32_t reg_cost = KIT_COST(1, 1, {0xBC, 0xDB, 0xBB}, {0xBD, 0x5E, 0x09}, {0x91, 0x00}, {0xCA}, {0x10, 0x00});
  for (;;) {
    block(cpu, F, reg_cost);
    ldy8(cpu, rd8(cpu, absi(cpu, F, 0xBBDB, cpu->x)));
    lda8(cpu, rd8(cpu, absi(cpu, F, 0x095E, cpu->x)));
    wr8(cpu, dp_ind_y(cpu, F, 0x00, true), uint8_t(cpu->a));
    // The 8-bit decrement from 0 gives $FF and sets N, so entry 0 is still sent before the loop
    // ends.
    ldx8(cpu, uint8_t(cpu->x - 1));
    if (cpu->n) break;
    taken(cpu, F);
  }
  block(cpu, F,
        KIT_COST(1, 1, {0xC2, 0x20}, {0x9C, 0x4C, 0x09}, {0x9C, 0x2A, 0x21}, {0xE2, 0x20}, {0xA9, 0x02},
                 {0x8D, 0x4B, 0x09}, {0x8D, 0x01, 0x21}, {0x9C, 0x33, 0x21}, {0xAB}, {0x6B}));
  rep(cpu, 0x20);
  wr16(cpu, abs(cpu, 0x094C), 0);
  // The 16-bit store clears $212A and $212B together, as the one before it does with their shadows
  // at $094C-$094D. The registers from here on get fixed values, not bytes of the record.
  wr16(cpu, abs(cpu, 0x212A), 0);
  sep(cpu, 0x20);
  lda8(cpu, 0x02);
  wr8(cpu, abs(cpu, 0x094B), uint8_t(cpu->a));
  wr8(cpu, abs(cpu, 0x2101), uint8_t(cpu->a));
  wr8(cpu, abs(cpu, 0x2133), 0);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  return rtl(cpu, F, 0x00BE25);
}

// ---- inline request list and VRAM DMA queue producer ----

namespace {
// Reads 8 bytes that stand inline after the caller's JSL and appends them to the list at $096F,
// then moves the return address past them. The data is read through DB, so DB must show the
// caller's own bank. PHP and PLP make the body work for any width; M and X only pick the cost.
template <int M, int X>
int inline_request_body(CpuState* cpu, const char* name) {
  KIT_ENTER(name, kBank);
  charge(cpu, F,
         KIT_COST(M, X, {0x08}, {0xC2, 0x30}, {0xAE, 0x6D, 0x09}, {0xA3, 0x02}, {0xA8},
                  {0xB9, 0x07, 0x00}, {0x9D, 0x6F, 0x09}, {0xB9, 0x01, 0x00}, {0x9D, 0x71, 0x09},
                  {0xB9, 0x03, 0x00}, {0x9D, 0x73, 0x09}, {0xB9, 0x05, 0x00}, {0x9D, 0x75, 0x09},
                  {0x9E, 0x77, 0x09}, {0x8A}, {0x18}, {0x69, 0x08, 0x00}, {0x8D, 0x6D, 0x09}, {0x98},
                  {0x18}, {0x69, 0x08, 0x00}, {0x83, 0x02}, {0x28}, {0x6B}));
  php(cpu);
  rep(cpu, 0x30);
  ldx16(cpu, rd16(cpu, abs(cpu, 0x096D)));
  // After PHP the status byte is at S + 1, so S + 2 holds the low word of the return address. It
  // names the last byte of the JSL, which is why the inline data is read from offset 1 upward.
  lda16(cpu, cpu_read16(cpu, 0, uint16_t(cpu->s + 2)));
  ldy16(cpu, cpu->a);
  // The inline words are stored in rotated order: the last one (offset 7) becomes the record's
  // first word, followed by those at 1, 3 and 5.
  static const uint16_t kFrom[4] = {7, 1, 3, 5};
  for (int i = 0; i < 4; i++) {
    lda16(cpu, rd16(cpu, absi(cpu, F, kFrom[i], cpu->y)));
    wr16(cpu, absi(cpu, F, uint16_t(0x096F + 2 * i), cpu->x, true), cpu->a);
  }
  // A zero goes where the next record's first word will stand, so the list is closed after each
  // append. The next request overwrites it, since $096D moves on by only 8.
  wr16(cpu, absi(cpu, F, 0x0977, cpu->x, true), 0);
  clc(cpu);
  cpu->a = adc16(cpu, cpu->x, 0x0008);
  wr16(cpu, abs(cpu, 0x096D), cpu->a);
  clc(cpu);
  cpu->a = adc16(cpu, cpu->y, 0x0008);
  // The bank on the stack stays as it is. A JSL at $9000 pushes $9003; adding 8 gives $900B, and
  // RTL resumes at $900C, just behind the inline bytes at $9004-$900B.
  cpu_write16(cpu, 0, uint16_t(cpu->s + 2), cpu->a);
  plp(cpu);
  // The routine returns past the 8 inline bytes that follow its call.
  if (F.R >= 0) F.R = int32_t((uint32_t(F.R) & 0xFF0000) | uint16_t(F.R + 8));
  return rtl(cpu, F, 0x00BE6D);
}
}  // namespace

int CODE_00BE39_M1X1(CpuState* cpu) { return inline_request_body<1, 1>(cpu, "CODE_00BE39_M1X1"); }
int CODE_00BE39_M0X1(CpuState* cpu) { return inline_request_body<0, 1>(cpu, "CODE_00BE39_M0X1"); }
int CODE_00BE39_M1X0(CpuState* cpu) { return inline_request_body<1, 0>(cpu, "CODE_00BE39_M1X0"); }

int CODE_00BEA6_M0X0(CpuState* cpu) {
  // Appends a 12-byte record to the VRAM queue that process_vram_dma_queue drains. A is the byte
  // count, X the source address, Y the VRAM word address, and the source bank is expected at
  // $0001. Both widths must be 16 bits. The record is filled first and the free pointer at
  // $7E:4800 moved last.
  KIT_ENTER("CODE_00BEA6_M0X0", kBank);
  charge(cpu, F,
         KIT_COST(0, 0, {0x8B}, {0xF4, 0x48, 0x7E}, {0xAB}, {0xAB}, {0xDA}, {0xAE, 0x00, 0x48},
                  {0x9D, 0x08, 0x00}, {0x98}, {0x9D, 0x00, 0x00}, {0xA9, 0x80, 0x01},
                  {0x9D, 0x02, 0x00}, {0xA9, 0x18, 0x00}, {0x9D, 0x04, 0x00}, {0xAD, 0x00, 0x00},
                  {0x9D, 0x06, 0x00}, {0x68}, {0x9D, 0x05, 0x00}, {0x8A}, {0x18},
                  {0x69, 0x0C, 0x00}, {0x9D, 0x0A, 0x00}, {0x8D, 0x00, 0x48}, {0xAB}, {0x6B}));
  push8(cpu, cpu->db);
  // PEA pushes a word, so two pulls are needed: the first takes the low byte $48 and the second
  // leaves $7E in DB. Only the second result counts.
  push16(cpu, 0x7E48);
  cpu->db = pull8(cpu);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  push16(cpu, cpu->x);
  ldx16(cpu, rd16(cpu, abs(cpu, 0x4800)));
  wr16(cpu, absi(cpu, F, 0x0008, cpu->x, true), cpu->a);
  lda16(cpu, cpu->y);
  wr16(cpu, absi(cpu, F, 0x0000, cpu->x, true), cpu->a);
  // Little-endian, this stores $80 at offset 2 for $2115 and $01 at offset 3 for $4300: two ports
  // in turn, with the VRAM address stepping after the high byte. The $18 stored next at offset 4
  // selects $2118.
  lda16(cpu, 0x0180);
  wr16(cpu, absi(cpu, F, 0x0002, cpu->x, true), cpu->a);
  lda16(cpu, 0x0018);
  wr16(cpu, absi(cpu, F, 0x0004, cpu->x, true), cpu->a);
  // Word stores overlap here. The first puts the byte from $0001 at offset 7 as the source bank
  // and junk at offset 6; the second writes the source address over offsets 5 and 6. In the other
  // order the address's high byte would be lost.
  lda16(cpu, rd16(cpu, abs(cpu, 0x0000)));
  wr16(cpu, absi(cpu, F, 0x0006, cpu->x, true), cpu->a);
  lda16(cpu, pull16(cpu));
  wr16(cpu, absi(cpu, F, 0x0005, cpu->x, true), cpu->a);
  clc(cpu);
  cpu->a = adc16(cpu, cpu->x, 0x000C);
  // The record's last word points to the record after it, and the same value becomes the free
  // pointer. The consumer stops when a next-record word equals that pointer.
  wr16(cpu, absi(cpu, F, 0x000A, cpu->x, true), cpu->a);
  wr16(cpu, abs(cpu, 0x4800), cpu->a);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  return rtl(cpu, F, 0x00BED9);
}

// ---- division table copy and IRQ re-arm ----

int copy_division_lookup_to_sram_M1X1(CpuState* cpu) {
  // Copies $0400 bytes from $00:E552 to $70:2200-$25FF with one block move; the count in A is one
  // less than the number of bytes. A, X and Y are overwritten and all widths are 8 bits on return.
  KIT_ENTER("copy_division_lookup_to_sram_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0xC2, 0x30}, {0x8B}, {0xA9, 0xFF, 0x03}, {0xA2, 0x52, 0xE5},
                  {0xA0, 0x00, 0x22}, {0x54, 0x70, 0x00}));
  rep(cpu, 0x30);
  // MVN leaves DB at the destination bank $70, so the caller's DB has to be saved before the move
  // and pulled after it.
  push8(cpu, cpu->db);
  lda16(cpu, 0x03FF);
  ldx16(cpu, 0xE552);
  ldy16(cpu, 0x2200);
  int r = block_move(cpu, F, 0x00BE32, 0x70, 0x00, +1);
  // A result of 0 or more leaves the body at once with that value. The pull of DB and the return
  // below are then not run here.
  if (r >= 0) return r;
  block(cpu, F, KIT_COST(0, 0, {0xAB}, {0xE2, 0x30}, {0x6B}));
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  sep(cpu, 0x30);
  return rtl(cpu, F, 0x00BE38);
}

int next_irq_M1X1(CpuState* cpu) {
  // Moves on to the next step of a raster split: A holds the low byte of the scanline for the next
  // IRQ. $420A is not written, so the line's ninth bit keeps its old value; the tilemap transfers
  // leave it 0. The timer is set before $4200 is written.
  KIT_ENTER("next_irq_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0xEE, 0x25, 0x01}, {0x8D, 0x09, 0x42}, {0xA9, 0xB1}, {0x8D, 0x00, 0x42}, {0x60}));
  Ea step = abs(cpu, 0x0125);
  wr8(cpu, step, inc8(cpu, rd8(cpu, step)));
  wr8(cpu, abs(cpu, 0x4209), uint8_t(cpu->a));
  // $B1 keeps NMI and automatic joypad reading on and enables both timer IRQs, so the interrupt
  // comes at the programmed dot of the programmed line only.
  lda8(cpu, 0xB1);
  wr8(cpu, abs(cpu, 0x4200), uint8_t(cpu->a));
  return rts(cpu, F, 0x00C43C);
}

// ---- joypad words ----

namespace {
// STA held / TAY / EOR prev / AND held / STA new / STY prev
inline void pad_words(CpuState* cpu, uint16_t held, uint16_t fresh, uint16_t prev) {
  // Finds the buttons that went down since the last call. With $8000 before and $8080 now, the XOR
  // gives $0080 and the AND with the current word keeps it; a released button drops out in the
  // AND. Y carries the current word to prev, which must be written after it was compared.
  wr16(cpu, abs(cpu, held), cpu->a);
  ldy16(cpu, cpu->a);
  cpu->a = eor16(cpu, cpu->a, rd16(cpu, abs(cpu, prev)));
  cpu->a = and16(cpu, cpu->a, rd16(cpu, abs(cpu, held)));
  wr16(cpu, abs(cpu, fresh), cpu->a);
  wr16(cpu, abs(cpu, prev), cpu->y);
}
// BIT #$000F / BEQ: true when the signature bits are 0 (branch taken).
inline bool signature_clear(CpuState* cpu, const Frame& F) {
  // BIT with an immediate operand changes only Z, unlike its memory forms, so N, V and A stay as
  // they were. A normal pad returns 0 in the low four bits; the caller replaces the word of any
  // other device with 0.
  put_z(cpu, (cpu->a & 0x000F) == 0);
  if (cpu->z) {
    taken(cpu, F);
    return true;
  }
  return false;
}
}  // namespace

int CODE_00E507_M1X1(CpuState* cpu) {
  // Waits for the automatic joypad read to finish, then builds the held and newly pressed words
  // for both ports and copies those of the first to $35 and $37. It should run once per frame,
  // because each call moves the previous words on and a second call would find nothing newly
  // pressed.
  KIT_ENTER("CODE_00E507_M1X1", kBank);
  const uint32_t wait_cost = KIT_COST(1, 1, {0xAD, 0x12, 0x42}, {0x4A}, {0xB0, 0x00});
  charge(cpu, F, wait_cost);
  for (;;) {
    lda8(cpu, rd8(cpu, abs(cpu, 0x4212)));
    // Bit 0 of $4212 is 1 while the hardware still shifts in the pads, and the words at
    // $4218-$421B are not settled until then. The shift moves that bit into carry.
    set_a8(cpu, lsr8(cpu, uint8_t(cpu->a)));
    if (!cpu->c) break;
    taken(cpu, F);
    block(cpu, F, wait_cost);
  }
  block(cpu, F, KIT_COST(1, 1, {0xC2, 0x30}, {0xAD, 0x18, 0x42}, {0x89, 0x0F, 0x00}, {0xF0, 0x00}));
  rep(cpu, 0x30);
  lda16(cpu, rd16(cpu, abs(cpu, 0x4218)));
  if (!signature_clear(cpu, F)) {
    block(cpu, F, KIT_COST(0, 0, {0xA9, 0x00, 0x00}));
    lda16(cpu, 0x0000);
  }
  block(cpu, F,
        KIT_COST(0, 0, {0x8D, 0x3C, 0x09}, {0xA8}, {0x4D, 0x44, 0x09}, {0x2D, 0x3C, 0x09},
                 {0x8D, 0x3E, 0x09}, {0x8C, 0x44, 0x09}, {0xAD, 0x1A, 0x42}, {0x89, 0x0F, 0x00},
                 {0xF0, 0x00}));
  pad_words(cpu, 0x093C, 0x093E, 0x0944);
  lda16(cpu, rd16(cpu, abs(cpu, 0x421A)));
  if (!signature_clear(cpu, F)) {
    block(cpu, F, KIT_COST(0, 0, {0xA9, 0x00, 0x00}));
    lda16(cpu, 0x0000);
  }
  block(cpu, F,
        KIT_COST(0, 0, {0x8D, 0x40, 0x09}, {0xA8}, {0x4D, 0x46, 0x09}, {0x2D, 0x40, 0x09},
                 {0x8D, 0x42, 0x09}, {0x8C, 0x46, 0x09}, {0xAD, 0x3C, 0x09}, {0x85, 0x35},
                 {0xAD, 0x3E, 0x09}, {0x85, 0x37}, {0xE2, 0x30}, {0x60}));
  pad_words(cpu, 0x0940, 0x0942, 0x0946);
  lda16(cpu, rd16(cpu, abs(cpu, 0x093C)));
  wr16(cpu, dp(cpu, F, 0x35), cpu->a);
  lda16(cpu, rd16(cpu, abs(cpu, 0x093E)));
  wr16(cpu, dp(cpu, F, 0x37), cpu->a);
  sep(cpu, 0x30);
  return rts(cpu, F, 0x00E551);
}

// ---- VRAM transfer queue consumer ----

// Drains the VRAM list chosen by the selector at $0129: each 12-byte record
// programs DMA channel 0 and starts it; the next-record words chain the list
// up to its end word. The default list is emptied after a run with selector 0.
int process_vram_dma_queue_M1X1(CpuState* cpu) {
  KIT_ENTER("process_vram_dma_queue_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0xC2, 0x10}, {0xAE, 0x29, 0x01}, {0xBC, 0xCE, 0xE3}, {0xBD, 0xD0, 0xE3},
                  {0x8B}, {0x48}, {0xAB}, {0x85, 0x00}, {0xC2, 0x20}, {0xB9, 0x00, 0x00},
                  {0x85, 0x04}, {0xC9, 0x02, 0x48}, {0xF0, 0x00}));
  rep(cpu, 0x10);
  // The selector is used directly as a byte offset into entries of three bytes, a 16-bit list
  // address at $E3CE and its bank at $E3D0, so its values are multiples of 3. The table is read
  // through DB, which must show bank $00 on entry.
  ldx16(cpu, rd16(cpu, abs(cpu, 0x0129)));
  ldy16(cpu, rd16(cpu, absi(cpu, F, 0xE3CE, cpu->x)));
  lda8(cpu, rd8(cpu, absi(cpu, F, 0xE3D0, cpu->x)));
  push8(cpu, cpu->db);
  push8(cpu, uint8_t(cpu->a));
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  wr8(cpu, dp(cpu, F, 0x00), uint8_t(cpu->a));
  rep(cpu, 0x20);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0x0000, cpu->y)));
  // The list's first word is the address just past its last record and is kept in $04 as the end
  // mark. With two records at $4802 and $480E it is $481A, and the second record's next word
  // matches it.
  wr16(cpu, dp(cpu, F, 0x04), cpu->a);
  // A first word of $4802 means there are no records. The check has to come before the loop, which
  // sends a record before it looks at the end mark.
  cmp16(cpu, cpu->a, 0x4802);
  if (!cpu->z) {
    block(cpu, F, KIT_COST(0, 0, {0xC8}, {0xC8}));
    ldy16(cpu, uint16_t(cpu->y + 1));
    ldy16(cpu, uint16_t(cpu->y + 1));
    const uint32_t record_cost =
        KIT_COST(0, 0, {0xB9, 0x00, 0x00}, {0x8F, 0x16, 0x21, 0x00}, {0xB9, 0x04, 0x00},
                 {0x8F, 0x01, 0x43, 0x00}, {0xB9, 0x06, 0x00}, {0x8F, 0x03, 0x43, 0x00},
                 {0xB9, 0x08, 0x00}, {0x8F, 0x05, 0x43, 0x00}, {0xB9, 0x02, 0x00}, {0xE2, 0x20},
                 {0x8F, 0x15, 0x21, 0x00}, {0xEB}, {0x8F, 0x00, 0x43, 0x00}, {0xA9, 0x01},
                 {0x8F, 0x0B, 0x42, 0x00}, {0xC2, 0x20}, {0xB9, 0x0A, 0x00}, {0xA8}, {0xC4, 0x04},
                 {0xD0, 0x00});
    for (;;) {
      block(cpu, F, record_cost);
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x0000, cpu->y)));
      // DB now points at the list's bank, so the registers are written with long addresses in bank
      // $00. The 16-bit stores from here set the VRAM address, then $4301-$4306 in pairs: port and
      // source low, source high and bank, byte count.
      wr16(cpu, lng(0x00, 0x2116), cpu->a);
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x0004, cpu->y)));
      wr16(cpu, lng(0x00, 0x4301), cpu->a);
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x0006, cpu->y)));
      wr16(cpu, lng(0x00, 0x4303), cpu->a);
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x0008, cpu->y)));
      wr16(cpu, lng(0x00, 0x4305), cpu->a);
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x0002, cpu->y)));
      sep(cpu, 0x20);
      wr8(cpu, lng(0x00, 0x2115), uint8_t(cpu->a));
      // The word at offset 2 holds two settings. SEP hides the high byte in B, the low byte goes
      // to $2115, and XBA brings up the other for $4300. This has to be done before the store to
      // $420B starts the transfer.
      xba(cpu);
      wr8(cpu, lng(0x00, 0x4300), uint8_t(cpu->a));
      lda8(cpu, 0x01);
      wr8(cpu, lng(0x00, 0x420B), 0x01);
      rep(cpu, 0x20);
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x000A, cpu->y)));
      ldy16(cpu, cpu->a);
      cmp16(cpu, cpu->y, rd16(cpu, dp(cpu, F, 0x04)));
      if (cpu->z) break;
      taken(cpu, F);
    }
    block(cpu, F, KIT_COST(0, 0, {0xAF, 0x29, 0x01, 0x00}, {0xD0, 0x00}));
    lda16(cpu, rd16(cpu, lng(0x00, 0x0129)));
    if (cpu->z) {
      block(cpu, F, KIT_COST(0, 0, {0xA9, 0x02, 0x48}, {0x8D, 0x00, 0x48}));
      lda16(cpu, 0x4802);
      // DB is still the list's bank here, so this resets that list's free pointer and the producer
      // starts again at $4802. Other selectors skip it and keep their list as it is.
      wr16(cpu, abs(cpu, 0x4800), cpu->a);
    } else {
      taken(cpu, F);
    }
  } else {
    taken(cpu, F);
  }
  block(cpu, F, KIT_COST(0, 0, {0xAB}, {0x9C, 0x29, 0x01}, {0xE2, 0x30}, {0x60}));
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  // The selector is cleared only after DB is restored, because the store is absolute and goes
  // through DB. Selector 0 makes the next call use the default list.
  wr16(cpu, abs(cpu, 0x0129), 0);
  sep(cpu, 0x30);
  return rts(cpu, F, 0x00E449);
}

// Long-callable form: runs the drain with DB = $00 and restores DB.
int process_vram_dma_queue_l_M1X1(CpuState* cpu) {
  KIT_ENTER("process_vram_dma_queue_l_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0x8B}, {0x4B}, {0xAB}, {0x20, 0xDF, 0xE3}));
  push8(cpu, cpu->db);
  // The near routine reads its selector and table through DB, so bank $00 is put there first. The
  // RTS inside returns here with 8-bit widths, which the one-byte pull below relies on to find the
  // saved DB.
  push8(cpu, kBank);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  KIT_CALL(jsr(cpu, F, 0x00E3DA, 0x00E3DF, kB_process_vram));
  block(cpu, F, KIT_COST(1, 1, {0xAB}, {0x6B}));
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  return rtl(cpu, F, 0x00E3DE);
}

// ---- tilemap transfer queue consumer ----

// Walks one tilemap list at A:X. Each entry carries its VRAM word address, a
// length and mode word and its payload: data to write, one fill word (high
// bytes through $2119, then low bytes through $2118) or a 24-bit RAM
// destination for a VRAM read-back. Every transfer starts with one 16-bit
// store of $0100 to $420A, which leaves VTIMEH at $00.
int process_tilemap_dma_queue_M1X0(CpuState* cpu) {
  KIT_ENTER("process_tilemap_dma_queue_M1X0", kBank);
  // Expects A 8 bits and X 16 bits wide, with the list's bank in A. It also keeps that bank in $00
  // for the DMA source. It returns with both widths at 8 bits, not with those it was entered with.
  charge(cpu, F, KIT_COST(1, 0, {0x8B}, {0x48}, {0xAB}, {0x85, 0x00}, {0xC2, 0x20}));
  push8(cpu, cpu->db);
  push8(cpu, uint8_t(cpu->a));
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  wr8(cpu, dp(cpu, F, 0x00), uint8_t(cpu->a));
  rep(cpu, 0x20);
  for (;;) {
    block(cpu, F, KIT_COST(0, 0, {0xBC, 0x00, 0x00}, {0x30, 0x00}));
    ldy16(cpu, rd16(cpu, absi(cpu, F, 0x0000, cpu->x)));
    // An entry starts with its VRAM address. A word with bit 15 set ends the list, so a list may
    // be empty from the start.
    if (cpu->n) break;
    block(cpu, F,
          KIT_COST(0, 0, {0xBD, 0x02, 0x00}, {0x29, 0xFF, 0x1F}, {0x1A}, {0x85, 0x01}, {0x85, 0x03},
                   {0xA9, 0x80, 0x00}, {0x3C, 0x02, 0x00}, {0x10, 0x00}));
    lda16(cpu, rd16(cpu, absi(cpu, F, 0x0002, cpu->x)));
    // The low 13 bits hold the length minus 1, so $003F means 64 bytes. $01 is the transfer count
    // and $03 the payload size to skip afterwards; fills and read-backs change $03.
    cpu->a = and16(cpu, cpu->a, 0x1FFF);
    cpu->a = inc16(cpu, cpu->a);
    wr16(cpu, dp(cpu, F, 0x01), cpu->a);
    wr16(cpu, dp(cpu, F, 0x03), cpu->a);
    lda16(cpu, 0x0080);
    // BIT copies bits 15 and 14 of the mode word into N and V. Bit 15 picks a VRAM step of 32
    // words ($81, a column) over 1 ($80, a row). V is tested much later to detect a fill, so
    // nothing in between may change it.
    bit16(cpu, cpu->a, rd16(cpu, absi(cpu, F, 0x0002, cpu->x)));
    if (!cpu->n) {
      taken(cpu, F);
    } else {
      block(cpu, F, KIT_COST(0, 0, {0xA9, 0x81, 0x00}));
      lda16(cpu, 0x0081);
    }
    block(cpu, F,
          KIT_COST(0, 0, {0x8F, 0x15, 0x21, 0x00}, {0x85, 0x05}, {0x98}, {0x8F, 0x16, 0x21, 0x00},
                   {0xBD, 0x02, 0x00}, {0x29, 0x00, 0x20}, {0xF0, 0x00}));
    // The 16-bit store also hits $2116, which does no harm only because the VRAM address is
    // written right after it. The two stores must keep this order.
    wr16(cpu, lng(0x00, 0x2115), cpu->a);
    wr16(cpu, dp(cpu, F, 0x05), cpu->a);
    lda16(cpu, cpu->y);
    wr16(cpu, lng(0x00, 0x2116), cpu->a);
    lda16(cpu, rd16(cpu, absi(cpu, F, 0x0002, cpu->x)));
    cpu->a = and16(cpu, cpu->a, 0x2000);
    if (!cpu->z) {
      // Read-back: A1T0/A1B0 from the payload, one discarded read of the port.
      block(cpu, F,
            KIT_COST(0, 0, {0xA9, 0x03, 0x00}, {0x85, 0x03}, {0xBD, 0x04, 0x00}, {0x8F, 0x02, 0x43, 0x00},
                     {0xBD, 0x05, 0x00}, {0x8F, 0x03, 0x43, 0x00}, {0xAF, 0x39, 0x21, 0x00},
                     {0xA9, 0x81, 0x39}, {0x80, 0x00}));
      lda16(cpu, 0x0003);
      wr16(cpu, dp(cpu, F, 0x03), cpu->a);
      // Two overlapping words load the three address bytes: offset 4 goes to $4302-$4303, and
      // offset 5 to $4303-$4304. The payload is just this address, so $03 is 3.
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x0004, cpu->x)));
      wr16(cpu, lng(0x00, 0x4302), cpu->a);
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x0005, cpu->x)));
      wr16(cpu, lng(0x00, 0x4303), cpu->a);
      // VRAM reads come from a prefetch buffer, so the first word read after setting the address
      // is stale and has to be thrown away. $3981 then sets the direction from port to memory and
      // port $2139.
      lda16(cpu, rd16(cpu, lng(0x00, 0x2139)));
      lda16(cpu, 0x3981);
    } else {
      taken(cpu, F);
      block(cpu, F, KIT_COST(0, 0, {0xA5, 0x00}, {0x8F, 0x04, 0x43, 0x00}, {0xA0, 0x01, 0x18}, {0x50, 0x00}));
      lda16(cpu, rd16(cpu, dp(cpu, F, 0x00)));
      // The word at $00 puts the bank in $4304. Its high byte falls into $4305, which is written
      // again before the transfer starts.
      wr16(cpu, lng(0x00, 0x4304), cpu->a);
      ldy16(cpu, 0x1801);
      if (!cpu->v) {
        taken(cpu, F);
      } else {
        // Fill: the high bytes first from the fill word's second byte, then
        // the low bytes below.
        block(cpu, F,
              KIT_COST(0, 0, {0x46, 0x01}, {0xA9, 0x02, 0x00}, {0x85, 0x03}, {0xA9, 0x08, 0x19},
                       {0x8F, 0x00, 0x43, 0x00}, {0x8A}, {0x18}, {0x69, 0x05, 0x00}, {0x8F, 0x02, 0x43, 0x00},
                       {0xA5, 0x01}, {0x8F, 0x05, 0x43, 0x00}, {0xA9, 0x00, 0x01}, {0x8F, 0x0A, 0x42, 0x00},
                       {0xA5, 0x05}, {0x29, 0x7F, 0x00}, {0x8F, 0x15, 0x21, 0x00}, {0xBD, 0x00, 0x00},
                       {0x8F, 0x16, 0x21, 0x00}, {0xA0, 0x08, 0x18}));
        Ea len = dp(cpu, F, 0x01);
        // A fill sends high and low bytes in separate passes, so each pass covers half the byte
        // count: 64 bytes become 32 words. The payload is only the 2-byte fill word. $1908 means a
        // fixed source address and port $2119.
        wr16(cpu, len, lsr16(cpu, rd16(cpu, len)));
        lda16(cpu, 0x0002);
        wr16(cpu, dp(cpu, F, 0x03), cpu->a);
        lda16(cpu, 0x1908);
        wr16(cpu, lng(0x00, 0x4300), cpu->a);
        lda16(cpu, cpu->x);
        clc(cpu);
        // Four header bytes plus 1 reaches the fill word's second byte, the high one. The second
        // pass below uses offset 4 for the low byte.
        cpu->a = adc16(cpu, cpu->a, 0x0005);
        wr16(cpu, lng(0x00, 0x4302), cpu->a);
        lda16(cpu, rd16(cpu, dp(cpu, F, 0x01)));
        wr16(cpu, lng(0x00, 0x4305), cpu->a);
        lda16(cpu, 0x0100);
        // The store covers $420A and $420B, so the $01 in the high byte starts channel 0. The
        // write to $4305 must come before it, and again before the second pass, because a finished
        // transfer has counted it down to 0.
        wr16(cpu, lng(0x00, 0x420A), cpu->a);
        lda16(cpu, rd16(cpu, dp(cpu, F, 0x05)));
        // Clearing bit 7 of the $2115 value makes the address step after a write to $2118 instead
        // of $2119. Without it the low-byte pass would stay on one word. The VRAM address is set
        // back to the start for this pass.
        cpu->a = and16(cpu, cpu->a, 0x007F);
        wr16(cpu, lng(0x00, 0x2115), cpu->a);
        lda16(cpu, rd16(cpu, absi(cpu, F, 0x0000, cpu->x)));
        wr16(cpu, lng(0x00, 0x2116), cpu->a);
        ldy16(cpu, 0x1808);
      }
      block(cpu, F, KIT_COST(0, 0, {0x8A}, {0x18}, {0x69, 0x04, 0x00}, {0x8F, 0x02, 0x43, 0x00}, {0x98}));
      lda16(cpu, cpu->x);
      clc(cpu);
      cpu->a = adc16(cpu, cpu->a, 0x0004);
      wr16(cpu, lng(0x00, 0x4302), cpu->a);
      lda16(cpu, cpu->y);
    }
    block(cpu, F,
          KIT_COST(0, 0, {0x8F, 0x00, 0x43, 0x00}, {0xA5, 0x01}, {0x8F, 0x05, 0x43, 0x00}, {0xA9, 0x00, 0x01},
                   {0x8F, 0x0A, 0x42, 0x00}, {0x8A}, {0x18}, {0x69, 0x04, 0x00}, {0x65, 0x03}, {0xAA},
                   {0x4C, 0x51, 0xE4}));
    wr16(cpu, lng(0x00, 0x4300), cpu->a);
    lda16(cpu, rd16(cpu, dp(cpu, F, 0x01)));
    wr16(cpu, lng(0x00, 0x4305), cpu->a);
    lda16(cpu, 0x0100);
    wr16(cpu, lng(0x00, 0x420A), cpu->a);
    lda16(cpu, cpu->x);
    clc(cpu);
    cpu->a = adc16(cpu, cpu->a, 0x0004);
    // The next entry is 4 header bytes plus the payload away. A 64-byte data entry at $4002 leads
    // to $4046. The second ADC has no CLC and relies on the first not wrapping past $FFFF.
    cpu->a = adc16(cpu, cpu->a, rd16(cpu, dp(cpu, F, 0x03)));
    ldx16(cpu, cpu->a);
  }
  taken(cpu, F);
  block(cpu, F, KIT_COST(0, 0, {0xE2, 0x30}, {0xAB}, {0x60}));
  sep(cpu, 0x30);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  return rts(cpu, F, 0x00E49E);
}

// Chooses the tilemap list by the selector at $0127 and runs it; after a run
// with selector 0 the default list at $7E:4000 is left empty.
int prepare_tilemap_dma_queue_M1X1(CpuState* cpu) {
  KIT_ENTER("prepare_tilemap_dma_queue_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0xC2, 0x10}, {0xAC, 0x27, 0x01}, {0xBE, 0x83, 0xE3}, {0xB9, 0x85, 0xE3},
                  {0x20, 0x4A, 0xE4}));
  rep(cpu, 0x10);
  // The selector is a byte offset into a table of 3-byte entries, address at $E383 and bank at
  // $E385, read through DB. It is read as a word, so $0128 counts as its high byte.
  ldy16(cpu, rd16(cpu, abs(cpu, 0x0127)));
  ldx16(cpu, rd16(cpu, absi(cpu, F, 0xE383, cpu->y)));
  lda8(cpu, rd8(cpu, absi(cpu, F, 0xE385, cpu->y)));
  KIT_CALL(jsr(cpu, F, 0x00E3B5, 0x00E44A, kB_process_tilemap));
  block(cpu, F, KIT_COST(1, 1, {0xAD, 0x27, 0x01}, {0xD0, 0x00}));
  // The selector is read again because the transfer routine does not keep Y. A zero in A is then
  // reused for the stores below.
  lda8(cpu, rd8(cpu, abs(cpu, 0x0127)));
  if (cpu->z) {
    block(cpu, F,
          KIT_COST(1, 1, {0x8F, 0x00, 0x40, 0x7E}, {0x8F, 0x01, 0x40, 0x7E}, {0x3A}, {0x8F, 0x03, 0x40, 0x7E}));
    wr8(cpu, lng(0x7E, 0x4000), uint8_t(cpu->a));
    wr8(cpu, lng(0x7E, 0x4001), uint8_t(cpu->a));
    // The decrement turns A from 0 into $FF. Stored at $4003 it sets bit 15 of the word at $4002,
    // which the consumer reads as the end of a list.
    set_a8(cpu, dec8(cpu, uint8_t(cpu->a)));
    wr8(cpu, lng(0x7E, 0x4003), uint8_t(cpu->a));
  } else {
    taken(cpu, F);
  }
  block(cpu, F, KIT_COST(1, 1, {0x9C, 0x27, 0x01}, {0x60}));
  wr8(cpu, abs(cpu, 0x0127), 0);
  return rts(cpu, F, 0x00E3CD);
}

// Long-callable form: runs the tilemap list with DB = $00 and restores DB.
int prepare_tilemap_dma_queue_l_M1X1(CpuState* cpu) {
  KIT_ENTER("prepare_tilemap_dma_queue_l_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0x8B}, {0x4B}, {0xAB}, {0x20, 0xAA, 0xE3}));
  push8(cpu, cpu->db);
  push8(cpu, kBank);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  KIT_CALL(jsr(cpu, F, 0x00E37E, 0x00E3AA, kB_prepare_tilemap));
  block(cpu, F, KIT_COST(1, 1, {0xAB}, {0x6B}));
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  return rtl(cpu, F, 0x00E382);
}

// ---- OAM upload and tilemap strip upload ----

// Copies the 544-byte sprite attribute shadow at $00:096D into OAM.
int CODE_00D4C3_M1X1(CpuState* cpu) {
  KIT_ENTER("CODE_00D4C3_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0xC2, 0x20}, {0x9C, 0x02, 0x21}, {0x9C, 0x00, 0x43}, {0xA9, 0x04, 0x6D},
                  {0x8D, 0x01, 0x43}, {0xA9, 0x09, 0x00}, {0x8D, 0x03, 0x43}, {0xA9, 0x20, 0x02},
                  {0x8D, 0x05, 0x43}, {0xA2, 0x01}, {0x8E, 0x0B, 0x42}, {0xE2, 0x20}, {0x60}));
  rep(cpu, 0x20);
  // Transfers restart at OAM address 0. The 16-bit store also clears $2103.
  wr16(cpu, abs(cpu, 0x2102), 0);
  wr16(cpu, abs(cpu, 0x4300), 0);
  lda16(cpu, 0x6D04);
  // The stores are shifted by one byte: $04 goes to $4301 (port $2104) and $6D to $4302, then $09
  // to $4303 and bank $00 to $4304, giving source $00:096D. The request list uses the same RAM
  // from $096D on, so the two cannot be live at once.
  wr16(cpu, abs(cpu, 0x4301), cpu->a);
  lda16(cpu, 0x0009);
  wr16(cpu, abs(cpu, 0x4303), cpu->a);
  lda16(cpu, 0x0220);
  wr16(cpu, abs(cpu, 0x4305), cpu->a);
  ldx8(cpu, 0x01);
  wr8(cpu, abs(cpu, 0x420B), 0x01);
  sep(cpu, 0x20);
  return rts(cpu, F, 0x00D4E4);
}

// Long-callable strip upload: D = $420B puts the channel-0 registers and
// MDMAEN in the direct page.
int CODE_00DB94_M1X1(CpuState* cpu) {
  KIT_ENTER("CODE_00DB94_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0xC2, 0x20}, {0x0B}, {0xA9, 0x0B, 0x42}, {0x5B}, {0xA9, 0x01, 0x18}, {0x85, 0xF5},
                  {0xA2, 0x01}, {0x20, 0xA9, 0xDB}));
  rep(cpu, 0x20);
  push16(cpu, cpu->dp);
  lda16(cpu, 0x420B);
  // With D at $420B, direct-page offset $F5 is $4300, $F7 is $4302, $FA is $4305 and $00 is $420B
  // itself. D has to be restored before the return, since other code finds its variables there.
  cpu->dp = cpu->a;
  nz16(cpu, cpu->dp);
  lda16(cpu, 0x1801);
  wr16(cpu, dp(cpu, F, 0xF5), cpu->a);
  // X holds the channel bit for the whole called routine, which starts each transfer by storing X
  // at direct-page offset $00.
  ldx8(cpu, 0x01);
  KIT_CALL(jsr(cpu, F, 0x00DBA2, 0x00DBA9, kB_strip_upload));
  block(cpu, F, KIT_COST(0, 1, {0x2B}, {0xE2, 0x20}, {0x6B}));
  cpu->dp = pull16(cpu);
  nz16(cpu, cpu->dp);
  sep(cpu, 0x20);
  return rtl(cpu, F, 0x00DBA8);
}

// Two 64-byte tilemap columns (VRAM steps 32 words) and four row runs from
// the cartridge RAM window, each part only when its request byte is set.
int CODE_00DBA9_M0X1(CpuState* cpu) {
  KIT_ENTER("CODE_00DBA9_M0X1", kBank);
  charge(cpu, F,
         KIT_COST(0, 1, {0xA0, 0x00}, {0x84, 0xF9}, {0xA0, 0x81}, {0x8C, 0x15, 0x21}, {0xAC, 0x77, 0x00},
                  {0xF0, 0x00}));
  ldy8(cpu, 0x00);
  // Depends on its caller for D = $420B, for X = 1 and for $1801 in $4300. Offset $F9 is $4304, so
  // the source bank is $00. The request bytes and addresses below are read as absolute because the
  // direct page is moved away from them.
  wr8(cpu, dp(cpu, F, 0xF9), 0x00);
  ldy8(cpu, 0x81);
  wr8(cpu, abs(cpu, 0x2115), 0x81);
  ldy8(cpu, rd8(cpu, abs(cpu, 0x0077)));
  if (!cpu->z) {
    block(cpu, F,
          KIT_COST(0, 1, {0xA9, 0xAA, 0x6D}, {0x85, 0xF7}, {0xAD, 0x7B, 0x00}, {0x8D, 0x16, 0x21}, {0xA0, 0x40},
                   {0x84, 0xFA}, {0x86, 0x00}, {0xAD, 0x7F, 0x00}, {0x8D, 0x16, 0x21}, {0x84, 0xFA},
                   {0x86, 0x00}, {0x9C, 0x77, 0x00}));
    lda16(cpu, 0x6DAA);
    // The source is set once for both columns. Channel 0 leaves its address just past the last
    // byte, so the first column takes $6DAA-$6DE9 and the second goes on from $6DEA.
    wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
    lda16(cpu, rd16(cpu, abs(cpu, 0x007B)));
    wr16(cpu, abs(cpu, 0x2116), cpu->a);
    ldy8(cpu, 0x40);
    // Only the low byte of the count is written, so $4306 has to be 0 already, as a finished
    // transfer leaves it. The count is written again for the second column because the first ran
    // it down.
    wr8(cpu, dp(cpu, F, 0xFA), uint8_t(cpu->y));
    wr8(cpu, dp(cpu, F, 0x00), uint8_t(cpu->x));
    lda16(cpu, rd16(cpu, abs(cpu, 0x007F)));
    wr16(cpu, abs(cpu, 0x2116), cpu->a);
    wr8(cpu, dp(cpu, F, 0xFA), uint8_t(cpu->y));
    wr8(cpu, dp(cpu, F, 0x00), uint8_t(cpu->x));
    wr16(cpu, abs(cpu, 0x0077), 0);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, KIT_COST(0, 1, {0xA0, 0x80}, {0x8C, 0x15, 0x21}, {0xAC, 0x79, 0x00}, {0xF0, 0x00}));
  ldy8(cpu, 0x80);
  wr8(cpu, abs(cpu, 0x2115), 0x80);
  ldy8(cpu, rd8(cpu, abs(cpu, 0x0079)));
  if (!cpu->z) {
    const uint32_t run_cost = KIT_COST(0, 1, {0xAD, 0x7D, 0x00}, {0x8D, 0x16, 0x21}, {0xAD, 0x83, 0x00},
                                       {0x85, 0xFA}, {0x86, 0x00});
    block(cpu, F, KIT_COST(0, 1, {0xA9, 0x2A, 0x6E}, {0x85, 0xF7}, {0x9C, 0x79, 0x00}) + 4 * run_cost);
    // $6E2A is the byte after the two columns. It is set explicitly, because the column part may
    // have been skipped.
    lda16(cpu, 0x6E2A);
    wr16(cpu, dp(cpu, F, 0xF7), cpu->a);
    // Each pair names the variables with a run's VRAM address and byte count. Four addresses share
    // two counts, at $0083 and $0087, and the runs read their source one after another, so the
    // order of the pairs decides which bytes go where.
    static const uint16_t kRuns[4][2] = {{0x007D, 0x0083}, {0x0081, 0x0087}, {0x0085, 0x0083}, {0x0089, 0x0087}};
    for (const auto& run : kRuns) {
      lda16(cpu, rd16(cpu, abs(cpu, run[0])));
      wr16(cpu, abs(cpu, 0x2116), cpu->a);
      lda16(cpu, rd16(cpu, abs(cpu, run[1])));
      wr16(cpu, dp(cpu, F, 0xFA), cpu->a);
      wr8(cpu, dp(cpu, F, 0x00), uint8_t(cpu->x));
    }
    wr16(cpu, abs(cpu, 0x0079), 0);
  } else {
    taken(cpu, F);
  }
  block(cpu, F, KIT_COST(0, 1, {0x60}));
  return rts(cpu, F, 0x00DC1B);
}

// Long-callable wrapper of the routine at $00:DFE2, which the interpreter runs.
int CODE_00E013_M1X1(CpuState* cpu) {
  KIT_ENTER("CODE_00E013_M1X1", kBank);
  charge(cpu, F, KIT_COST(1, 1, {0x20, 0xE2, 0xDF}));
  // All four body slots are null, so there is no translated body for $DFE2 at any width. The
  // wrapper turns a near routine ending in RTS into one callable with JSL.
  KIT_CALL(jsr(cpu, F, 0x00E013, 0x00DFE2, kB_none));
  block(cpu, F, KIT_COST(1, 1, {0x6B}));
  return rtl(cpu, F, 0x00E016);
}

// ---- level palette loaders ----

namespace {
// Word from one of the level's palette choice tables: table + 2 * choice.
uint16_t palette_choice(CpuState* cpu, const Frame& f, uint16_t choice_addr, uint16_t table) {
  lda16(cpu, rd16(cpu, abs(cpu, choice_addr)));
  cpu->a = asl16(cpu, cpu->a);
  // X stays at twice the choice on return, and load_level_palettes uses it to read a second table
  // at the same position. The result is both returned and in A, with N and Z set from it.
  ldx16(cpu, cpu->a);
  lda16(cpu, rd16(cpu, absi(cpu, f, table, cpu->x)));
  return cpu->a;
}

// Runs the copy commands from $00:B78A + X: rows of colours from $5F:A000 +
// the source offset into both palette images in bank $70, then returns for
// the routine (RTL at $00:BAE1). Both widths are 16 bits on entry.
int palette_loader(CpuState* cpu, const Frame& F) {
  // Expects the caller's DB on the stack and the slot words at $10 and up filled in. Each command
  // is 4 bytes: a source offset word, a colour index, and a byte with colours per row in the low
  // half and rows in the high half.
  block(cpu, F, KIT_COST(0, 0, {0xA9, 0x00, 0xA0}, {0x85, 0x00}, {0xA9, 0xA0, 0x5F}, {0x85, 0x01}));
  lda16(cpu, 0xA000);
  wr16(cpu, dp(cpu, F, 0x00), cpu->a);
  lda16(cpu, 0x5FA0);
  // The overlapping words build the pointer $5F:A000 at $00-$02: $00 and $A0 from the first store,
  // then $A0 again and $5F from this one.
  wr16(cpu, dp(cpu, F, 0x01), cpu->a);
  for (;;) {
    block(cpu, F, KIT_COST(0, 0, {0xBD, 0x8A, 0xB7}, {0x10, 0x00}));
    lda16(cpu, rd16(cpu, absi(cpu, F, 0xB78A, cpu->x)));
    if (cpu->n) {
      block(cpu, F, KIT_COST(0, 0, {0xC9, 0xFF, 0xFF}, {0xF0, 0x00}));
      // Any word with bit 15 set gets here, but only $FFFF ends the list. A word such as $8002
      // names the slot at $0012, whose content becomes the source offset.
      cmp16(cpu, cpu->a, 0xFFFF);
      if (cpu->z) {
        taken(cpu, F);
        break;
      }
      // A slot reference: the offset is the word at $00:0010 + (word AND $7FFF).
      block(cpu, F, KIT_COST(0, 0, {0x29, 0xFF, 0x7F}, {0xA8}, {0xB9, 0x10, 0x00}));
      cpu->a = and16(cpu, cpu->a, 0x7FFF);
      ldy16(cpu, cpu->a);
      lda16(cpu, rd16(cpu, absi(cpu, F, 0x0010, cpu->y)));
    } else {
      taken(cpu, F);
    }
    block(cpu, F,
          KIT_COST(0, 0, {0xA8}, {0xBD, 0x8D, 0xB7}, {0x29, 0x0F, 0x00}, {0x85, 0x03}, {0xBD, 0x8D, 0xB7},
                   {0x29, 0xF0, 0x00}, {0x4A}, {0x4A}, {0x4A}, {0x4A}, {0x85, 0x05}, {0xBD, 0x8C, 0xB7},
                   {0x29, 0xFF, 0x00}, {0x0A}, {0x85, 0x07}, {0xDA}));
    ldy16(cpu, cpu->a);
    lda16(cpu, rd16(cpu, absi(cpu, F, 0xB78D, cpu->x)));
    cpu->a = and16(cpu, cpu->a, 0x000F);
    // Both halves of the size byte must be 1 to 15. The counters are decremented before they are
    // tested, so a 0 would wrap and run 65536 times. Size $23 means 2 rows of 3 colours.
    wr16(cpu, dp(cpu, F, 0x03), cpu->a);
    lda16(cpu, rd16(cpu, absi(cpu, F, 0xB78D, cpu->x)));
    cpu->a = and16(cpu, cpu->a, 0x00F0);
    for (int i = 0; i < 4; i++) cpu->a = lsr16(cpu, cpu->a);
    wr16(cpu, dp(cpu, F, 0x05), cpu->a);
    lda16(cpu, rd16(cpu, absi(cpu, F, 0xB78C, cpu->x)));
    cpu->a = and16(cpu, cpu->a, 0x00FF);
    cpu->a = asl16(cpu, cpu->a);
    wr16(cpu, dp(cpu, F, 0x07), cpu->a);
    // X is saved because the copy loops use it as the destination offset; the command position
    // comes back with the pull after the last row.
    push16(cpu, cpu->x);
    for (;;) {
      block(cpu, F, KIT_COST(0, 0, {0xA6, 0x07}, {0xA5, 0x03}, {0x85, 0x09}));
      ldx16(cpu, rd16(cpu, dp(cpu, F, 0x07)));
      lda16(cpu, rd16(cpu, dp(cpu, F, 0x03)));
      wr16(cpu, dp(cpu, F, 0x09), cpu->a);
      for (;;) {
        block(cpu, F,
              KIT_COST(0, 0, {0xB7, 0x00}, {0x9F, 0x00, 0x20, 0x70}, {0x9F, 0x6C, 0x2D, 0x70}, {0xC8}, {0xC8},
                       {0xE8}, {0xE8}, {0xC6, 0x09}, {0xD0, 0x00}));
        lda16(cpu, rd16(cpu, dp_long_y(cpu, F, 0x00)));
        // The same colour goes to both images at the same offset. Y is not reset between rows, so
        // the source is packed without gaps.
        wr16(cpu, lngx(cpu, 0x70, 0x2000), cpu->a);
        wr16(cpu, lngx(cpu, 0x70, 0x2D6C), cpu->a);
        ldy16(cpu, uint16_t(cpu->y + 1));
        ldy16(cpu, uint16_t(cpu->y + 1));
        ldx16(cpu, uint16_t(cpu->x + 1));
        ldx16(cpu, uint16_t(cpu->x + 1));
        Ea left = dp(cpu, F, 0x09);
        wr16(cpu, left, dec16(cpu, rd16(cpu, left)));
        if (cpu->z) break;
        taken(cpu, F);
      }
      block(cpu, F, KIT_COST(0, 0, {0xA5, 0x07}, {0x18}, {0x69, 0x20, 0x00}, {0x85, 0x07}, {0xC6, 0x05}, {0xD0, 0x00}));
      lda16(cpu, rd16(cpu, dp(cpu, F, 0x07)));
      clc(cpu);
      // The next row starts 32 bytes, or 16 colours, on. Colour index $41 gives offset $82 for the
      // first row and $A2 for the second.
      cpu->a = adc16(cpu, cpu->a, 0x0020);
      wr16(cpu, dp(cpu, F, 0x07), cpu->a);
      Ea rows = dp(cpu, F, 0x05);
      wr16(cpu, rows, dec16(cpu, rd16(cpu, rows)));
      if (cpu->z) break;
      taken(cpu, F);
    }
    block(cpu, F, KIT_COST(0, 0, {0xFA}, {0xE8}, {0xE8}, {0xE8}, {0xE8}, {0x4C, 0x82, 0xBA}));
    ldx16(cpu, pull16(cpu));
    for (int i = 0; i < 4; i++) ldx16(cpu, uint16_t(cpu->x + 1));
  }
  block(cpu, F, KIT_COST(0, 0, {0xE2, 0x30}, {0xAB}, {0x6B}));
  sep(cpu, 0x30);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
  return rtl(cpu, F, 0x00BAE1);
}

// Leaves the caller's DB on the stack for palette_loader, which pulls it before returning. Code
// between the two must keep the stack level. A must be pushed and pulled in balance there too.
void enter_bank00_db(CpuState* cpu) {
  push8(cpu, cpu->db);
  push8(cpu, kBank);
  cpu->db = pull8(cpu);
  nz8(cpu, cpu->db);
}
}  // namespace

// The level's palettes: seven source slots from the palette choices, then
// the command list at offset $00.
int load_level_palettes_M1X1(CpuState* cpu) {
  KIT_ENTER("load_level_palettes_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0x8B}, {0x4B}, {0xAB}, {0xC2, 0x30}, {0xAD, 0x34, 0x01}, {0x0A}, {0x6D, 0x30, 0x01},
                  {0x85, 0x10}, {0xAD, 0x38, 0x01}, {0x0A}, {0xAA}, {0xBD, 0x74, 0xB8}, {0xAC, 0x18, 0x02},
                  {0xC0, 0x0A, 0x00}, {0xD0, 0x00}));
  enter_bank00_db(cpu);
  rep(cpu, 0x30);
  lda16(cpu, rd16(cpu, abs(cpu, 0x0134)));
  cpu->a = asl16(cpu, cpu->a);
  // The slot is 2 * $0134 + $0130. There is no CLC, so the sum relies on the shift leaving carry
  // 0, true while $0134 is below $8000.
  cpu->a = adc16(cpu, cpu->a, rd16(cpu, abs(cpu, 0x0130)));
  wr16(cpu, dp(cpu, F, 0x10), cpu->a);
  palette_choice(cpu, F, 0x0138, 0xB874);
  ldy16(cpu, rd16(cpu, abs(cpu, 0x0218)));
  cmp16(cpu, cpu->y, 0x000A);
  if (cpu->z) {
    block(cpu, F, KIT_COST(0, 0, {0xBD, 0xB4, 0xB8}));
    // When $0218 is $0A, the same position in the table at $B8B4 replaces the value just read.
    // This works because palette_choice left X at twice the choice.
    lda16(cpu, rd16(cpu, absi(cpu, F, 0xB8B4, cpu->x)));
  } else {
    taken(cpu, F);
  }
  block(cpu, F,
        KIT_COST(0, 0, {0x85, 0x12}, {0x18}, {0x69, 0x3C, 0x00}, {0x85, 0x1A}, {0xAD, 0x3C, 0x01}, {0x0A}, {0xAA},
                 {0xBD, 0xF4, 0xB8}, {0x85, 0x14}, {0xAD, 0x40, 0x01}, {0x0A}, {0xAA}, {0xBD, 0x74, 0xB9},
                 {0x85, 0x16}, {0xAD, 0x44, 0x01}, {0x0A}, {0xAA}, {0xBD, 0xF4, 0xB9}, {0x85, 0x18},
                 {0xAD, 0x83, 0x03}, {0x0A}, {0xAA}, {0xBD, 0x14, 0xBA}, {0x85, 0x1C}, {0xA2, 0x00, 0x00}));
  wr16(cpu, dp(cpu, F, 0x12), cpu->a);
  clc(cpu);
  cpu->a = adc16(cpu, cpu->a, 0x003C);
  // Slot $1A is always $3C bytes past slot $12, whichever table that came from, so the two sources
  // stay a fixed distance apart. It is the only one of the seven without a table of its own.
  wr16(cpu, dp(cpu, F, 0x1A), cpu->a);
  wr16(cpu, dp(cpu, F, 0x14), palette_choice(cpu, F, 0x013C, 0xB8F4));
  wr16(cpu, dp(cpu, F, 0x16), palette_choice(cpu, F, 0x0140, 0xB974));
  wr16(cpu, dp(cpu, F, 0x18), palette_choice(cpu, F, 0x0144, 0xB9F4));
  wr16(cpu, dp(cpu, F, 0x1C), palette_choice(cpu, F, 0x0383, 0xBA14));
  ldx16(cpu, 0x0000);
  return palette_loader(cpu, F);
}

// Palettes by the pair tables at $00:BAE2/$00:BAE6 (caller's X), list at $26.
int CODE_00BAEA_M1X1(CpuState* cpu) {
  KIT_ENTER("CODE_00BAEA_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0x8B}, {0x4B}, {0xAB}, {0xC2, 0x20}, {0xBD, 0xE2, 0xBA}, {0x85, 0x10}, {0x18},
                  {0x69, 0x02, 0x00}, {0x85, 0x12}, {0xBD, 0xE6, 0xBA}, {0x85, 0x14}, {0xA2, 0x26}, {0xC2, 0x10},
                  {0x4C, 0x78, 0xBA}));
  enter_bank00_db(cpu);
  rep(cpu, 0x20);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xBAE2, cpu->x)));
  wr16(cpu, dp(cpu, F, 0x10), cpu->a);
  clc(cpu);
  cpu->a = adc16(cpu, cpu->a, 0x0002);
  wr16(cpu, dp(cpu, F, 0x12), cpu->a);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0xBAE6, cpu->x)));
  wr16(cpu, dp(cpu, F, 0x14), cpu->a);
  // X is loaded while still 8 bits wide and then widened, which gives $0026 because the high byte
  // is 0. The loader needs both widths at 16 bits.
  ldx8(cpu, 0x26);
  rep(cpu, 0x10);
  return palette_loader(cpu, F);
}

// Palettes of level mode $0A: two slots, list at $D8.
int load_levelmode_0A_palettes_M1X1(CpuState* cpu) {
  KIT_ENTER("load_levelmode_0A_palettes_M1X1", kBank);
  charge(cpu, F,
         KIT_COST(1, 1, {0x8B}, {0x4B}, {0xAB}, {0xC2, 0x30}, {0xAD, 0x83, 0x03}, {0x0A}, {0xAA},
                  {0xBD, 0x14, 0xBA}, {0x85, 0x10}, {0xAD, 0x44, 0x01}, {0x0A}, {0xAA}, {0xBD, 0xF4, 0xB9},
                  {0x85, 0x12}, {0xA2, 0xD8, 0x00}, {0x4C, 0x78, 0xBA}));
  enter_bank00_db(cpu);
  rep(cpu, 0x30);
  wr16(cpu, dp(cpu, F, 0x10), palette_choice(cpu, F, 0x0383, 0xBA14));
  wr16(cpu, dp(cpu, F, 0x12), palette_choice(cpu, F, 0x0144, 0xB9F4));
  // The slots are filled from the same tables as $1C and $18 in load_level_palettes, but at $10
  // and $12, so the list at this offset has to refer to them by those places.
  ldx16(cpu, 0x00D8);
  return palette_loader(cpu, F);
}

// ---- ambient sprites ----

// Spawns an ambient sprite of type A: takes the highest free slot (or takes
// over the one before the last taken), clears and seeds its fields from the
// per-type tables in bank $0A and hands the slot offset back in Y.
int spawn_ambient_sprite_M0X1(CpuState* cpu) {
  KIT_ENTER("spawn_ambient_sprite_M0X1", kBank);
  charge(cpu, F, KIT_COST(0, 1, {0x48}, {0xA0, 0x3C}));
  push16(cpu, cpu->a);
  // Slots are 4 bytes apart, so offsets run from $3C down to 0, 16 in all. A zero word at $6EC0 +
  // Y marks a free slot. The type waits on the stack until the fields are cleared.
  ldy8(cpu, 0x3C);
  for (;;) {
    block(cpu, F, KIT_COST(0, 1, {0xB9, 0xC0, 0x6E}, {0xF0, 0x00}));
    lda16(cpu, rd16(cpu, absi(cpu, F, 0x6EC0, cpu->y)));
    if (cpu->z) {
      taken(cpu, F);
      break;
    }
    block(cpu, F, KIT_COST(0, 1, {0x88}, {0x88}, {0x88}, {0x88}, {0x10, 0x00}));
    for (int i = 0; i < 4; i++) ldy8(cpu, dec8(cpu, uint8_t(cpu->y)));
    // From slot 0 the four decrements reach $FC, which sets N and ends the search.
    if (!cpu->n) {
      taken(cpu, F);
      continue;
    }
    // Every slot busy.
    block(cpu, F, KIT_COST(0, 1, {0xAC, 0x4A, 0x7E}, {0x88}, {0x88}, {0x88}, {0x88}, {0x10, 0x00}));
    ldy8(cpu, rd8(cpu, abs(cpu, 0x7E4A)));
    // With no free slot, the one below the last taken over is reused, so repeated calls go round
    // all slots. A last offset of $08 gives $04; $00 gives $FC, which is replaced by $3C.
    for (int i = 0; i < 4; i++) ldy8(cpu, dec8(cpu, uint8_t(cpu->y)));
    if (!cpu->n) {
      taken(cpu, F);
    } else {
      block(cpu, F, KIT_COST(0, 1, {0xA0, 0x3C}));
      ldy8(cpu, 0x3C);
    }
    block(cpu, F, KIT_COST(0, 1, {0x8C, 0x4A, 0x7E}));
    wr8(cpu, abs(cpu, 0x7E4A), uint8_t(cpu->y));
    break;
  }
  // The slot's fields.
  block(cpu, F,
        KIT_COST(0, 1, {0xA9, 0x00, 0x00}, {0x99, 0xE0, 0x71}, {0x99, 0xE2, 0x71}, {0x99, 0xC0, 0x73},
                 {0x99, 0xA0, 0x70}, {0x99, 0x40, 0x71}, {0x99, 0x4C, 0x7E}, {0x99, 0x4E, 0x7E}, {0x99, 0x8C, 0x7E},
                 {0x99, 0x82, 0x77}, {0x99, 0x8E, 0x7E}, {0x99, 0xC2, 0x73}, {0x99, 0x20, 0x78}, {0x99, 0xC2, 0x6E},
                 {0x99, 0xE0, 0x76}, {0x99, 0x40, 0x76}, {0x99, 0x42, 0x76}, {0x99, 0x00, 0x75}, {0x99, 0xA0, 0x75},
                 {0x99, 0x80, 0x77}, {0xA9, 0xFF, 0xFF}, {0x99, 0x22, 0x73}, {0x99, 0xE2, 0x76}, {0xA9, 0xFF, 0x1F},
                 {0x99, 0x22, 0x78}, {0x68}, {0x99, 0x20, 0x73}, {0xDA}, {0xC2, 0x10}, {0x0A}, {0xAA}, {0xE2, 0x20},
                 {0x5A}, {0xBF, 0x9E, 0xB5, 0x0A}, {0xA0, 0x06, 0x00}));
  static const uint16_t kCleared[] = {0x71E0, 0x71E2, 0x73C0, 0x70A0, 0x7140, 0x7E4C, 0x7E4E, 0x7E8C, 0x7782, 0x7E8E,
                                      0x73C2, 0x7820, 0x6EC2, 0x76E0, 0x7640, 0x7642, 0x7500, 0x75A0, 0x7780};
  lda16(cpu, 0x0000);
  // Clearing includes $7140, which is written again later with the result of the key match. $6EC0
  // is not in the list; it is set near the end, when the other fields are ready.
  for (uint16_t a : kCleared) wr16(cpu, absi(cpu, F, a, cpu->y, true), cpu->a);
  lda16(cpu, 0xFFFF);
  wr16(cpu, absi(cpu, F, 0x7322, cpu->y, true), cpu->a);
  wr16(cpu, absi(cpu, F, 0x76E2, cpu->y, true), cpu->a);
  lda16(cpu, 0x1FFF);
  wr16(cpu, absi(cpu, F, 0x7822, cpu->y, true), cpu->a);
  lda16(cpu, pull16(cpu));
  wr16(cpu, absi(cpu, F, 0x7320, cpu->y, true), cpu->a);
  push8(cpu, uint8_t(cpu->x));
  rep(cpu, 0x10);
  // Twice the type indexes the tables in bank $0A, and X has to be 16 bits wide so that types from
  // $80 up do not wrap. The caller's X was pushed as one byte before widening and must be pulled
  // at that width.
  cpu->a = asl16(cpu, cpu->a);
  ldx16(cpu, cpu->a);
  sep(cpu, 0x20);
  push16(cpu, cpu->y);
  lda8(cpu, rd8(cpu, lngx(cpu, 0x0A, 0xB59E)));
  ldy16(cpu, 0x0006);
  // Key match against $6EB6-$6EBB, highest address first.
  for (;;) {
    block(cpu, F, KIT_COST(1, 0, {0xD9, 0xB5, 0x6E}, {0xF0, 0x00}));
    cmp8(cpu, uint8_t(cpu->a), rd8(cpu, absi(cpu, F, 0x6EB5, cpu->y)));
    if (cpu->z) {
      taken(cpu, F);
      block(cpu, F, KIT_COST(1, 0, {0x98}, {0x69, 0x06}, {0x0A}, {0x0A}));
      lda8(cpu, uint8_t(cpu->y));
      // The equal compare left carry 1, so the sum is Y + 7 and the result (Y + 7) * 4: a match at
      // Y = 6 gives $34, at Y = 1 gives $20. If nothing matches, Y has reached 0 and the value is
      // 0.
      set_a8(cpu, adc8(cpu, uint8_t(cpu->a), 0x06));
      set_a8(cpu, asl8(cpu, uint8_t(cpu->a)));
      set_a8(cpu, asl8(cpu, uint8_t(cpu->a)));
      break;
    }
    block(cpu, F, KIT_COST(1, 0, {0x88}, {0xD0, 0x00}));
    ldy16(cpu, dec16(cpu, cpu->y));
    if (!cpu->z) {
      taken(cpu, F);
      continue;
    }
    block(cpu, F, KIT_COST(1, 0, {0x98}, {0x80, 0x00}));
    lda8(cpu, uint8_t(cpu->y));
    break;
  }
  block(cpu, F,
        KIT_COST(1, 0, {0xC2, 0x20}, {0x29, 0xFF, 0x00}, {0x7A}, {0x99, 0x40, 0x71}, {0xBF, 0x9F, 0xB1, 0x0A},
                 {0x49, 0x30, 0x00}, {0x99, 0x02, 0x70}, {0xBF, 0x9E, 0xB1, 0x0A}, {0x29, 0xFF, 0x00},
                 {0x99, 0x62, 0x74}, {0xBF, 0x9D, 0xB3, 0x0A}, {0x29, 0x00, 0xFF}, {0x10, 0x00}));
  rep(cpu, 0x20);
  cpu->a = and16(cpu, cpu->a, 0x00FF);
  ldy16(cpu, pull16(cpu));
  wr16(cpu, absi(cpu, F, 0x7140, cpu->y, true), cpu->a);
  cpu->a = eor16(cpu, rd16(cpu, lngx(cpu, 0x0A, 0xB19F)), 0x0030);
  wr16(cpu, absi(cpu, F, 0x7002, cpu->y, true), cpu->a);
  cpu->a = and16(cpu, rd16(cpu, lngx(cpu, 0x0A, 0xB19E)), 0x00FF);
  wr16(cpu, absi(cpu, F, 0x7462, cpu->y, true), cpu->a);
  // Two signed bytes, each widened through its word's high byte.
  cpu->a = and16(cpu, rd16(cpu, lngx(cpu, 0x0A, 0xB39D)), 0xFF00);
  if (!cpu->n) {
    taken(cpu, F);
  } else {
    block(cpu, F, KIT_COST(0, 0, {0x09, 0xFF, 0x00}));
    cpu->a = ora16(cpu, cpu->a, 0x00FF);
  }
  block(cpu, F, KIT_COST(0, 0, {0xEB}, {0x99, 0x02, 0x75}, {0xBF, 0x9E, 0xB3, 0x0A}, {0x29, 0x00, 0xFF}, {0x10, 0x00}));
  xba(cpu);
  wr16(cpu, absi(cpu, F, 0x7502, cpu->y, true), cpu->a);
  cpu->a = and16(cpu, rd16(cpu, lngx(cpu, 0x0A, 0xB39E)), 0xFF00);
  if (!cpu->n) {
    taken(cpu, F);
  } else {
    block(cpu, F, KIT_COST(0, 0, {0x09, 0xFF, 0x00}));
    cpu->a = ora16(cpu, cpu->a, 0x00FF);
  }
  block(cpu, F,
        KIT_COST(0, 0, {0xEB}, {0x0A}, {0x0A}, {0x0A}, {0x0A}, {0x99, 0xA2, 0x75}, {0xBF, 0x9E, 0xAB, 0x0A},
                 {0x99, 0x60, 0x6F}, {0xBF, 0x9E, 0xAD, 0x0A}, {0x99, 0x62, 0x6F}, {0xBF, 0x9E, 0xAF, 0x0A},
                 {0x99, 0x00, 0x70}, {0xA9, 0x0E, 0x00}, {0x99, 0xC0, 0x6E}, {0xA9, 0xFF, 0x00}, {0x99, 0x60, 0x74},
                 {0xE2, 0x10}, {0xFA}, {0x6B}));
  xba(cpu);
  // The second signed byte is scaled by 16 after widening, so $FE becomes $FFFE and then $FFE0.
  // The sign survives because it was extended first.
  for (int i = 0; i < 4; i++) cpu->a = asl16(cpu, cpu->a);
  wr16(cpu, absi(cpu, F, 0x75A2, cpu->y, true), cpu->a);
  lda16(cpu, rd16(cpu, lngx(cpu, 0x0A, 0xAB9E)));
  wr16(cpu, absi(cpu, F, 0x6F60, cpu->y, true), cpu->a);
  lda16(cpu, rd16(cpu, lngx(cpu, 0x0A, 0xAD9E)));
  wr16(cpu, absi(cpu, F, 0x6F62, cpu->y, true), cpu->a);
  lda16(cpu, rd16(cpu, lngx(cpu, 0x0A, 0xAF9E)));
  wr16(cpu, absi(cpu, F, 0x7000, cpu->y, true), cpu->a);
  lda16(cpu, 0x000E);
  // The non-zero word marks the slot as taken, so the next search passes over it.
  wr16(cpu, absi(cpu, F, 0x6EC0, cpu->y, true), cpu->a);
  lda16(cpu, 0x00FF);
  wr16(cpu, absi(cpu, F, 0x7460, cpu->y, true), cpu->a);
  sep(cpu, 0x10);
  ldx8(cpu, pull8(cpu));
  return rtl(cpu, F, 0x008C10);
}

// ---- audio-processor upload and music sets ----

namespace {
inline uint8_t a8(const CpuState* c) { return uint8_t(c->a); }
inline void set_i(CpuState* c, uint8_t v) {
  // The flag byte is changed directly, so sync_p has to follow to bring the rest of the status
  // into line with it.
  c->i = v;
  sync_p(c);
}
// CMP $2140 / BNE back until port 0 reads A (8 bits).
inline void wait_port0_8(CpuState* cpu, const Frame& F) {
  for (;;) {
    port_block(cpu, F, 0);
    port_sync();
    const uint8_t v = rd8(cpu, abs(cpu, 0x2140));
    charge(cpu, F, KIT_COST(1, 0, {0xCD, 0x40, 0x21}, {0xD0, 0x00}));
    // The loop ends only on equality, and an equal compare leaves carry 1. The upload's counter
    // arithmetic relies on that. V is untouched, which the block header code needs.
    cmp8(cpu, a8(cpu), v);
    if (cpu->z) return;
    taken(cpu, F);
  }
}
}  // namespace

// Sends {size, destination, bytes} blocks from the source streams at
// [$00] (then the pointers at $0003 + 3n, $000C more of them) to the audio
// processor's boot loader, and finally its start command.
int SPC700Upload_M1X1(CpuState* cpu) {
  Frame F;
  // The prologue is split in two so that the scheduler check falls between the halves. On that
  // path pop() comes before the yield, and none of the handshake is run here.
  prologue_push(cpu, F, "SPC700Upload_M1X1", kBank);
  // Under the scanline scheduler the interpreter runs the handshake.
  if (interp_bridge_in_lle_scheduler()) {
    pop();
    return interp_bridge_lle_yield_unwind(cpu, 0x00841F);
  }
  prologue_rest(cpu, F);
  charge(cpu, F, KIT_COST(1, 1, {0x08}, {0xC2, 0x30}, {0xA9, 0xAA, 0xBB}, {0xA0, 0x00, 0x00}));
  php(cpu);
  rep(cpu, 0x30);
  // The boot loader shows $AA in port 0 and $BB in port 1 when ready, so one 16-bit compare checks
  // both.
  lda16(cpu, 0xBBAA);
  ldy16(cpu, 0x0000);
  for (;;) {  // the loader's ready signal
    port_block(cpu, F, 0);
    port_sync();
    const uint16_t v = rd16(cpu, abs(cpu, 0x2140));
    charge(cpu, F, KIT_COST(0, 0, {0xCD, 0x40, 0x21}, {0xD0, 0x00}));
    cmp16(cpu, cpu->a, v);
    if (cpu->z) break;
    taken(cpu, F);
  }
  block(cpu, F, KIT_COST(0, 0, {0xE2, 0x20}, {0xA9, 0xCC}, {0x80, 0x00}));
  sep(cpu, 0x20);
  lda8(cpu, 0xCC);
  goto block_header;

first_byte:
  block(cpu, F, KIT_COST(1, 0, {0xB7, 0x00}, {0xC8}, {0xEB}, {0xA9, 0x00}, {0x80, 0x00}));
  lda8(cpu, rd8(cpu, dp_long_y(cpu, F, 0x00)));
  // The first byte goes out with counter 0. The data byte moves into B and the counter into A, so
  // that one 16-bit store can send both.
  ldy16(cpu, inc16(cpu, cpu->y));
  xba(cpu);
  lda8(cpu, 0x00);
  goto send_pair;

next_byte:
  block(cpu, F, KIT_COST(1, 0, {0xEB}, {0xB7, 0x00}, {0xC8}, {0xEB}));
  // The counter sits in B while the next byte is fetched, then the two swap back. Only after the
  // processor has echoed the old counter is it raised and sent with the new byte.
  xba(cpu);
  lda8(cpu, rd8(cpu, dp_long_y(cpu, F, 0x00)));
  ldy16(cpu, inc16(cpu, cpu->y));
  xba(cpu);
  wait_port0_8(cpu, F);  // echo of the previous counter
  block(cpu, F, KIT_COST(1, 0, {0x1A}));
  set_a8(cpu, inc8(cpu, a8(cpu)));

send_pair:
  // Port 0 = counter, port 1 = data byte.
  port_block(cpu, F, KIT_COST(1, 0, {0xC2, 0x20}));
  rep(cpu, 0x20);
  port_sync();
  // Both ports must be written by one store: the loader acts when port 0 changes, and the data in
  // port 1 has to be there by then.
  wr16(cpu, abs(cpu, 0x2140), cpu->a);
  charge(cpu, F, KIT_COST(0, 0, {0x8D, 0x40, 0x21}, {0xE2, 0x20}, {0xCA}, {0xD0, 0x00}));
  sep(cpu, 0x20);
  ldx16(cpu, dec16(cpu, cpu->x));
  if (!cpu->z) {
    taken(cpu, F);
    goto next_byte;
  }
  wait_port0_8(cpu, F);
  for (;;) {  // next block's port-0 value: counter + 4, never 0
    block(cpu, F, KIT_COST(1, 0, {0x69, 0x03}, {0xF0, 0x00}));
    // Carry is 1 after the echo, so this adds 4: counter $0F becomes $13. From $FC the result is
    // 0, which is not allowed, and the loop adds 3 plus the carry from the wrap to reach 4.
    set_a8(cpu, adc8(cpu, a8(cpu), 0x03));
    if (!cpu->z) break;
    taken(cpu, F);
  }

block_header:
  block(cpu, F, KIT_COST(1, 0, {0x48}, {0xC2, 0x20}, {0xB7, 0x00}, {0xD0, 0x00}));
  // The port-0 value for the new block is kept on the stack, as A is needed for the size word. The
  // header pulls it again just before sending it.
  push8(cpu, a8(cpu));
  rep(cpu, 0x20);
  lda16(cpu, rd16(cpu, dp_long_y(cpu, F, 0x00)));
  if (!cpu->z) {
    taken(cpu, F);
    goto header;
  }
  block(cpu, F, KIT_COST(0, 0, {0xCE, 0x0C, 0x00}, {0x30, 0x00}));
  {
    uint16_t n = dec16(cpu, rd16(cpu, abs(cpu, 0x000C)));
    wr16(cpu, abs(cpu, 0x000C), n);
  }
  // With no source left, the header runs with size 0 still in A. It then sends the word after the
  // size as the start address and a 0 command. DEC on memory leaves A unchanged, which this
  // depends on.
  if (cpu->n) {
    taken(cpu, F);
    goto header;
  }
  // Next source: the pointer at $0003 + 3 * count.
  block(cpu, F,
        KIT_COST(0, 0, {0xAD, 0x0C, 0x00}, {0x0A}, {0x6D, 0x0C, 0x00}, {0xA8}, {0xB9, 0x03, 0x00}, {0x85, 0x00},
                 {0xB9, 0x04, 0x00}, {0x85, 0x01}, {0xA0, 0x00, 0x00}, {0xB7, 0x00}));
  lda16(cpu, rd16(cpu, abs(cpu, 0x000C)));
  cpu->a = asl16(cpu, cpu->a);
  // Three times the count picks the pointer, so further sources are taken from the highest down. A
  // count of 1 reads $0006-$0008, a count of 0 then $0003-$0005.
  cpu->a = adc16(cpu, cpu->a, rd16(cpu, abs(cpu, 0x000C)));
  ldy16(cpu, cpu->a);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0x0003, cpu->y)));
  wr16(cpu, dp(cpu, F, 0x00), cpu->a);
  lda16(cpu, rd16(cpu, absi(cpu, F, 0x0004, cpu->y)));
  wr16(cpu, dp(cpu, F, 0x01), cpu->a);
  ldy16(cpu, 0x0000);
  lda16(cpu, rd16(cpu, dp_long_y(cpu, F, 0x00)));

header:
  port_block(cpu, F, KIT_COST(0, 0, {0xAA}, {0xC8}, {0xC8}, {0xB7, 0x00}, {0xC8}, {0xC8}));
  ldx16(cpu, cpu->a);
  ldy16(cpu, inc16(cpu, cpu->y));
  ldy16(cpu, inc16(cpu, cpu->y));
  lda16(cpu, rd16(cpu, dp_long_y(cpu, F, 0x00)));
  ldy16(cpu, inc16(cpu, cpu->y));
  ldy16(cpu, inc16(cpu, cpu->y));
  port_sync();
  wr16(cpu, abs(cpu, 0x2142), cpu->a);
  charge(cpu, F, KIT_COST(0, 0, {0x8D, 0x42, 0x21}, {0xE2, 0x20}, {0xA9, 0x00}, {0xE0, 0x01, 0x00}, {0x2A}));
  sep(cpu, 0x20);
  lda8(cpu, 0x00);
  cmp16(cpu, cpu->x, 0x0001);
  // The compare sets carry for a size of 1 or more, and the rotate turns it into the command: 1
  // for a data block, 0 for start. It also leaves carry 0 for the addition below.
  set_a8(cpu, rol8(cpu, a8(cpu)));
  port_sync();
  wr8(cpu, abs(cpu, 0x2141), a8(cpu));
  charge(cpu, F, KIT_COST(1, 0, {0x8D, 0x41, 0x21}, {0x69, 0x7F}, {0x68}));
  // 1 + $7F = $80 overflows and sets V, while 0 + $7F does not. V keeps this answer through the
  // pull, the store and the echo compare until the test below; the sum itself is thrown away.
  set_a8(cpu, adc8(cpu, a8(cpu), 0x7F));  // V: a data block follows
  lda8(cpu, pull8(cpu));
  port_sync();
  // Port 0 is written last, because its change tells the loader that the address and command in
  // the other ports are ready.
  wr8(cpu, abs(cpu, 0x2140), a8(cpu));
  charge(cpu, F, KIT_COST(1, 0, {0x8D, 0x40, 0x21}));
  wait_port0_8(cpu, F);
  block(cpu, F, KIT_COST(1, 0, {0x70, 0x00}));
  if (cpu->v) {
    taken(cpu, F);
    goto first_byte;
  }
  port_block(cpu, F, 0);
  for (uint16_t port = 0x2140; port <= 0x2143; port++) {
    port_sync();
    wr8(cpu, abs(cpu, port), 0);
    charge(cpu, F, KIT_COST(1, 0, {0x9C, 0x40, 0x21}));
  }
  charge(cpu, F, KIT_COST(1, 0, {0x28}, {0x60}));
  plp(cpu);
  return rts(cpu, F, 0x0084AB);
}

namespace {
const Bodies kUploadBodies = {{nullptr, nullptr, nullptr, SPC700Upload_M1X1}};

// Loads the data sets of the music index in $014E that are not loaded yet.
int music_sets(CpuState* cpu, Frame& F) {
  // Starts after the LDX, LDA and BMI that both callers already charge. A table byte with bit 7
  // set leaves $0B48 as it is.
  ldx8(cpu, rd8(cpu, abs(cpu, 0x014E)));
  lda8(cpu, rd8(cpu, lngx(cpu, 0x00, 0x851C)));
  if (cpu->n) {
    taken(cpu, F);
  } else {
    block(cpu, F, KIT_COST(1, 1, {0x8D, 0x48, 0x0B}));
    wr8(cpu, abs(cpu, 0x0B48), a8(cpu));
  }
  block(cpu, F, KIT_COST(1, 1, {0xE8}, {0xEC, 0x03, 0x02}, {0xD0, 0x00}));
  // $0203 holds the loaded index plus 1, so a cleared value does not look like index 0 being
  // loaded. If it matches, nothing is sent and the sound state stays as it is.
  ldx8(cpu, inc8(cpu, uint8_t(cpu->x)));
  cmp8(cpu, uint8_t(cpu->x), rd8(cpu, abs(cpu, 0x0203)));
  if (cpu->z) {
    block(cpu, F, KIT_COST(1, 1, {0x6B}));
    return rtl(cpu, F, 0x008558);
  }
  taken(cpu, F);
  block(cpu, F,
        KIT_COST(1, 1, {0x8E, 0x03, 0x02}, {0x9C, 0x05, 0x02}, {0xBF, 0x2E, 0x85, 0x00}, {0xAA}, {0x64, 0x0C},
                 {0x64, 0x0D}, {0x64, 0x0E}, {0xA0, 0x00}));
  wr8(cpu, abs(cpu, 0x0203), uint8_t(cpu->x));
  wr8(cpu, abs(cpu, 0x0205), 0);
  lda8(cpu, rd8(cpu, lngx(cpu, 0x00, 0x852E)));
  // X now is an offset into the set numbers at $84E8, where four bytes in a row describe the
  // wanted content of slots 0-3.
  ldx8(cpu, a8(cpu));
  wr8(cpu, dp(cpu, F, 0x0C), 0);
  wr8(cpu, dp(cpu, F, 0x0D), 0);
  wr8(cpu, dp(cpu, F, 0x0E), 0);
  ldy8(cpu, 0x00);
  for (;;) {  // slots 0-3
    block(cpu, F, KIT_COST(1, 1, {0xBF, 0xE8, 0x84, 0x00}, {0xD9, 0x07, 0x02}, {0xF0, 0x00}));
    lda8(cpu, rd8(cpu, lngx(cpu, 0x00, 0x84E8)));
    cmp8(cpu, a8(cpu), rd8(cpu, absi(cpu, F, 0x0207, cpu->y)));
    if (cpu->z) {
      taken(cpu, F);
    } else {
      block(cpu, F, KIT_COST(1, 1, {0x99, 0x07, 0x02}, {0xC9, 0xFF}, {0xF0, 0x00}));
      // The slot's record is updated even for $FF, which stands for no set. A set that was
      // replaced this way counts as not loaded and is sent again when next wanted.
      wr8(cpu, absi(cpu, F, 0x0207, cpu->y, true), a8(cpu));
      cmp8(cpu, a8(cpu), 0xFF);
      if (cpu->z) {
        taken(cpu, F);
      } else {
        // Append the set's stream pointer to the source list.
        block(cpu, F,
              KIT_COST(1, 1, {0xE6, 0x0C}, {0xDA}, {0x5A}, {0xAA}, {0xA4, 0x0E}, {0xBF, 0xAB, 0x84, 0x00},
                       {0x99, 0x00, 0x00}, {0xBF, 0xAC, 0x84, 0x00}, {0x99, 0x01, 0x00}, {0xBF, 0xAD, 0x84, 0x00},
                       {0x99, 0x02, 0x00}, {0xC8}, {0xC8}, {0xC8}, {0x84, 0x0E}, {0x7A}, {0xFA}));
        Ea count = dp(cpu, F, 0x0C);
        wr8(cpu, count, inc8(cpu, rd8(cpu, count)));
        push8(cpu, uint8_t(cpu->x));
        push8(cpu, uint8_t(cpu->y));
        // The set number is used unscaled as a byte offset into the 3-byte pointers at $84AB. X
        // and Y are saved around this, as they carry the table position and the slot number.
        ldx8(cpu, a8(cpu));
        ldy8(cpu, rd8(cpu, dp(cpu, F, 0x0E)));
        for (uint16_t k = 0; k < 3; k++) {
          lda8(cpu, rd8(cpu, lngx(cpu, 0x00, uint16_t(0x84AB + k))));
          // Pointers are stored from $0000 up, 3 bytes each, so four sets fill $00-$0B, right up
          // to the count at $0C. The upload reads the first through the direct page, so D must be
          // 0.
          wr8(cpu, absi(cpu, F, k, cpu->y, true), a8(cpu));
        }
        for (int k = 0; k < 3; k++) ldy8(cpu, inc8(cpu, uint8_t(cpu->y)));
        wr8(cpu, dp(cpu, F, 0x0E), uint8_t(cpu->y));
        ldy8(cpu, pull8(cpu));
        ldx8(cpu, pull8(cpu));
      }
    }
    block(cpu, F, KIT_COST(1, 1, {0xC8}, {0xE8}, {0xC0, 0x04}, {0xD0, 0x00}));
    ldy8(cpu, inc8(cpu, uint8_t(cpu->y)));
    ldx8(cpu, inc8(cpu, uint8_t(cpu->x)));
    cmp8(cpu, uint8_t(cpu->y), 0x04);
    if (cpu->z) break;
    taken(cpu, F);
  }
  block(cpu, F, KIT_COST(1, 1, {0xC6, 0x0C}, {0x30, 0x00}));
  {
    Ea count = dp(cpu, F, 0x0C);
    // The upload expects the number of sources after the first, hence the decrement. Three sets
    // give 2; they are then sent in the order first, third, second. With no sets the count goes
    // negative and the upload is skipped.
    wr8(cpu, count, dec8(cpu, rd8(cpu, count)));
  }
  if (cpu->n) {
    taken(cpu, F);
  } else {
    // Ask the sound program back to its loader, then upload with IRQs masked.
    port_block(cpu, F, KIT_COST(1, 1, {0x78}, {0xA9, 0xFF}));
    set_i(cpu, 1);
    lda8(cpu, 0xFF);
    port_sync();
    wr8(cpu, abs(cpu, 0x2140), a8(cpu));
    charge(cpu, F, KIT_COST(1, 1, {0x8D, 0x40, 0x21}, {0x20, 0x1F, 0x84}));
    KIT_CALL(jsr(cpu, F, 0x0085AF, 0x00841F, kUploadBodies));
    block(cpu, F, KIT_COST(1, 1, {0x58}));
    // Interrupts are enabled here whatever the caller's setting was. The upload's own PLP only
    // brings back the masked state set above.
    set_i(cpu, 0);
  }
  block(cpu, F, KIT_COST(1, 1, {0xA2, 0x03}));
  ldx8(cpu, 0x03);
  for (;;) {
    port_block(cpu, F, 0);
    const Ea port = absi(cpu, F, 0x2140, cpu->x, true);
    port_sync();
    wr8(cpu, port, 0);
    charge(cpu, F, KIT_COST(1, 1, {0x9E, 0x40, 0x21}, {0xCA}, {0x10, 0x00}));
    ldx8(cpu, dec8(cpu, uint8_t(cpu->x)));
    if (cpu->n) break;
    taken(cpu, F);
  }
  // Empty the sound queue and the sound state words.
  block(cpu, F,
        KIT_COST(1, 1, {0xC2, 0x20}, {0x9C, 0x4D, 0x00}, {0x9C, 0x4F, 0x00}, {0x9C, 0x53, 0x00}, {0x9C, 0x55, 0x00},
                 {0x9C, 0x57, 0x00}, {0x9C, 0x59, 0x00}, {0xE2, 0x20}, {0x6B}));
  rep(cpu, 0x20);
  // Clearing the word at $0057 empties the sound queue by setting its count to 0. A queued effect
  // would otherwise be taken up after the new music data arrived.
  for (uint16_t w : {0x004D, 0x004F, 0x0053, 0x0055, 0x0057, 0x0059}) wr16(cpu, abs(cpu, w), 0);
  sep(cpu, 0x20);
  return rtl(cpu, F, 0x0085D1);
}
}  // namespace

int set_level_music_M1X1(CpuState* cpu) {
  KIT_ENTER("set_level_music_M1X1", kBank);
  // Stores the index from X and goes on into the code that upload_music_data starts with, three
  // bytes later. The charged list therefore includes the opening instructions of music_sets.
  charge(cpu, F, KIT_COST(1, 1, {0x8E, 0x4E, 0x01}, {0xAE, 0x4E, 0x01}, {0xBF, 0x1C, 0x85, 0x00}, {0x30, 0x00}));
  wr8(cpu, abs(cpu, 0x014E), uint8_t(cpu->x));
  return music_sets(cpu, F);
}

int upload_music_data_M1X1(CpuState* cpu) {
  KIT_ENTER("upload_music_data_M1X1", kBank);
  // Works on the index already in $014E. The shared body does its own reads; only their cost is
  // charged here.
  charge(cpu, F, KIT_COST(1, 1, {0xAE, 0x4E, 0x01}, {0xBF, 0x1C, 0x85, 0x00}, {0x30, 0x00}));
  return music_sets(cpu, F);
}

// ---- entry stubs ----

#define B00_STUB(label, pc, m0x0, m0x1, m1x0, m1x1)                          \
  int label(CpuState* cpu) {                                                 \
    static const Bodies kBodies = {{m0x0, m0x1, m1x0, m1x1}};                \
    return stub(cpu, #label, pc, kBodies);                                   \
  }

// Each row gives a label, its address and its bodies in the order M0X0, M0X1, M1X0, M1X1. A body
// in the wrong slot would run with register widths it was not written for. A null slot means there
// is no translated body for those widths; random_number_gen, for example, has three bodies and
// none for M1X0.
B00_STUB(run_current_gamemode, 0x008150, nullptr, nullptr, nullptr, run_current_gamemode_M1X1)
B00_STUB(execute_ptr, 0x008365, nullptr, nullptr, nullptr, execute_ptr_M1X1)
B00_STUB(disable_nmi, 0x008239, nullptr, nullptr, nullptr, disable_nmi_M1X1)
B00_STUB(enable_nmi, 0x008245, nullptr, nullptr, nullptr, enable_nmi_M1X1)
B00_STUB(dma_wram_gen_purpose, 0x008288, nullptr, dma_wram_gen_purpose_M0X1, nullptr, nullptr)
B00_STUB(dma_init_gen_purpose, 0x0082AB, nullptr, dma_init_gen_purpose_M0X1, nullptr, nullptr)
B00_STUB(CODE_0082D0, 0x0082D0, nullptr, nullptr, nullptr, CODE_0082D0_M1X1)
B00_STUB(clear_basic_states, 0x00831C, nullptr, nullptr, nullptr, clear_basic_states_M1X1)
B00_STUB(gm1e_start_select_level_fade, 0x0083A8, nullptr, nullptr, nullptr, gm1e_start_select_level_fade_M1X1)
B00_STUB(gm_fade_screen_in_out, 0x0083CD, nullptr, nullptr, nullptr, gm_fade_screen_in_out_M1X1)
B00_STUB(gm_fade_alt, 0x0083F0, nullptr, nullptr, nullptr, gm_fade_alt_M1X1)
B00_STUB(gm16_world_end_cutscene_load, 0x0083FC, nullptr, nullptr, nullptr, gm16_world_end_cutscene_load_M1X1)
B00_STUB(random_number_gen, 0x008408, random_number_gen_M0X0, random_number_gen_M0X1, nullptr, random_number_gen_M1X1)
B00_STUB(push_sound_queue, 0x0085D2, push_sound_queue_M0X0, push_sound_queue_M0X1, nullptr, push_sound_queue_M1X1)
B00_STUB(init_scene_regs, 0x00BDA2, nullptr, nullptr, nullptr, init_scene_regs_M1X1)
B00_STUB(CODE_00BE39, 0x00BE39, nullptr, CODE_00BE39_M0X1, CODE_00BE39_M1X0, CODE_00BE39_M1X1)
B00_STUB(CODE_00BEA6, 0x00BEA6, CODE_00BEA6_M0X0, nullptr, nullptr, nullptr)
B00_STUB(copy_division_lookup_to_sram, 0x00BE26, nullptr, nullptr, nullptr, copy_division_lookup_to_sram_M1X1)
B00_STUB(next_irq, 0x00C431, nullptr, nullptr, nullptr, next_irq_M1X1)
B00_STUB(push_sound_queue_pres_x, 0x00E372, nullptr, nullptr, nullptr, push_sound_queue_pres_x_M1X1)
B00_STUB(CODE_00E507, 0x00E507, nullptr, nullptr, nullptr, CODE_00E507_M1X1)
B00_STUB(process_vram_dma_queue, 0x00E3DF, nullptr, nullptr, nullptr, process_vram_dma_queue_M1X1)
B00_STUB(process_vram_dma_queue_l, 0x00E3D7, nullptr, nullptr, nullptr, process_vram_dma_queue_l_M1X1)
B00_STUB(prepare_tilemap_dma_queue, 0x00E3AA, nullptr, nullptr, nullptr, prepare_tilemap_dma_queue_M1X1)
B00_STUB(prepare_tilemap_dma_queue_l, 0x00E37B, nullptr, nullptr, nullptr, prepare_tilemap_dma_queue_l_M1X1)
B00_STUB(process_tilemap_dma_queue, 0x00E44A, nullptr, nullptr, process_tilemap_dma_queue_M1X0, nullptr)
B00_STUB(CODE_00D4C3, 0x00D4C3, nullptr, nullptr, nullptr, CODE_00D4C3_M1X1)
B00_STUB(CODE_00DB94, 0x00DB94, nullptr, nullptr, nullptr, CODE_00DB94_M1X1)
B00_STUB(CODE_00DBA9, 0x00DBA9, nullptr, CODE_00DBA9_M0X1, nullptr, nullptr)
B00_STUB(CODE_00E013, 0x00E013, nullptr, nullptr, nullptr, CODE_00E013_M1X1)
B00_STUB(load_level_palettes, 0x00BA24, nullptr, nullptr, nullptr, load_level_palettes_M1X1)
B00_STUB(CODE_00BAEA, 0x00BAEA, nullptr, nullptr, nullptr, CODE_00BAEA_M1X1)
B00_STUB(load_levelmode_0A_palettes, 0x00BB90, nullptr, nullptr, nullptr, load_levelmode_0A_palettes_M1X1)
B00_STUB(spawn_ambient_sprite, 0x008B21, nullptr, spawn_ambient_sprite_M0X1, nullptr, nullptr)
B00_STUB(SPC700Upload, 0x00841F, nullptr, nullptr, nullptr, SPC700Upload_M1X1)
B00_STUB(set_level_music, 0x008543, nullptr, nullptr, nullptr, set_level_music_M1X1)
B00_STUB(upload_music_data, 0x008546, nullptr, nullptr, nullptr, upload_music_data_M1X1)

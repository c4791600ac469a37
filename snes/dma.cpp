#include "snes/dma.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/env.h"
#include "snes/cart.h"
#include "snes/chips/sdd1.h"
#include "snes/chips/superfx.h"
#include "snes/memory_map.h"
#include "snes/ppu/ppu.h"
#include "snes/ppu/ppu_port.h"
#include "snes/snes.h"
#include "snes/ppu/ws_shadow.h"

int g_dma_debug = -1;

namespace {

DmaVramNotifyHook s_vram_notify_hook = nullptr;
bool s_offmap_warned = false;
int s_cfg_lines[3];
int s_sdd1_arm_lines;
int s_ch_lines;
int s_sdd1_byte_lines;
int s_cgram_lines;
// Block moves allowed (general DMA and HDMA); off, every byte goes by its
// own step through the bus.
bool s_whole_moves = true;
// Where the general transfer's next byte falls, in master clocks after the
// beam's position (the bytes move while the beam stands where the transfer,
// or its chunk, starts: 12 clocks of start, then per channel 8 and 8 a
// byte), and the channel the clocks have come to (8: none yet).
uint32_t s_lead = 0;
int s_lead_channel = 8;
// Drops the HDMA pass's look at the console (the next pass looks anew).
void hdma_look_drop();

// The lead of channel i's next byte, its 8 clocks of set-up counted on its
// first.
inline uint32_t lead_for(int i) {
  if (i != s_lead_channel) {
    s_lead += 8;
    s_lead_channel = i;
  }
  return s_lead;
}


[[gnu::noinline, gnu::cold]] bool debug_first_look() {
  g_dma_debug = halvex_env_str("HALVEX_DMA_DEBUG") ? 1 : 0;
  return g_dma_debug == 1;
}

inline bool debug_on() {
  const int on = g_dma_debug;
  if (on < 0) [[unlikely]] return debug_first_look();
  return on == 1;
}

Cart* cart_of(Dma* dma) { return dma->snes ? dma->snes->cart : nullptr; }

Sdd1* sdd1_of(Dma* dma) {
  Cart* c = cart_of(dma);
  return (c && c->type == kCartSdd1) ? c->sdd1 : nullptr;
}

// One byte from the A-bus to the B-bus for channel i.
void transfer_a_to_b(Dma* dma, int i, uint8_t bank, uint16_t address, uint8_t bAdr) {
  Sdd1* sdd1 = sdd1_of(dma);
  uint8_t v;
  if (sdd1 && sdd1_dma_active(sdd1, i)) {
    v = sdd1_dma_get_byte(sdd1, i);
    if (debug_on() && s_sdd1_byte_lines < 30) {
      s_sdd1_byte_lines++;
      fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", i, bAdr, v);
    }
  } else {
    v = snes_read(dma->snes, (uint32_t(bank) << 16) | address);
  }
  if (debug_on() && (bAdr == 0x21 || bAdr == 0x22) && s_cgram_lines < 30) {
    s_cgram_lines++;
    fprintf(stderr, "[DMA_CGRAM] ch%d bAdr=$%02X val=$%02X src=%02X:%04X fullAddr=%06X\n", i, bAdr, v,
            bank, address, (unsigned(bank) << 16) | address);
  }
  snes_writeBBus(dma->snes, bAdr, v);
}


// The saved block: each channel's registers and transfer state, the pacing
// counter and the busy flag. kGap bytes follow the channels and kTail the
// flag (2 and 7 in the 222-byte block, 0 and 3 in the older 216-byte one).
template <size_t kGap, size_t kTail, class C, class D>
constexpr void block_layout(C& c, D& d) {
  for (auto& ch : d.channel) {
    c(ch.bAdr);
    c.gap(1);
    c(ch.aAdr);
    c(ch.aBank);
    c.gap(1);
    c(ch.size);
    c(ch.indBank);
    c.gap(1);
    c(ch.tableAdr);
    c(ch.repCount);
    c(ch.spareReg);
    c.flag(ch.dmaActive);
    c.flag(ch.hdmaActive);
    c(ch.mode);
    c.flag(ch.fixed);
    c.flag(ch.decrement);
    c.flag(ch.indirect);
    c.flag(ch.fromB);
    c.flag(ch.dmapBit5);
    c.flag(ch.doTransfer);
    c.flag(ch.terminated);
    c(ch.offIndex);
    c.gap(1);
  }
  c.gap(kGap);
  c(d.owedClocks);
  c.flag(d.busy);
  c.gap(kTail);
}
constexpr size_t kBlockBytes = 222, kOlderBlockBytes = 216;
static_assert(section_size([](auto& c) {
                Dma d{};
                block_layout<2, 7>(c, d);
              }) == kBlockBytes);
static_assert(section_size([](auto& c) {
                Dma d{};
                block_layout<0, 3>(c, d);
              }) == kOlderBlockBytes);

// Passes the block in one of its two forms; a load keeps the mode and the
// unit index in their ranges and drops the state that is not saved.
template <size_t kGap, size_t kTail>
bool pass_block(Dma* dma, SaveLoadInfo* sli) {
  constexpr size_t kSize = section_size([](auto& c) {
    Dma d{};
    block_layout<kGap, kTail>(c, d);
  });
  if (!block_available(sli, kSize)) return false;
  saveload_section<kSize>(sli, *dma, [](auto& c, Dma& d) { block_layout<kGap, kTail>(c, d); });
  for (DmaChannel& ch : dma->channel) {
    ch.mode &= 7;
    ch.offIndex &= 3;
  }
  dma_runs_drop(dma);
  if (sli->peek) dma->hdmaLateEnable = dma->hdmaLateDisable = 0;
  return true;
}

}  // namespace

Dma* dma_init(Snes* snes) {
  Dma* dma = static_cast<Dma*>(calloc(1, sizeof(Dma)));
  dma->snes = snes;
  // Every byte of general DMA and HDMA by its own step through the bus,
  // for comparing the block moves with the plain path.
  static const bool byte_steps = halvex_env_on("HALVEX_DMA_BYTE_STEPS");
  if (byte_steps) s_whole_moves = false;
  hdma_look_drop();
  return dma;
}

void dma_free(Dma* dma) {
  hdma_look_drop();
  free(dma);
}

void dma_reset(Dma* dma) {
  for (auto& ch : dma->channel) {
    std::memset(&ch, 0, sizeof ch);
    ch.bAdr = 0xFF;
    ch.aAdr = 0xFFFF;
    ch.aBank = 0xFF;
    ch.size = 0xFFFF;
    ch.indBank = 0xFF;
    ch.tableAdr = 0xFFFF;
    ch.repCount = 0xFF;
    ch.spareReg = 0xFF;
    ch.mode = 7;
    ch.fixed = ch.decrement = ch.indirect = ch.fromB = ch.dmapBit5 = 1;
  }
  dma->hdmaPendingInit = 0;
  dma->hdmaLateEnable = dma->hdmaLateDisable = 0;
  dma_runs_drop(dma);
  dma->owedClocks = 0;
  dma->busy = 0;
}

uint8_t dma_read(Dma* dma, uint16_t address) {
  const DmaChannel& ch = dma->channel[(address >> 4) & 7];
  switch (address & 15) {
    case 0:
      return uint8_t((ch.fromB << 7) | (ch.indirect << 6) | (ch.dmapBit5 << 5) | (ch.decrement << 4) |
                     (ch.fixed << 3) | ch.mode);
    case 1: return ch.bAdr;
    case 2: return uint8_t(ch.aAdr);
    case 3: return uint8_t(ch.aAdr >> 8);
    case 4: return ch.aBank;
    case 5: return uint8_t(ch.size);
    case 6: return uint8_t(ch.size >> 8);
    case 7: return ch.indBank;
    case 8: return uint8_t(ch.tableAdr);
    case 9: return uint8_t(ch.tableAdr >> 8);
    case 10: return ch.repCount;
    case 11:
    case 15: return ch.spareReg;
    default: return 0;
  }
}

namespace {

// The write while the DMA debug switch is on or not looked up yet: the
// store with the address-register log (the bank before its store, the
// address after). Kept out of dma_write so that the common path is a leaf.
[[gnu::noinline, gnu::cold]] void dma_write_logged(Dma* dma, uint16_t address, uint8_t value) {
  const int c = (address >> 4) & 7, r = address & 15;
  DmaChannel& ch = dma->channel[c];
  const bool log = debug_on();
  if (log && r == 4 && s_cfg_lines[2] < 40) {
    s_cfg_lines[2]++;
    fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n", c, r, value, ch.aBank,
            value, ch.aAdr);
  }
  dma_store_channel_reg(dma, address, value);
  if (log && r == 2 && s_cfg_lines[0] < 40) {
    s_cfg_lines[0]++;
    fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_lo)=$%02X -> aAdr=$%04X\n", c, r, value, ch.aAdr);
  } else if (log && r == 3 && s_cfg_lines[1] < 40) {
    s_cfg_lines[1]++;
    fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_hi)=$%02X -> aAdr=$%04X\n", c, r, value, ch.aAdr);
  }
}

}  // namespace

void dma_write(Dma* dma, uint16_t address, uint8_t value) {
  // The S-DD1 mirrors the channel registers for its S-CPU read channels,
  // whichever path the write takes.
  if (Sdd1* sdd1 = sdd1_of(dma)) sdd1_dma_channel_write(sdd1, address, value);
  if (g_dma_debug != 0) [[unlikely]] return dma_write_logged(dma, address, value);
  dma_store_channel_reg(dma, address, value);
}

bool dma_source_is_offmap(int cartType, bool fromB, uint8_t bank, uint16_t address) {
  return (cartType == kCartLoRom || cartType == kCartDsp1LoRom) && !fromB && bank >= 0x80 && address < 0x8000;
}

namespace {

// The general start's rare work, kept out of its path: the off-map source
// warning of LoROM boards, the S-DD1 arming, the per-channel reports.
[[gnu::noinline, gnu::cold]] void warn_offmap(Cart* cart, const DmaChannel* chs, uint8_t mask) {
  for (int i = 0; i < 8; i++) {
    const DmaChannel& ch = chs[i];
    if (((mask >> i) & 1) && dma_source_is_offmap(cart->type, ch.fromB, ch.aBank, ch.aAdr)) {
      s_offmap_warned = true;
      fprintf(stderr, "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge (%u bytes to $21%02X)\n",
              i, ch.aBank, ch.aAdr, ch.size ? unsigned(ch.size) : 65536u, ch.bAdr);
      break;
    }
  }
}

[[gnu::noinline]] void arm_sdd1(Dma* dma, Sdd1* sdd1, uint8_t mask) {
  if (debug_on()) {
    for (int i = 0; i < 8; i++) {
      if (!((mask >> i) & 1) || s_sdd1_arm_lines >= 20) continue;
      s_sdd1_arm_lines++;
      const DmaChannel& ch = dma->channel[i];
      fprintf(stderr, "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X r4800=$%02X r4801=$%02X\n", i,
              ch.mode, ch.bAdr, ch.aBank, ch.aAdr, ch.size, sdd1 ? sdd1_read(sdd1, 0x4800) : 0,
              sdd1 ? sdd1_read(sdd1, 0x4801) : 0);
    }
  }
  if (sdd1) {
    for (int i = 0; i < 8; i++) {
      const DmaChannel& ch = dma->channel[i];
      if (((mask >> i) & 1) && !ch.fromB && ch.aBank >= 0xC0)
        sdd1_dma_init(sdd1, i, (uint32_t(ch.aBank) << 16) | ch.aAdr, ch.size);
    }
  }
}

[[gnu::noinline]] void report_channels(Dma* dma, uint8_t mask) {
  Ppu* ppu = dma->snes ? dma->snes->ppu : nullptr;
  if (!ppu || !(s_vram_notify_hook || debug_on())) return;
  for (int i = 0; i < 8; i++) {
    const DmaChannel& ch = dma->channel[i];
    if (!((mask >> i) & 1)) continue;
    if ((ch.bAdr == 0x18 || ch.bAdr == 0x19) && s_vram_notify_hook)
      s_vram_notify_hook(ch.aBank, ch.aAdr, ppu->vramAddr, ch.size);
    if (debug_on() && (ch.bAdr == 0x18 || ch.bAdr == 0x19 || ch.bAdr == 0x21 || ch.bAdr == 0x22) &&
        s_ch_lines < 50) {
      s_ch_lines++;
      fprintf(stderr, "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X fixed=%d dec=%d fromB=%d\n",
              i, ch.mode, ch.bAdr, ch.aBank, ch.aAdr, ch.size, ppu->vramAddr, ch.fixed, ch.decrement, ch.fromB);
    }
  }
}

}  // namespace

namespace {

// The general transfers' start (see dma_startDma).
[[gnu::always_inline]] inline void start_general(Dma* dma, uint8_t mask) {
  Cart* cart = cart_of(dma);
  const int type = cart ? int(cart->type) : -1;
  // Only LoROM boards have an off-map source to warn about.
  if (!s_offmap_warned && (type == kCartLoRom || type == kCartDsp1LoRom)) warn_offmap(cart, dma->channel, mask);
  // Each channel's flag is its bit of the mask. A nibble times 0x204081
  // puts its bits 0-3 in bytes 0-3 (the copies 7 bits apart never meet).
  DmaChannel* ch = dma->channel;
  const uint32_t lo = (uint32_t(mask & 0x0F) * 0x00204081u) & 0x01010101u;
  const uint32_t hi = (uint32_t(mask >> 4) * 0x00204081u) & 0x01010101u;
  ch[0].dmaActive = uint8_t(lo);
  ch[1].dmaActive = uint8_t(lo >> 8);
  ch[2].dmaActive = uint8_t(lo >> 16);
  ch[3].dmaActive = uint8_t(lo >> 24);
  ch[4].dmaActive = uint8_t(hi);
  ch[5].dmaActive = uint8_t(hi >> 8);
  ch[6].dmaActive = uint8_t(hi >> 16);
  ch[7].dmaActive = uint8_t(hi >> 24);
  dma->busy = mask != 0;
  if (mask) dma->owedClocks += 16;
  s_lead = 12;
  s_lead_channel = 8;
  if (type == kCartSdd1) arm_sdd1(dma, cart->sdd1, mask);
  // The per-channel reports only matter to a VRAM watcher or the debug log.
  if (mask && (s_vram_notify_hook || g_dma_debug != 0)) report_channels(dma, mask);
}

}  // namespace

void dma_startDma(Dma* dma, uint8_t mask, bool hdma) {
  if (hdma) {
    // Only the frame start loads a table: a channel switched on during the
    // frame goes on from its table address and line counter as they stand
    // ($43x8-$43xA), and one switched off and on again from where it was.
    for (int i = 0; i < 8; i++) dma->channel[i].hdmaActive = (mask >> i) & 1;
    dma->hdmaPendingInit = 0;
    dma->hdmaLateEnable &= mask;
    dma->hdmaLateDisable &= uint8_t(~mask);
    return;
  }
  start_general(dma, mask);
}

// ---- whole-channel transfers -------------------------------------------
//
// A channel whose source is plain memory and whose B-bus target is one of
// the common ports (VRAM data, CGRAM data, OAM data, WRAM data) is moved in
// one step that leaves every byte, port latch, channel register and the
// pacing counter exactly as the byte-by-byte steps would. Anything else
// (B-bus reads, I/O or coprocessor sources, remapped VRAM addresses, address
// wrap inside the bank, HDMA on the channel, diagnostics) takes the steps.

namespace {

// Source bytes of a transfer of n bytes from bank:a stepping by dir (-1, 0,
// +1): a host pointer to the first byte, the rest at p + k * dir; null when
// they are not all plain memory reached without wrap.
[[gnu::always_inline]] inline const uint8_t* plain_source_at(Snes* snes, uint8_t bank, uint16_t a, uint32_t n,
                                                              int dir) {
  const int32_t last = int32_t(a) + int32_t(n - 1) * dir;
  if (last < 0 || last > 0xFFFF) return nullptr;
  const uint16_t lo = uint16_t(dir < 0 ? last : a), hi = uint16_t(dir < 0 ? a : last);
  if (bank == 0x7E || bank == 0x7F) return snes->wram + (uint32_t(bank & 1) << 16) + a;
  if (!(bank & 0x40) && hi < 0x2000) return snes->wram + a;
  Cart* cart = snes->cart;
  const uint8_t* p = cart ? cart_plain_read_run(cart, bank, lo, hi) : nullptr;
  return p ? p + (a - lo) : nullptr;
}
// (The general transfer's block path has it inline; the HDMA's rarer
// look-ups call it.)
const uint8_t* plain_source(Snes* snes, uint8_t bank, uint16_t a, uint32_t n, int dir) {
  return plain_source_at(snes, bank, a, n, dir);
}

uint64_t s_whole_move_count = 0;
uint64_t s_byte_step_count = 0;
uint64_t s_hdma_block_count = 0;

// HDMA's sources. A line's bytes and a table entry are a few bytes in a
// row; each channel keeps the 4 KiB page its table and its indirect data
// were last found in (bank << 4 | address >> 12) with the host byte of the
// page's start. The pages stand while the console and the memory map's
// generation do (every change of what a page reads as moves it on), which
// each HDMA pass asks once (hdma_pages_check). The Super FX board's ROM and
// RAM are plain only while the GSU does not hold them: asked once a pass
// too.
struct HdmaPage {
  uint32_t page = ~0u;
  const uint8_t* base = nullptr;  // null: not plain memory
  uint8_t held_by_gsu = 0;        // 1: its ROM, 2: its RAM
};
HdmaPage s_hdma_pages[8][2];  // [channel][0: table, 1: indirect data]
const Snes* s_hdma_pages_snes = nullptr;
uint64_t s_hdma_pages_generation = 0;
// The Super FX memories the GSU holds during this pass (bits as held_by_gsu),
// and kHdmaNoPpu when the console has no picture processor.
uint8_t s_hdma_gsu_holds = 0;
constexpr uint8_t kHdmaNoPpu = 4;
// What the last look at the console found, standing while the console, the
// memory map's generation and the block-move setting are those it saw
// (the debug switch, looked up there, stays as it is found): whether
// HDMA's bytes may come from host memory at all (block moves on, no
// diagnostics, no S-DD1 serving channels), and the board's Super FX, whose
// holds each pass asks.
bool s_hdma_ready = false;
bool s_hdma_ready_whole = false;
// Ready, with no Super FX and a picture processor (`s_hdma_ppu`): no pass
// then finds a hold.
bool s_hdma_unheld = false;
Ppu* s_hdma_ppu = nullptr;
// The channels of the console the look found unheld, while its memory
// map's generation stays the look's (null where the look found a hold
// possible, and from a change of the block-move setting on): dma_doHdma's
// fast pass then asks this and the generation alone.
const Dma* s_hdma_fast_dma = nullptr;
const SuperFx* s_hdma_fx = nullptr;
uint8_t s_hdma_no_ppu = 0;  // kHdmaNoPpu when the console has no picture processor

// What a channel's lines were last moved from and to, kept from line to
// line while its source runs on in the same plain page with its lines for
// the picture processor: the host byte of the next line (of the source
// address, $43x8 or $43x5, as it stands), the page's first host byte and
// the source address's bits 12-15 there, the source address register
// itself, the page's GSU hold bits (with kHdmaNoPpu), the line writer and
// length, and (for a direct channel's next table entry) the end of the
// page; for an indirect channel also the host byte of its next table entry
// where the pass found it (null where not: a new run starts without it),
// the last one an entry fits at before its page's end and that page's hold
// bits. The limit of the host bytes a whole line may start at is the
// channel's Dma::hdmaRunLimit, and the run stands while that is set: the
// pass moves it with the source address (and with the table's start at a
// reload, hdma_run_restart), and every other change of the channel's
// registers drops the limit (then, or when the source leaves the page, it
// is looked up afresh).
using HdmaLineWriter = void (*)(Ppu*, const uint8_t*);
struct HdmaRun {
  const uint8_t* src = nullptr;
  const uint8_t* end = nullptr;
  const uint8_t* page = nullptr;
  HdmaLineWriter put = nullptr;
  uint16_t* from = nullptr;
  const uint8_t* tab = nullptr;
  const uint8_t* tab_last = nullptr;
  uint16_t hi = 0;
  uint16_t span = 0;  // the last offset in the page a whole line starts at
  uint8_t len = 0;
  uint8_t bars = 0;
  uint8_t tab_bars = 0;
};
HdmaRun s_hdma_runs[8];

// Whether channel i's run stands.
[[gnu::always_inline]] inline bool hdma_run_kept(const Dma* dma, int i) { return dma->hdmaRunLimit[i] != nullptr; }
// Whether channel i's run stands and has its next line in its page.
[[gnu::always_inline]] inline bool hdma_run_has_line(const Dma* dma, int i, const HdmaRun& run) {
  return run.src < dma->hdmaRunLimit[i];
}

[[gnu::noinline]] void hdma_page_fill(HdmaPage& c, Snes* snes, uint8_t bank, uint16_t a) {
  c.page = uint32_t(bank) << 4 | uint32_t(a >> 12);
  const uint16_t lo = uint16_t(a & 0xF000);
  c.base = plain_source(snes, bank, lo, 0x1000, 1);
  const Cart* cart = snes->cart;
  const bool wram = memmap_wram_bank(bank) || (!(bank & 0x40) && lo < 0x2000);
  c.held_by_gsu = 0;
  if (!wram && cart && cart->type == kCartSuperFx) {
    c.held_by_gsu = memmap_superfx_ram(bank, lo) ? 2 : 1;
    if (!c.base) c.page = ~0u;  // (perhaps held by the GSU now: looked up again next time)
  }
}

void hdma_pages_forget(const Snes* snes) {
  for (auto& ch : s_hdma_pages)
    for (HdmaPage& c : ch) c = HdmaPage{};
  for (HdmaRun& r : s_hdma_runs) r = HdmaRun{};
  if (snes && snes->dma) dma_runs_drop(snes->dma);
  s_hdma_pages_snes = snes;
  s_hdma_pages_generation = g_memmap_generation;
}

void hdma_look_drop() {
  s_hdma_pages_snes = nullptr;
  s_hdma_fast_dma = nullptr;
}

// The look at the console anew (the pages forgotten where the console or
// the map changed).
[[gnu::noinline, gnu::cold]] void hdma_look(const Snes* snes) {
  if (s_hdma_pages_generation != g_memmap_generation || s_hdma_pages_snes != snes) hdma_pages_forget(snes);
  s_hdma_ready_whole = s_whole_moves;
  debug_on();
  const Cart* cart = snes ? snes->cart : nullptr;
  s_hdma_ready = s_whole_moves && g_dma_debug == 0 && snes && !(cart && cart->type == kCartSdd1 && cart->sdd1);
  s_hdma_fx = cart && cart->type == kCartSuperFx ? cart->superfx : nullptr;
  s_hdma_no_ppu = snes && !snes->ppu ? kHdmaNoPpu : 0;
  s_hdma_gsu_holds = s_hdma_no_ppu;
  s_hdma_ppu = snes ? snes->ppu : nullptr;
  s_hdma_unheld = s_hdma_ready && !s_hdma_fx && s_hdma_ppu;
  s_hdma_fast_dma = s_hdma_unheld && snes->dma && snes->dma->snes == snes ? snes->dma : nullptr;
}

// Whether the look stands for the console.
[[gnu::always_inline]] inline bool hdma_look_stands(const Snes* snes) {
  return s_hdma_pages_generation == g_memmap_generation && s_hdma_pages_snes == snes &&
         s_hdma_ready_whole == s_whole_moves;
}

// Whether HDMA's bytes may come from host memory, with the pages' standing
// and the GSU's holds for the pass about to run where they may. Nothing
// HDMA does inside a pass changes the memory map or starts the GSU; a byte
// step may let a GSU catch up and stop, so the slow paths ask again after
// them (a hold noted but gone only sends bytes the slow way).
inline bool hdma_pages_check(const Snes* snes) {
  if (!hdma_look_stands(snes)) [[unlikely]]
    hdma_look(snes);
  if (!s_hdma_ready) return false;
  // (Without a Super FX the holds stand as the look left them.)
  if (const SuperFx* fx = s_hdma_fx)
    s_hdma_gsu_holds = uint8_t((superfx_owns_rom(fx) ? 1 : 0) | (superfx_owns_ram(fx) ? 2 : 0) | s_hdma_no_ppu);
  return true;
}

// (Asked once a pass.)
inline bool hdma_blocks_allowed(Dma* dma) { return hdma_pages_check(dma->snes); }

// The n bytes of bank:a upward (n at most 4) as the byte steps' reads would
// find them: host memory where all are plain memory, else null (the caller
// has asked hdma_blocks_allowed). which: the channel's table (0) or its
// indirect data (1).
[[gnu::always_inline]] inline const uint8_t* hdma_plain_bytes(Dma* dma, int i, int which, uint8_t bank, uint16_t a,
                                                              uint32_t n) {
  if ((a & 0xFFF) + n > 0x1000) [[unlikely]]
    return plain_source(dma->snes, bank, a, n, 1);  // (across a page end)
  HdmaPage& c = s_hdma_pages[i][which];
  if (c.page != (uint32_t(bank) << 4 | uint32_t(a >> 12))) [[unlikely]]
    hdma_page_fill(c, dma->snes, bank, a);
  if (!c.base || (c.held_by_gsu & s_hdma_gsu_holds)) return nullptr;
  return c.base + (a & 0xFFF);
}

// HDMA's line writers: one line's bytes of a DMAP mode to the picture
// processor's ports bAdr + kDmaBAdrOffsets, each by its register's own rule
// (ppu_write_port, the register known here). Modes 6 and 7 move as 2 and 3.
// (The bytes are read first: the ports' stores then cannot change them, so
// a port written twice is folded into its last write.)
template <int Mode, int B, size_t... J>
[[gnu::always_inline]] inline void hdma_put_line(Ppu* p, const uint8_t* src, std::index_sequence<J...>) {
  const uint8_t v[] = {src[J]...};
  (ppu_write_port(p, uint8_t(B + kDmaBAdrOffsets[Mode][J]), v[J]), ...);
}

template <int Mode, int B>
void hdma_line_to_ppu(Ppu* p, const uint8_t* src) {
  hdma_put_line<Mode, B>(p, src, std::make_index_sequence<kDmaTransferLength[Mode]>{});
}

// The first bAdr of a mode whose last port lies past the picture
// processor's ($2140 on): those lines go through the B-bus.
constexpr int kHdmaPpuBAdrEnd[6] = {0x40, 0x3F, 0x40, 0x3F, 0x3D, 0x3F};

// A row of writers by bAdr (null from kHdmaPpuBAdrEnd on; only the rows'
// own bAdrs are instantiated).
template <int Mode, size_t... B>
constexpr std::array<HdmaLineWriter, 0x40> hdma_writer_row(std::index_sequence<B...>) {
  return {{(int(B) < kHdmaPpuBAdrEnd[Mode] ? &hdma_line_to_ppu<Mode, int(B) < kHdmaPpuBAdrEnd[Mode] ? int(B) : 0>
                                           : nullptr)...}};
}

constexpr std::array<HdmaLineWriter, 0x40> kHdmaWriters[8] = {
    hdma_writer_row<0>(std::make_index_sequence<0x40>{}), hdma_writer_row<1>(std::make_index_sequence<0x40>{}),
    hdma_writer_row<2>(std::make_index_sequence<0x40>{}), hdma_writer_row<3>(std::make_index_sequence<0x40>{}),
    hdma_writer_row<4>(std::make_index_sequence<0x40>{}), hdma_writer_row<5>(std::make_index_sequence<0x40>{}),
    hdma_writer_row<2>(std::make_index_sequence<0x40>{}), hdma_writer_row<3>(std::make_index_sequence<0x40>{}),
};

// The writer of a channel's lines, or null where a port of them is not the
// picture processor's.
inline HdmaLineWriter hdma_line_writer(int mode, uint8_t bAdr) {
  return bAdr < 0x40 ? kHdmaWriters[mode & 7][bAdr] : nullptr;
}

// The table entry of channel i at p, its bytes in plain memory: the line
// counter and, for an indirect channel, the address after it. A direct
// channel's run goes on over the counter (its lines' bytes follow it in
// the table), an indirect one's from the entry's address where that lies
// in the page its data were last found in (a table of one-line entries
// into one data page moves every line that way); elsewhere it is dropped.
// Kept: the caller knows the run stands.
template <bool Kept = false>
[[gnu::always_inline]] inline void hdma_entry_take(Dma* dma, int i, const uint8_t* p) {
  DmaChannel& ch = dma->channel[i];
  HdmaRun& run = s_hdma_runs[i];
  const uint16_t a = ch.tableAdr;
  const bool kept = Kept || hdma_run_kept(dma, i);
  if (!ch.indirect && kept) run.src++;
  const uint8_t count = p[0];
  ch.repCount = count;
  ch.terminated = count == 0;
  ch.doTransfer = count != 0;
  ch.tableAdr = uint16_t(a + 1);
  if (!ch.indirect || count == 0) return;
  const uint16_t data = uint16_t(p[1] | (p[2] << 8));
  ch.size = data;
  ch.tableAdr = uint16_t(a + 3);
  if (!kept) return;
  // (The run's bank is the channel's: a change of it drops the run. The
  // offset from the run's page start, taken modulo 64 KiB, is below the
  // page's size only for an address inside it.)
  const uint16_t off = uint16_t(data - run.hi);
  if (off <= run.span)
    run.src = run.page + off;
  else
    dma_channel_changed(dma, i);
}

// The table entry of channel i at $43x8 (see hdma_entry_take). blocks: the
// pass has asked hdma_blocks_allowed (the entry is then read at once where
// it lies in plain memory).
void hdma_load_entry(Dma* dma, int i, bool blocks) {
  DmaChannel& ch = dma->channel[i];
  const uint8_t bank = ch.aBank;
  const uint16_t a = ch.tableAdr;
  const uint8_t* p = blocks ? hdma_plain_bytes(dma, i, 0, bank, a, ch.indirect ? 3 : 1) : nullptr;
  if (p) {
    hdma_entry_take(dma, i, p);
    return;
  }
  dma_channel_changed(dma, i);
  ch.repCount = snes_read(dma->snes, (uint32_t(bank) << 16) | ch.tableAdr);
  ch.tableAdr++;
  ch.terminated = ch.repCount == 0;
  if (ch.indirect && !ch.terminated) {
    uint8_t lo = snes_read(dma->snes, (uint32_t(bank) << 16) | ch.tableAdr);
    ch.tableAdr++;
    uint8_t hi = snes_read(dma->snes, (uint32_t(bank) << 16) | ch.tableAdr);
    ch.tableAdr++;
    ch.size = uint16_t(lo | (hi << 8));
  }
  ch.doTransfer = !ch.terminated;
  if (blocks) hdma_pages_check(dma->snes);
}

// The line's bytes of channel i through the B-bus from host memory, for
// lines with a port outside the picture processor's.
[[gnu::noinline]] void hdma_line_to_bbus(Snes* snes, const DmaChannel& ch, const uint8_t* src) {
  const int mode = ch.mode & 7;
  for (int j = 0; j < kDmaTransferLength[mode]; j++)
    snes_writeBBus(snes, uint8_t(ch.bAdr + kDmaBAdrOffsets[mode][j]), src[j]);
  hdma_pages_check(snes);
}

// The host bytes of channel i's line where they all lie in plain memory
// (else null), looked up afresh; the channel's run kept from them where
// they lie inside one page and go to the picture processor.
[[gnu::noinline]] const uint8_t* hdma_run_fill(Dma* dma, int i, HdmaRun& run, Ppu* ppu) {
  const DmaChannel& ch = dma->channel[i];
  const uint32_t len = kDmaTransferLength[ch.mode & 7];
  const uint16_t from = ch.indirect ? ch.size : ch.tableAdr;
  dma_channel_changed(dma, i);
  const uint8_t* src = hdma_plain_bytes(dma, i, ch.indirect, ch.indirect ? ch.indBank : ch.aBank, from, len);
  run.put = hdma_line_writer(ch.mode, ch.bAdr);
  if (!src || (from & 0xFFF) + len > 0x1000 || !run.put || !ppu) return src;
  // Kept as it stands after this line's bytes.
  run.src = src + len;
  run.page = src - (from & 0xFFF);
  run.hi = uint16_t(from & 0xF000);
  dma->hdmaRunLimit[i] = run.page + (0x1000 - len) + 1;
  run.end = run.page + 0x1000;
  run.len = uint8_t(len);
  run.span = uint16_t(0x1000 - len);
  run.bars = uint8_t(s_hdma_pages[i][ch.indirect].held_by_gsu | kHdmaNoPpu);
  run.from = ch.indirect ? &dma->channel[i].size : &dma->channel[i].tableAdr;
  run.tab = nullptr;
  return src;
}

// The line's bytes of channel i from host memory where the run does not
// stand: looked up afresh (see hdma_line_block).
[[gnu::noinline]] bool hdma_line_block_afresh(Dma* dma, int i, Ppu* ppu) {
  DmaChannel& ch = dma->channel[i];
  HdmaRun& run = s_hdma_runs[i];
  uint16_t& from = ch.indirect ? ch.size : ch.tableAdr;
  const uint8_t* src = hdma_run_fill(dma, i, run, ppu);
  if (!src) return false;
  if (run.put && ppu)
    run.put(ppu, src);
  else
    hdma_line_to_bbus(dma->snes, ch, src);
  from = uint16_t(from + kDmaTransferLength[ch.mode & 7]);
  return true;
}

// The line's bytes of channel i, read from host memory at once and written
// to their ports in order (the picture processor's by the channel's line
// writer); false (nothing touched) where they do not all lie in plain
// memory. The caller has asked hdma_blocks_allowed; ppu is the console's.
// (A source address that wraps in its bank ends its page: the run's end
// sends it to the look-up.) Held: the pass found the GSU holding some of
// its memories, or no picture processor (else no run is barred).
template <bool Held>
[[gnu::always_inline]] inline bool hdma_line_block(Dma* dma, int i, Ppu* ppu) {
  HdmaRun& run = s_hdma_runs[i];
  if (hdma_run_has_line(dma, i, run) && (!Held || !(run.bars & s_hdma_gsu_holds))) [[likely]] {
    const uint8_t len = run.len;
    const uint8_t* src = run.src;
    run.src = src + len;
    *run.from = uint16_t(*run.from + len);
    run.put(ppu, src);
    return true;
  }
  return hdma_line_block_afresh(dma, i, ppu);
}

// The line's bytes of channel i byte by byte through the bus.
void hdma_transfer_line(Dma* dma, int i) {
  DmaChannel& ch = dma->channel[i];
  dma_channel_changed(dma, i);
  const int mode = ch.mode & 7;
  const int len = kDmaTransferLength[mode];
  uint16_t& from = ch.indirect ? ch.size : ch.tableAdr;
  const uint8_t bank = ch.indirect ? ch.indBank : ch.aBank;
  for (int j = 0; j < len; j++) {
    transfer_a_to_b(dma, i, bank, from, uint8_t(ch.bAdr + kDmaBAdrOffsets[mode][j]));
    from++;
  }
}

// The B-bus pattern of the channel when it is one we move whole: 1 = one
// port, 2 = ports bAdr and bAdr + 1 alternating; 0 = not ours.
int port_pattern(const DmaChannel& ch) {
  switch (ch.mode & 7) {
    case 0: case 2: case 6: return 1;
    case 1: case 5: return 2;
    default: return 0;
  }
}

// One VMDATA byte (remapping off). `shadow`: the widescreen shadow is bound
// and sees every write, as the port reports it.
inline void vram_put(Ppu* p, uint8_t port, uint8_t v, bool shadow) {
  const uint16_t a = p->vramAddr & 0x7FFF;
  if (port == 0x18)
    p->vram[a] = uint16_t((p->vram[a] & 0xFF00) | v);
  else
    p->vram[a] = uint16_t((p->vram[a] & 0x00FF) | (v << 8));
  ppu_vram_written();
  if (shadow) WsShadowOnVramWrite(a, p->vram[a]);
  if ((port == 0x19) == (p->vramIncOnHigh != 0)) p->vramAddr = uint16_t(p->vramAddr + p->vramStep);
}

// Low/high pairs into VMDATA with the address stepping after the high byte:
// one word per pair.
const uint8_t* vram_put_words(Ppu* p, const uint8_t* src, ptrdiff_t step, uint32_t pairs, bool shadow) {
  uint16_t addr = p->vramAddr;
  const uint16_t inc = p->vramStep;
  if (pairs) ppu_vram_written();
  // Ascending source into consecutive words: the bytes are the words.
  if (std::endian::native == std::endian::little && !shadow && step == 1 && inc == 1 &&
      (addr & 0x7FFF) + pairs <= 0x8000) {
    std::memcpy(&p->vram[addr & 0x7FFF], src, 2 * size_t(pairs));
    p->vramAddr = uint16_t(addr + pairs);
    return src + 2 * ptrdiff_t(pairs);
  }
  for (uint32_t k = 0; k < pairs; k++, src += 2 * step) {
    const uint16_t a = addr & 0x7FFF;
    const uint8_t lo = src[0], hi = src[step];
    if (shadow) {
      p->vram[a] = uint16_t((p->vram[a] & 0xFF00) | lo);
      WsShadowOnVramWrite(a, p->vram[a]);
    }
    p->vram[a] = uint16_t(lo | (hi << 8));
    if (shadow) WsShadowOnVramWrite(a, p->vram[a]);
    addr = uint16_t(addr + inc);
  }
  p->vramAddr = addr;
  return src;
}

// The bytes of channel i from its A-bus address to the end of that 32 KiB
// half, the way the address moves (a fixed address never leaves it).
inline uint32_t bytes_to_half_end(const DmaChannel& ch) {
  if (ch.fixed) return 65536u;
  return ch.decrement ? (ch.aAdr & 0x7FFFu) + 1 : 0x8000u - (ch.aAdr & 0x7FFFu);
}

// Moves the next n bytes of channel i (at most its count) in one step, or
// where they are no run of plain memory, the ones up to the end of the
// address's 32 KiB half (a boundary of the board's map) when those are.
// Answers the bytes moved; 0 (nothing touched) when the channel needs the
// byte steps.
uint32_t transfer_channel_block(Dma* dma, int i, uint32_t n) {
  DmaChannel& ch = dma->channel[i];
  Snes* snes = dma->snes;
  if (!s_whole_moves || !snes || ch.fromB || ch.hdmaActive || debug_on() || sdd1_of(dma)) return 0;
  dma_channel_changed(dma, i);
  const int pattern = port_pattern(ch);
  // An alternating pattern must start on its first port.
  if (!pattern || (pattern == 2 && (ch.offIndex & 1))) return 0;
  const uint32_t left = ch.size ? ch.size : 65536u;
  bool whole = n >= left;
  if (whole) n = left;
  const int dir = ch.fixed ? 0 : (ch.decrement ? -1 : 1);
  const uint8_t* src = plain_source_at(snes, ch.aBank, ch.aAdr, n, dir);
  if (!src) {
    const uint32_t run = bytes_to_half_end(ch);
    if (run >= n) return 0;
    n = run;
    whole = false;
    src = plain_source_at(snes, ch.aBank, ch.aAdr, n, dir);
    if (!src) return 0;
  }
  Ppu* ppu = snes->ppu;
  const uint8_t b = ch.bAdr;
  const ptrdiff_t step = dir;
  if (ppu && (b == 0x18 || b == 0x19) && (pattern == 1 || b == 0x18) && !ppu_vram_writable_inline(ppu)) {
    // The picture is being drawn: the port takes none of it, the address
    // steps as the bytes go by.
    for (uint32_t k = 0; k < n; k++) {
      const uint8_t port = pattern == 1 ? b : uint8_t(0x18 + ((ch.offIndex + k) & 1));
      if ((port == 0x19) == (ppu->vramIncOnHigh != 0)) ppu->vramAddr = uint16_t(ppu->vramAddr + ppu->vramStep);
    }
  } else if (ppu && (b == 0x18 || b == 0x19) && (pattern == 1 || b == 0x18) && ppu->vramRemap == 0) {
    const bool shadow = WsShadowBound() != 0;
    if (pattern == 1) {
      for (uint32_t k = 0; k < n; k++, src += step) vram_put(ppu, b, *src, shadow);
    } else if (ppu->vramIncOnHigh) {
      src = vram_put_words(ppu, src, step, n / 2, shadow);
      if (n & 1) vram_put(ppu, 0x18, *src, shadow);
    } else {
      for (uint32_t k = 0; k < n; k++, src += step) vram_put(ppu, uint8_t(0x18 + (k & 1)), *src, shadow);
    }
  } else if (ppu && b == 0x22 && pattern == 1) {
    // (Each byte at its own dot: while the picture is shown, where it lands
    // depends on it.)
    const uint32_t lead = lead_for(i);
    for (uint32_t k = 0; k < n; k++, src += step) ppu_cgram_port_write(ppu, *src, lead + 8 * k);
  } else if (ppu && b == 0x04 && pattern == 1) {
    for (uint32_t k = 0; k < n; k++, src += step) ppu_oam_data_write(ppu, *src);
  } else if (b == 0x80 && pattern == 1) {
    // WRAM to the WRAM port is left to the byte steps.
    const uint8_t* w = snes->wram;
    if (src + (n - 1) * step >= w && src + (n - 1) * step < w + 0x20000) return 0;
    if (src >= w && src < w + 0x20000) return 0;
    uint32_t port = snes->wramPortAddr;
    for (uint32_t k = 0; k < n; k++, src += step) {
      snes->wram[port & 0x1FFFF] = *src;
      port = (port + 1) & 0x1FFFF;
    }
    snes->wramPortAddr = port;
  } else {
    return 0;
  }
  // The state the last byte step leaves: address moved past the block,
  // count down by n; when the channel is done, count 0 and 6 + 8 clocks of
  // pacing owed.
  s_lead = lead_for(i) + 8 * n;
  ch.aAdr = uint16_t(ch.aAdr + int32_t(n) * dir);
  ch.size = uint16_t(ch.size - n);
  if (whole) {
    ch.offIndex = 0;
    ch.dmaActive = 0;
    dma->owedClocks += 14;
    s_whole_move_count++;
  } else {
    ch.offIndex = uint8_t((ch.offIndex + n) & 3);
    dma->owedClocks += 6;
  }
  return n;
}

// One byte step of channel i.
void transfer_one_byte(Dma* dma, int i) {
  DmaChannel& ch = dma->channel[i];
  dma_channel_changed(dma, i);
  s_byte_step_count++;
  uint8_t b = uint8_t(ch.bAdr + kDmaBAdrOffsets[ch.mode & 7][ch.offIndex & 3]);
  ch.offIndex = (ch.offIndex + 1) & 3;
  if (ch.fromB) {
    uint8_t v = snes_readBBus(dma->snes, b);
    snes_write(dma->snes, (uint32_t(ch.aBank) << 16) | ch.aAdr, v);
  } else {
    ppu_set_write_lead(lead_for(i));
    transfer_a_to_b(dma, i, ch.aBank, ch.aAdr, b);
    ppu_set_write_lead(0);
  }
  s_lead += 8;
  dma->owedClocks += 6;
  if (!ch.fixed) ch.aAdr = uint16_t(ch.decrement ? ch.aAdr - 1 : ch.aAdr + 1);
  ch.size--;
  if (ch.size == 0) {
    ch.offIndex = 0;
    ch.dmaActive = 0;
    dma->owedClocks += 8;
  }
}

// The byte steps of dma_step take a whole-channel move only at the
// channel's start, as they always did.
inline bool ch_offset_free(const DmaChannel& ch) { return ch.offIndex == 0; }

}  // namespace

void dma_set_whole_channel_moves(bool on) {
  s_whole_moves = on;
  hdma_look_drop();
}
uint64_t dma_whole_channel_move_count() { return s_whole_move_count; }
uint64_t dma_hdma_block_count() { return s_hdma_block_count; }
uint64_t dma_byte_step_count() { return s_byte_step_count; }

// One step; shared by dma_cycle (answers busy) and dma_doDma (answers the
// pacing counter).
static bool dma_step(Dma* dma) {
  if (!dma->busy) return false;
  // The pacing counter is settled in one step (the CPU was charged the
  // whole transfer up front; the steps only order the work).
  if (dma->owedClocks > 0) {
    dma->owedClocks = 0;
    return true;
  }
  int i = 0;
  while (i < 8 && !dma->channel[i].dmaActive) i++;
  if (i == 8) {
    dma->busy = 0;
    return true;
  }
  if (ch_offset_free(dma->channel[i]) && transfer_channel_block(dma, i, 65536u)) return true;
  transfer_one_byte(dma, i);
  return true;
}

uint32_t dma_transfer_channel(Dma* dma, int i, uint32_t max) {
  DmaChannel& ch = dma->channel[i & 7];
  if (!ch.dmaActive || max == 0) return 0;
  const uint32_t left = ch.size ? ch.size : 65536u;
  const uint32_t n = max < left ? max : left;
  // (The beam stands at the chunk's first byte.)
  s_lead = 0;
  s_lead_channel = i & 7;
  // As blocks, run by run of plain memory. A block of an alternating
  // pattern that would start on its second port (a transfer split at the
  // beam's events, or a run of odd length before it): that byte by its
  // step first. Bytes that are no run, by their steps up to the end of
  // their 32 KiB half, where a run may start.
  uint32_t k = 0;
  while (k < n) {
    if (n - k > 1 && port_pattern(ch) == 2 && (ch.offIndex & 1)) {
      transfer_one_byte(dma, i & 7);
      k++;
    }
    const uint32_t moved = transfer_channel_block(dma, i & 7, n - k);
    if (moved) {
      k += moved;
      continue;
    }
    const uint32_t run = bytes_to_half_end(ch);
    const uint32_t steps = run < n - k ? run : n - k;
    for (uint32_t j = 0; j < steps; j++) transfer_one_byte(dma, i & 7);
    k += steps;
    // (A channel the block path cannot take goes byte by byte to the end.)
    if (!s_whole_moves || ch.fromB || !port_pattern(ch)) break;
  }
  for (; k < n; k++) transfer_one_byte(dma, i & 7);
  return n;
}

bool dma_cycle(Dma* dma) { return dma_step(dma); }

// dma_step until it answers false, without going through the steps that
// only settle the pacing counter: each pass settles it, then moves the
// first armed channel (whole when it can, else one byte), as the steps do.
namespace {
[[gnu::always_inline]] inline void run_to_end(Dma* dma) {
  while (dma->busy) {
    dma->owedClocks = 0;
    int i = 0;
    while (i < 8 && !dma->channel[i].dmaActive) i++;
    if (i == 8) {
      dma->busy = 0;
      return;
    }
    if (ch_offset_free(dma->channel[i]) && transfer_channel_block(dma, i, 65536u)) continue;
    transfer_one_byte(dma, i);
  }
}
}  // namespace

void dma_run_to_end(Dma* dma) { run_to_end(dma); }

namespace {
// The commonest transfer, told apart before the general start: one channel
// moving words (mode 1 or 5 from its start, an even count) ascending from
// plain memory into VMDATA, with VRAM taking them and the address stepping
// by one after each high byte, nothing watching (S-DD1, the VRAM watcher,
// the debug log, the widescreen shadow). Moved as the start and the block
// path would: every channel's flag down, the channel's registers and the
// pacing counter as the last pass leaves them. False: nothing touched.
[[gnu::always_inline]] inline bool vram_words_whole(Dma* dma, uint8_t mask) {
  // (The bytes are the words only on a little-endian host.)
  if constexpr (std::endian::native != std::endian::little) return false;
  Snes* snes = dma->snes;
  if (!mask || (mask & (mask - 1)) || !snes || !s_whole_moves || g_dma_debug != 0 || s_vram_notify_hook) return false;
  const int i = __builtin_ctz(mask);
  DmaChannel& ch = dma->channel[i];
  if (ch.bAdr != 0x18 || (ch.mode & 3) != 1 || ch.fromB || ch.fixed || ch.decrement || ch.hdmaActive || ch.offIndex ||
      (ch.size & 1))
    return false;
  Ppu* ppu = snes->ppu;
  Cart* cart = snes->cart;
  if (!ppu || !cart || cart->type == kCartSdd1 || !ppu->vramIncOnHigh || ppu->vramStep != 1 || ppu->vramRemap ||
      WsShadowBound() || !ppu_vram_writable_inline(ppu))
    return false;
  const uint32_t n = ch.size ? ch.size : 65536u;
  const uint32_t pairs = n / 2;
  if ((ppu->vramAddr & 0x7FFF) + pairs > 0x8000) return false;
  const uint8_t* src = plain_source_at(snes, ch.aBank, ch.aAdr, n, 1);
  if (!src) return false;
  if (!s_offmap_warned && (cart->type == kCartLoRom || cart->type == kCartDsp1LoRom))
    warn_offmap(cart, dma->channel, mask);
  DmaChannel* all = dma->channel;
  all[0].dmaActive = all[1].dmaActive = all[2].dmaActive = all[3].dmaActive = 0;
  all[4].dmaActive = all[5].dmaActive = all[6].dmaActive = all[7].dmaActive = 0;
  dma_channel_changed(dma, i);
  std::memcpy(&ppu->vram[ppu->vramAddr & 0x7FFF], src, size_t(n));
  ppu_vram_written();
  ppu->vramAddr = uint16_t(ppu->vramAddr + pairs);
  ch.aAdr = uint16_t(ch.aAdr + n);
  ch.size = 0;
  dma->owedClocks = 0;
  dma->busy = 0;
  s_whole_move_count++;
  return true;
}

// The general start and its passes (kept out of line, so that the common
// transfer's path saves only the registers it needs).
[[gnu::noinline]] void start_general_and_run(Dma* dma, uint8_t mask) {
  start_general(dma, mask);
  // The armed channels are the mask's. A whole-channel move reaches only
  // the B-bus ports and finishes its channel: while the channels go whole,
  // the first armed one is the mask's next bit and the passes need not look
  // for it. From the first that cannot, run_to_end's passes go on.
  unsigned m = mask;
  for (; m; m &= m - 1) {
    const int i = __builtin_ctz(m);
    if (!dma->channel[i].dmaActive) break;
    dma->owedClocks = 0;
    if (ch_offset_free(dma->channel[i]) && transfer_channel_block(dma, i, 65536u)) {
      if (!dma->channel[i].dmaActive) continue;
      break;  // (a run up to a boundary of the map: the passes go on from it)
    }
    transfer_one_byte(dma, i);
    break;
  }
  if (m) {
    run_to_end(dma);
  } else if (mask) {
    // The pass that finds no armed channel.
    dma->owedClocks = 0;
    dma->busy = 0;
  }
}
}  // namespace

void dma_start_general_and_run(Dma* dma, uint8_t mask) {
  if (!vram_words_whole(dma, mask)) start_general_and_run(dma, mask);
}

uint32_t dma_doDma(Dma* dma) {
  dma_step(dma);
  return dma->owedClocks;
}

void dma_hdmaFrameReset(Dma* dma) {
  for (DmaChannel& ch : dma->channel) ch.terminated = ch.doTransfer = 0;
  dma->hdmaLateEnable = dma->hdmaLateDisable = 0;
}

namespace {

// Channel i's run as its table address goes back to the table's start
// (the caller has asked hdma_blocks_allowed, so a run still kept stands
// for the memory map as it is now). An indirect channel's run is its
// data's page and stands, its next table entry looked up anew (the entry
// then aims it at its data, or drops it where they lie in another page); a
// direct one's stands where the start lies in its page, aimed there (the
// entry's load then moves it past the counter); else it is dropped.
void hdma_run_restart(Dma* dma, int i) {
  if (!hdma_run_kept(dma, i)) return;
  const DmaChannel& ch = dma->channel[i];
  HdmaRun& run = s_hdma_runs[i];
  run.tab = nullptr;
  if (ch.indirect) return;
  const uint16_t off = uint16_t(ch.tableAdr - run.hi);
  if (off < 0x1000)
    run.src = run.page + off;
  else
    dma_channel_changed(dma, i);
}

// Channel i's table from its start ($43x2-$43x4), its first entry loaded.
// HDMA has priority: a general transfer running or waiting on the channel
// ends here.
void hdma_table_start(Dma* dma, int i, bool blocks) {
  DmaChannel& ch = dma->channel[i];
  ch.dmaActive = 0;
  dma->hdmaPendingInit &= uint8_t(~(1u << i));
  ch.tableAdr = ch.aAdr;
  hdma_run_restart(dma, i);
  hdma_load_entry(dma, i, blocks);
  ch.offIndex = 0;
}

}  // namespace

void dma_initHdma(Dma* dma) {
  dma_hdmaFrameReset(dma);
  if (dma_hdma_idle(dma)) return;
  const bool blocks = hdma_blocks_allowed(dma);
  for (int i = 0; i < 8; i++)
    if (dma->channel[i].hdmaActive) hdma_table_start(dma, i, blocks);
}

namespace {

// Channel i's next table entry, its line counter run out (Blocks: the pass
// has asked hdma_blocks_allowed; Held: the pass found the GSU holding some
// of its memories, or no picture processor). A direct run's next byte in
// its page is the entry's counter; an indirect table's entry is where the
// run has it, else in the page it was last found in.
template <bool Blocks, bool Held>
[[gnu::always_inline]] inline void hdma_next_entry(Dma* dma, const int i) {
  DmaChannel& ch = dma->channel[i];
  const uint8_t* p = nullptr;
  if (Blocks) {
    HdmaRun& run = s_hdma_runs[i];
    const bool kept = hdma_run_kept(dma, i);
    if (!ch.indirect) {
      if (kept && run.src < run.end && (!Held || !(run.bars & s_hdma_gsu_holds))) {
        hdma_entry_take<true>(dma, i, run.src);
        return;
      }
    } else if (kept && run.tab && run.tab <= run.tab_last && (!Held || !(run.tab_bars & s_hdma_gsu_holds))) {
      p = run.tab;
      run.tab = p + 3;
      hdma_entry_take<true>(dma, i, p);
      return;
    } else {
      const HdmaPage& c = s_hdma_pages[i][0];
      const uint16_t a = ch.tableAdr;
      if (c.page == (uint32_t(ch.aBank) << 4 | uint32_t(a >> 12)) && c.base && (a & 0xFFF) <= 0x1000 - 3 &&
          (!Held || !(c.held_by_gsu & s_hdma_gsu_holds))) {
        p = c.base + (a & 0xFFF);
        run.tab_last = c.base + (0x1000 - 3);
        run.tab_bars = c.held_by_gsu;
      }
    }
    if (p) {
      run.tab = p + 3;
      hdma_entry_take(dma, i, p);
      return;
    }
  }
  hdma_load_entry(dma, i, Blocks);
}

// The fast pass's entries other than a kept run's next one.
[[gnu::noinline]] void hdma_next_entry_other(Dma* dma, int i) { hdma_next_entry<true, false>(dma, i); }

// The fast pass's next entry (no hold, the pages standing): where channel
// i's run stands and has the entry in its page, taken from it as
// hdma_entry_take does, else by hdma_next_entry.
[[gnu::always_inline]] inline void hdma_next_entry_fast(Dma* dma, const int i) {
  DmaChannel& ch = dma->channel[i];
  HdmaRun& run = s_hdma_runs[i];
  if (hdma_run_kept(dma, i)) [[likely]] {
    if (!ch.indirect) {
      const uint8_t* p = run.src;
      if (p < run.end) [[likely]] {
        run.src = p + 1;
        const uint8_t count = p[0];
        ch.repCount = count;
        ch.terminated = count == 0;
        ch.doTransfer = count != 0;
        ch.tableAdr = uint16_t(ch.tableAdr + 1);
        return;
      }
    } else {
      // (A run with no entry of its own holds null there, which the
      // compare sends on as past the last.)
      const uint8_t* p = run.tab;
      if (uintptr_t(p) - 1 < uintptr_t(run.tab_last)) [[likely]] {
        run.tab = p + 3;
        const uint8_t count = p[0];
        ch.repCount = count;
        ch.terminated = count == 0;
        ch.doTransfer = count != 0;
        if (count == 0) {
          ch.tableAdr = uint16_t(ch.tableAdr + 1);
          return;
        }
        const uint16_t data = uint16_t(p[1] | (p[2] << 8));
        ch.size = data;
        ch.tableAdr = uint16_t(ch.tableAdr + 3);
        const uint16_t off = uint16_t(data - run.hi);
        if (off <= run.span)
          run.src = run.page + off;
        else
          dma_channel_changed(dma, i);
        return;
      }
    }
  }
  hdma_next_entry_other(dma, i);
}

// The fast pass's line bytes where the run does not stand: looked up
// afresh, else byte by byte through the bus. True: moved as a block.
[[gnu::noinline]] bool hdma_line_other(Dma* dma, int i, Ppu* ppu) {
  if (hdma_line_block_afresh(dma, i, ppu)) return true;
  hdma_transfer_line(dma, i);
  hdma_pages_check(dma->snes);
  return false;
}

// Channel i's part of a line's HDMA pass (Blocks: hdma_blocks_allowed said
// yes; Fast: the pass found no GSU hold, a picture processor and no
// channel to start, to sit out or to run off). A channel's table entry is
// loaded at the first line of a channel switched on mid-frame (special and
// not late: hdmaPendingInit); late channels sit the line out, and channels
// switched off too late (gone) run it.
template <bool Blocks, bool Fast>
[[gnu::always_inline]] inline void hdma_channel_line(Dma* dma, const int i, uint8_t late, uint8_t special,
                                                     uint8_t gone, Ppu* ppu, uint32_t& block_lines) {
  constexpr bool Held = !Fast;
  DmaChannel& ch = dma->channel[i];
  if (!ch.hdmaActive && (Fast || !(gone >> i & 1))) return;
  if (!Fast && (special >> i & 1)) [[unlikely]] {
    if (!(late >> i & 1)) hdma_table_start(dma, i, Blocks);
    return;
  }
  if (ch.terminated) return;
  ch.dmaActive = 0;
  if (ch.doTransfer) {
    if constexpr (Fast) {
      // (The picture processor and the count are read where they are used:
      // no register held across the pass for them.)
      HdmaRun& run = s_hdma_runs[i];
      if (hdma_run_has_line(dma, i, run)) [[likely]] {
        const uint8_t len = run.len;
        const uint8_t* src = run.src;
        run.src = src + len;
        *run.from = uint16_t(*run.from + len);
        run.put(s_hdma_ppu, src);
        s_hdma_block_count++;
      } else if (hdma_line_other(dma, i, s_hdma_ppu)) {
        s_hdma_block_count++;
      }
    } else if (Blocks && hdma_line_block<Held>(dma, i, ppu)) {
      block_lines++;
    } else {
      hdma_transfer_line(dma, i);
      if (Blocks) hdma_pages_check(dma->snes);
    }
  }
  const uint8_t count = uint8_t(ch.repCount - 1);
  ch.repCount = count;
  ch.doTransfer = count >> 7;
  if ((count & 0x7F) != 0) return;
  if constexpr (Fast)
    hdma_next_entry_fast(dma, i);
  else
    hdma_next_entry<Blocks, Held>(dma, i);
}

template <bool Fast, size_t... I>
[[gnu::always_inline]] inline void hdma_block_channels(Dma* dma, uint8_t late, uint8_t special, uint8_t gone,
                                                       Ppu* ppu, uint32_t& block_lines, std::index_sequence<I...>) {
  (hdma_channel_line<true, Fast>(dma, int(I), late, special, gone, ppu, block_lines), ...);
}

// A line's HDMA pass over the channels in order (the block pass written
// out channel by channel).
template <bool Blocks, bool Fast>
[[gnu::always_inline]] inline void hdma_pass(Dma* dma, uint8_t late, uint8_t special, uint8_t gone) {
  Ppu* const ppu = Fast ? s_hdma_ppu : Blocks ? dma->snes->ppu : nullptr;
  uint32_t block_lines = 0;
  if constexpr (Blocks) {
    hdma_block_channels<Fast>(dma, late, special, gone, ppu, block_lines, std::make_index_sequence<8>{});
  } else {
    for (int i = 0; i < 8; i++) hdma_channel_line<false, false>(dma, i, late, special, gone, ppu, block_lines);
  }
  s_hdma_block_count += block_lines;
}

}  // namespace

namespace {

// The passes other than the fast one.
[[gnu::noinline]] void hdma_pass_other(Dma* dma) {
  const bool blocks = hdma_blocks_allowed(dma);
  const uint8_t late = dma->hdmaLateEnable, gone = dma->hdmaLateDisable;
  dma->hdmaLateEnable = dma->hdmaLateDisable = 0;
  const uint8_t special = uint8_t(late | dma->hdmaPendingInit);
  if (blocks && !(s_hdma_gsu_holds | special | gone))
    hdma_pass<true, true>(dma, late, special, 0);
  else if (blocks)
    hdma_pass<true, false>(dma, late, special, gone);
  else
    hdma_pass<false, false>(dma, late, special, gone);
}

}  // namespace

// The fast pass where the look stands for a console that no hold can touch
// (hdma_blocks_allowed would say yes with no hold, and then ask nothing
// more) and no channel is to start, sit out or run off (hdmaLateEnable and
// hdmaLateDisable are clear already).
void dma_doHdma(Dma* dma) {
  if (s_hdma_fast_dma == dma && s_hdma_pages_generation == g_memmap_generation &&
      !(dma->hdmaLateEnable | dma->hdmaLateDisable | dma->hdmaPendingInit)) [[likely]]
    hdma_pass<true, true>(dma, 0, 0, 0);
  else
    hdma_pass_other(dma);
}

uint8_t dma_hdma_pending_init_get(Dma* dma) { return dma ? dma->hdmaPendingInit : 0; }
void dma_hdma_pending_init_set(Dma* dma, uint8_t mask) {
  if (dma) dma->hdmaPendingInit = mask;
}

bool dma_saveload_legacy216(Dma* dma, SaveLoadInfo* sli) { return pass_block<0, 3>(dma, sli); }

bool dma_saveload(Dma* dma, SaveLoadInfo* sli) {
  if (sli->peek) {
    uint8_t hdr[8];
    uint32_t size = 0;
    if (sli->peek(sli, kOlderBlockBytes, hdr, 8)) {
      std::memcpy(&size, hdr + 4, 4);
      if (std::memcmp(hdr, "PPU0", 4) == 0 && size == 66656) return dma_saveload_legacy216(dma, sli);
    }
  }
  return pass_block<2, 7>(dma, sli);
}

void dma_set_vram_notify_hook(DmaVramNotifyHook hook) { s_vram_notify_hook = hook; }

void dma_primeHdmaFirstLine(Dma* dma) {
  for (int i = 0; i < 8; i++) {
    DmaChannel& ch = dma->channel[i];
    if (!ch.hdmaActive || ch.terminated || !ch.doTransfer) continue;
    DmaChannel saved = ch;
    hdma_transfer_line(dma, i);
    ch = saved;
  }
}

uint64_t dma_hdmaMasterEstimate(Dma* dma) {
  uint64_t sum = 0;
  bool any = false;
  for (const auto& ch : dma->channel) {
    if (!ch.hdmaActive) continue;
    any = true;
    sum += 8u * kDmaTransferLength[ch.mode & 7] + 16u * ch.indirect + 8u;
  }
  return any ? kVisibleLines * sum + 4160 : 0;
}

// ---- table-driven HDMA player ----

namespace {

constexpr size_t kWramSize = 0x20000;
DmaRomPtr s_rom_ptr = nullptr;

const uint8_t* host_ptr(uint8_t bank, uint16_t address) {
  uint8_t* wram = g_snes ? g_snes->wram : nullptr;
  if (bank == 0x7E || bank == 0x7F) return wram ? wram + ((uint32_t(bank & 1) << 16) | address) : nullptr;
  if ((bank >= 0x40 && bank <= 0x7D) || bank >= 0xC0 || address >= 0x2000)
    return s_rom_ptr ? s_rom_ptr((uint32_t(bank) << 16) | address) : nullptr;
  return wram ? wram + address : nullptr;
}

// True when [p, p + n) lies inside work RAM or the ROM image.
bool ptr_ok(const uint8_t* p, size_t n) {
  if (!p) return false;
  const uint8_t* wram = g_snes ? g_snes->wram : nullptr;
  if (wram && p >= wram && p + n <= wram + kWramSize) return true;
  if (g_snes && g_snes->cart && g_snes->cart->rom) {
    const uint8_t* r = g_snes->cart->rom;
    if (p >= r && p + n <= r + g_snes->cart->romSize) return true;
  }
  return false;
}

}  // namespace

void dma_set_rom_ptr(DmaRomPtr fn) { s_rom_ptr = fn; }

void SimpleHdma_Init(SimpleHdma* state, const DmaChannel* channel) {
  if (g_snes) snes_set_hdma_beam_enabled(g_snes, false);
  std::memset(state, 0, sizeof *state);
  if (!channel || !channel->hdmaActive) return;
  state->table = host_ptr(channel->aBank, channel->aAdr);
  if (!ptr_ok(state->table, 1)) state->table = nullptr;
  state->rep_count = 0;
  state->mode = uint8_t((channel->indirect << 6) | (channel->mode & 7));
  state->ppu_addr = channel->bAdr;
  state->indir_bank = channel->indBank;
}

void SimpleHdma_DoLine(SimpleHdma* state) {
  if (!state->table) return;
  if (state->rep_count & 0x7F) {
    if (!(state->rep_count & 0x80)) {
      state->rep_count--;
      return;
    }
  } else {
    if (!ptr_ok(state->table, 1)) { state->table = nullptr; return; }
    uint8_t n = *state->table++;
    if (n == 0) { state->table = nullptr; return; }
    state->rep_count = n;
    if (state->mode & 0x40) {
      if (!ptr_ok(state->table, 2)) { state->table = nullptr; return; }
      uint16_t a = uint16_t(state->table[0] | (state->table[1] << 8));
      state->table += 2;
      state->indirPtr = host_ptr(state->indir_bank, a);
    }
  }
  int mode = state->mode & 7;
  int len = kDmaTransferLength[mode];
  const uint8_t*& src = (state->mode & 0x40) ? state->indirPtr : state->table;
  if (!ptr_ok(src, len)) { state->table = nullptr; return; }
  for (int j = 0; j < len; j++)
    if (g_ppu) ppu_write(g_ppu, uint8_t(state->ppu_addr + kDmaBAdrOffsets[mode][j]), src[j]);
  src += len;
  state->rep_count--;
}

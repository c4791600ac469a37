/*
 * Builds SNES ROM images in memory. The put calls translate CPU addresses to file offsets and
 * store into the payload; image() then works on a copy, writing header, vectors and checksum over
 * whatever was put there. The payload itself stays unchanged, so more bytes can be put and another
 * image made.
 */
#include "tests/kit/synth_rom.h"

#include <algorithm>
#include <stdexcept>

namespace testkit {

// data_ is sized from spec_, not from the moved-from argument, so spec_ must stay declared before
// data_.
SynthRom::SynthRom(SynthRomSpec spec) : spec_(std::move(spec)), data_(spec_.size, spec_.fill) {}

// LoROM packs 32 KiB per bank: $81:8010 gives 0x8000 + 0x10 = 0x8010. HiROM packs 64 KiB: $C1:2345
// gives 0x12345. Address bits above 23 are ignored.
size_t SynthRom::offset_of(uint32_t a) const {
  uint32_t bank = (a >> 16) & 0xFF, addr = a & 0xFFFF;
  size_t off;
  if (spec_.map == MapKind::LoROM) {
    if (addr < 0x8000) throw std::out_of_range("LoROM address below $8000");
    off = size_t(bank & 0x7F) * 0x8000 + (addr & 0x7FFF);
  } else {
    if (bank < 0x40 || (bank >= 0x80 && bank < 0xC0)) {
      if (addr < 0x8000) throw std::out_of_range("HiROM mirror address below $8000");
    }
    off = size_t(bank & 0x3F) * 0x10000 + addr;
  }
  if (off >= data_.size()) throw std::out_of_range("address beyond the image");
  return off;
}

SynthRom& SynthRom::put(uint32_t a, const std::vector<uint8_t>& bytes) {
  size_t off = offset_of(a);
  // Checked before copying, so a throw leaves the payload untouched. Bytes follow file order: a
  // LoROM run past $FFFF goes on at $8000 of the next bank.
  if (off + bytes.size() > data_.size()) throw std::out_of_range("bytes run past the image");
  std::copy(bytes.begin(), bytes.end(), data_.begin() + off);
  return *this;
}
SynthRom& SynthRom::put8(uint32_t a, uint8_t v) { return put(a, {v}); }
SynthRom& SynthRom::put16(uint32_t a, uint16_t v) { return put(a, {uint8_t(v), uint8_t(v >> 8)}); }

uint16_t snes_byte_sum(const std::vector<uint8_t>& img) {
  uint32_t s = 0;
  for (uint8_t b : img) s += b;
  return uint16_t(s);
}

std::vector<uint8_t> SynthRom::image() const {
  std::vector<uint8_t> d = data_;
  size_t h = header_offset();
  if (d.size() < h + 0x40) throw std::length_error("image too small for a header");
  std::string t = spec_.title;
  // Pads a short title with spaces and cuts a long one to the field's 21 bytes.
  t.resize(21, ' ');
  std::copy(t.begin(), t.end(), d.begin() + h);
  d[h - 0x03] = spec_.expansion_ram;  // $xFBD
  d[h + 0x15] = spec_.map_mode;
  d[h + 0x16] = spec_.cart_type;
  int rs = spec_.rom_size_byte;
  // Finds the smallest power of two in KiB that holds the payload: 0x20000 bytes give 7.
  if (rs < 0) {
    rs = 0;
    while ((size_t(1024) << rs) < spec_.size) ++rs;
  }
  d[h + 0x17] = uint8_t(rs);
  d[h + 0x18] = spec_.ram_size_byte;
  d[h + 0x19] = spec_.country;
  d[h + 0x1A] = 0x33;
  d[h + 0x1B] = 0x00;
  auto w16 = [&](size_t o, uint16_t v) { d[o] = uint8_t(v); d[o + 1] = uint8_t(v >> 8); };
  // Vectors: native NMI $FFEA, IRQ $FFEE; emulation RESET $FFFC, IRQ $FFFE, NMI $FFFA.
  w16(h + 0x2A, spec_.nmi);
  w16(h + 0x2E, spec_.irq);
  w16(h + 0x3A, spec_.nmi);
  w16(h + 0x3C, spec_.reset);
  w16(h + 0x3E, spec_.irq);
  if (spec_.fix_checksum) {
    // This placeholder pair adds 0x1FE to the sum, as does any checksum with its complement
    // (0x1234 and 0xEDCB, for instance), so storing the real pair keeps the sum true. All other
    // header bytes must be in place by now.
    w16(h + 0x1C, 0xFFFF);
    w16(h + 0x1E, 0x0000);
    uint16_t cs = snes_byte_sum(d);
    w16(h + 0x1C, uint16_t(~cs));
    w16(h + 0x1E, cs);
  }
  // Comes last, because it shifts every offset by 512 and the header offsets above count from the
  // payload's start.
  if (spec_.copier_header) d.insert(d.begin(), 512, 0);
  return d;
}

}  // namespace testkit

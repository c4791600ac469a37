// Synthetic SNES ROM images built in memory for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

enum class MapKind { LoROM, HiROM };

struct SynthRomSpec {
  size_t size = 0x20000;          // payload bytes (without copier header)
  MapKind map = MapKind::LoROM;
  uint8_t map_mode = 0x20;        // header byte $xFD5
  uint8_t cart_type = 0x00;       // header byte $xFD6
  int rom_size_byte = -1;         // header byte $xFD7; -1 = derived from size
  uint8_t ram_size_byte = 0x00;   // header byte $xFD8
  uint8_t country = 0x01;
  uint8_t expansion_ram = 0x00;   // extended header $xFBD (Super FX RAM size)
  std::string title = "HALVEX TEST";
  uint16_t reset = 0x8000, nmi = 0x8000, irq = 0x8000;  // emulation reset, native NMI/IRQ
  bool fix_checksum = true;
  bool copier_header = false;     // prepend 512 zero bytes
  uint8_t fill = 0x00;
};

class SynthRom {
 public:
  explicit SynthRom(SynthRomSpec spec = {});
  // File offset of a CPU address under the image's map (LoROM: banks $00-$7D/$80-$FF
  // at $8000-$FFFF; HiROM: $C0-$FF:0000-$FFFF and the mirrors $00-$3F/$80-$BF:8000-$FFFF).
  size_t offset_of(uint32_t cpu_addr) const;
  SynthRom& put(uint32_t cpu_addr, const std::vector<uint8_t>& bytes);
  SynthRom& put8(uint32_t cpu_addr, uint8_t v);
  SynthRom& put16(uint32_t cpu_addr, uint16_t v);
  // The finished image: header, vectors and (optionally) checksum written.
  std::vector<uint8_t> image() const;
  size_t header_offset() const { return spec_.map == MapKind::LoROM ? 0x7FC0 : 0xFFC0; }
  const SynthRomSpec& spec() const { return spec_; }

 private:
  SynthRomSpec spec_;
  std::vector<uint8_t> data_;
};

// Standard internal checksum of an image (byte sum, mod 65536).
uint16_t snes_byte_sum(const std::vector<uint8_t>& img);

}  // namespace testkit

// Writes the internal checksum and its complement into an SNES ROM image.
// usage: snes_checksum IMAGE [HEADER_OFFSET]   (default 0x7FC0, LoROM)
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: snes_checksum IMAGE [HEADER_OFFSET]\n");
    return 2;
  }
  unsigned long hdr = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0x7FC0;
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) { std::perror(argv[1]); return 2; }
  std::vector<uint8_t> d;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  if (d.size() < hdr + 0x20) { std::fprintf(stderr, "snes_checksum: image too small\n"); return 2; }
  // Complement $FFFF and checksum $0000 add up to the same byte sum as any
  // matching pair, so the sum can be taken with them in place.
  d[hdr + 0x1C] = 0xFF; d[hdr + 0x1D] = 0xFF; d[hdr + 0x1E] = 0; d[hdr + 0x1F] = 0;
  uint32_t sum = 0;
  for (uint8_t b : d) sum += b;
  uint16_t cs = static_cast<uint16_t>(sum), cc = static_cast<uint16_t>(~cs);
  d[hdr + 0x1C] = cc & 0xFF; d[hdr + 0x1D] = cc >> 8;
  d[hdr + 0x1E] = cs & 0xFF; d[hdr + 0x1F] = cs >> 8;
  f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(d.data(), 1, d.size(), f) != d.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "snes_checksum: cannot write %s\n", argv[1]);
    return 2;
  }
  return 0;
}

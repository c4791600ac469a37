// CRC-32 (ISO-HDLC: reflected polynomial 0xEDB88320, initial value and final
// XOR all ones), as used by ROM checks and BPS patches.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t crc32_compute(const void* data, size_t length);
// Advances a running register over more bytes, without the initial or final
// inversion: crc32_compute(d, n) == ~crc32_update(~0u, d, n).
uint32_t crc32_update(uint32_t reg, const void* data, size_t length);
// The launcher's name for the same CRC.
uint32_t lantrel_crc32_compute(const void* data, size_t length);

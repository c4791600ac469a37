// ROM patch engine: IPS, IPS32 and BPS. The source is never changed; a
// result is a new malloc buffer that the caller frees. Outputs above
// kPatchMaxOutput bytes are refused.
#pragma once
#include <cstddef>
#include <cstdint>

#ifndef HALVEX_PATCH_MAX_OUTPUT
#define HALVEX_PATCH_MAX_OUTPUT (64u << 20)  // 64 MiB; fuzz builds set less
#endif
constexpr size_t kPatchMaxOutput = HALVEX_PATCH_MAX_OUTPUT;

// 1 IPS ("PATCH"), 2 IPS32 ("IPS32"), 3 BPS ("BPS1"), 0 anything else.
int ips_detect_format(const uint8_t* patch, size_t length);
// Each returns 1 with *out/*out_size set, or 0 with both untouched.
int ips_apply(const uint8_t* src, size_t src_len, const uint8_t* patch, size_t patch_len, uint8_t** out,
              size_t* out_size);
int bps_apply(const uint8_t* src, size_t src_len, const uint8_t* patch, size_t patch_len, uint8_t** out,
              size_t* out_size);
// Picks the applier by the patch's magic.
int rom_patch_apply(const uint8_t* src, size_t src_len, const uint8_t* patch, size_t patch_len, uint8_t** out,
                    size_t* out_size);
// BPS with the buffer as result (null on failure); same checks as bps_apply.
uint8_t* ApplyBps(const uint8_t* src, size_t src_len, const uint8_t* patch, size_t patch_len, size_t* out_size);

// Photosensitive flash guard: limits how far a frame's mean brightness may
// jump from the frame shown before, blending the new frame toward it in
// place. A cut is softened over at most two frames; a back-and-forth of
// large changes opens a 44-frame window in which every large change is
// limited.
#pragma once
#include <cstdint>

struct RecompFlashGuard;

struct RecompFlashGuardStats {
  uint64_t frames_examined;
  uint64_t frames_limited;
  uint64_t flash_events;
  int32_t peak_delta;
  int32_t window_active;
};

RecompFlashGuard* recomp_flash_guard_create();
void recomp_flash_guard_destroy(RecompFlashGuard* guard);
void recomp_flash_guard_set_limit(RecompFlashGuard* guard, int limit);
int recomp_flash_guard_get_limit(const RecompFlashGuard* guard);
void recomp_flash_guard_reset(RecompFlashGuard* guard);
void recomp_flash_guard_get_stats(const RecompFlashGuard* guard, RecompFlashGuardStats* out);
// 1 when the frame was changed in place.
int recomp_flash_guard_apply(RecompFlashGuard* guard, uint32_t* pixels, int width, int height, int pitch);

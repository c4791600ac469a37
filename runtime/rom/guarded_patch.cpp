/*
 * Swaps a run of bytes between its expected and its replacement contents, comparing the target
 * before each write so that foreign changes are left alone. guarded_patch_init fills a record; its
 * applied and suspended flags then say which contents the target should hold. Registering puts the
 * record in a shared pointer table that suspend, resume and revert-all walk, with one shared depth
 * counter for nested suspends. A registered record has to stay alive until it is unregistered.
 */
#include "runtime/rom/guarded_patch.h"

#include <cstring>

namespace {

GuardedPatch* s_registry[64];
uint32_t s_registered = 0;
uint32_t s_suspend_depth = 0;

// The upper bound keeps each memcmp and memcpy inside the record's 256-byte arrays.
bool usable(const GuardedPatch* p) { return p && p->target && p->length >= 1 && p->length <= 256; }

bool holds(const GuardedPatch* p, const uint8_t* bytes) { return std::memcmp(p->target, bytes, p->length) == 0; }

uint32_t finish(GuardedPatch* p, uint32_t status) {
  p->last_status = status;
  return status;
}

}  // namespace

const char* guarded_patch_status_name(uint32_t s) {
  switch (s) {
    case 0: return "ok";
    case 1: return "already-applied";
    case 2: return "not-applied";
    case 3: return "expected-mismatch";
    case 4: return "patch-mismatch";
    case 5: return "invalid";
    case 6: return "registry-full";
    default: return "unknown";
  }
}

uint32_t guarded_patch_init(GuardedPatch* p, const char* name, uint8_t* target, uint64_t length,
                            const uint8_t* expected, const uint8_t* replacement) {
  if (!p) return kPatchInvalid;
  // Cleared before the arguments are checked, so a rejected record keeps a null target and later
  // calls fail usable(). On a record in use this also wipes the flags that revert relies on.
  std::memset(p, 0, sizeof *p);
  p->name = name ? name : "guarded_patch";
  if (length < 1 || length > 256 || !target || !expected || !replacement) {
    p->last_status = kPatchInvalid;
    return kPatchInvalid;
  }
  p->target = target;
  p->length = length;
  std::memcpy(p->expected, expected, length);
  std::memcpy(p->replacement, replacement, length);
  return kPatchOk;
}

uint32_t guarded_patch_apply(GuardedPatch* p) {
  if (!usable(p)) return p ? finish(p, kPatchInvalid) : kPatchInvalid;
  // A suspended patch gets past this test: its target holds the expected bytes, so it can be
  // applied again, and the cleared suspended flag makes a later resume skip it.
  if (p->applied && !p->suspended) return finish(p, kPatchAlreadyApplied);
  if (!holds(p, p->expected)) {
    p->mismatch_count++;
    return finish(p, kPatchExpectedMismatch);
  }
  std::memcpy(p->target, p->replacement, p->length);
  p->apply_count++;
  p->applied = 1;
  p->suspended = 0;
  return finish(p, kPatchOk);
}

// A target that no longer holds the replacement was changed by someone
// else: report it and leave those bytes alone.
uint32_t guarded_patch_revert(GuardedPatch* p) {
  if (!usable(p)) return p ? finish(p, kPatchInvalid) : kPatchInvalid;
  if (!p->applied || p->suspended) return finish(p, kPatchNotApplied);
  // The flags drop before the comparison, so a mismatch ends the patch too and a second revert
  // returns kPatchNotApplied.
  p->applied = 0;
  p->suspended = 0;
  if (!holds(p, p->replacement)) {
    p->mismatch_count++;
    return finish(p, kPatchPatchMismatch);
  }
  std::memcpy(p->target, p->expected, p->length);
  return finish(p, kPatchOk);
}

// Changes no target bytes: a live patch is compared with its replacement, an unapplied or
// suspended one with its expected bytes.
uint32_t guarded_patch_verify(GuardedPatch* p) {
  if (!usable(p)) return p ? finish(p, kPatchInvalid) : kPatchInvalid;
  if (p->applied && !p->suspended) {
    if (!holds(p, p->replacement)) {
      p->mismatch_count++;
      return finish(p, kPatchPatchMismatch);
    }
  } else if (!holds(p, p->expected)) {
    p->mismatch_count++;
    return finish(p, kPatchExpectedMismatch);
  }
  return finish(p, kPatchOk);
}

uint32_t guarded_patch_register(GuardedPatch* p) {
  if (!usable(p)) return p ? finish(p, kPatchInvalid) : kPatchInvalid;
  for (uint32_t i = 0; i < s_registered; i++)
    if (s_registry[i] == p) return finish(p, kPatchOk);
  // Tested after the duplicate search, so registering a known record again succeeds even when the
  // table is full.
  if (s_registered >= 64) return finish(p, kPatchRegistryFull);
  s_registry[s_registered++] = p;
  return finish(p, kPatchOk);
}

void guarded_patch_unregister(GuardedPatch* p) {
  for (uint32_t i = 0; i < s_registered; i++)
    if (s_registry[i] == p) {
      // The last entry fills the gap, which changes the order: removing index 1 of 4 moves the
      // entry at index 3 to index 1.
      s_registry[i] = s_registry[--s_registered];
      s_registry[s_registered] = nullptr;
      return;
    }
}

uint32_t guarded_patch_registered_count() { return s_registered; }

GuardedPatch* guarded_patch_registered_at(uint32_t index) {
  return index < s_registered ? s_registry[index] : nullptr;
}

// Suspending puts the expected bytes back; like a revert it leaves a target
// alone that no longer holds the replacement.
void guarded_patch_suspend_all() {
  // Only the outermost suspend touches targets; nested calls just raise the depth.
  if (s_suspend_depth++ != 0) return;
  for (uint32_t i = 0; i < s_registered; i++) {
    GuardedPatch* p = s_registry[i];
    if (!usable(p) || !p->applied || p->suspended) continue;
    if (!holds(p, p->replacement)) {
      p->mismatch_count++;
      p->last_status = kPatchPatchMismatch;
      // With applied cleared, the matching resume passes over this patch and leaves the foreign
      // bytes in place.
      p->applied = 0;
      continue;
    }
    std::memcpy(p->target, p->expected, p->length);
    p->suspended = 1;
  }
}

void guarded_patch_resume_all() {
  if (s_suspend_depth == 0) return;
  // After two suspends the first resume takes the depth from 2 to 1 and returns; the second
  // reaches 0 and restores the patches.
  if (--s_suspend_depth != 0) return;
  for (uint32_t i = 0; i < s_registered; i++) {
    GuardedPatch* p = s_registry[i];
    if (!usable(p) || !p->applied || !p->suspended) continue;
    // The target may have changed while suspended, so it is checked again; on a mismatch the patch
    // is dropped instead of written.
    if (holds(p, p->expected)) {
      std::memcpy(p->target, p->replacement, p->length);
      p->suspended = 0;
      p->last_status = kPatchOk;
    } else {
      p->mismatch_count++;
      p->last_status = kPatchExpectedMismatch;
      p->applied = 0;
      p->suspended = 0;
    }
  }
}

void guarded_patch_revert_all() {
  for (uint32_t i = 0; i < s_registered; i++) {
    GuardedPatch* p = s_registry[i];
    if (!p) continue;
    if (usable(p) && p->applied && !p->suspended) {
      if (!holds(p, p->replacement)) {
        p->mismatch_count++;
        p->last_status = kPatchPatchMismatch;
      } else {
        std::memcpy(p->target, p->expected, p->length);
        p->last_status = kPatchOk;
      }
    }
    // Cleared whatever the comparison gave; a suspended patch needs no copy because suspending
    // already put its expected bytes back.
    p->applied = 0;
    p->suspended = 0;
  }
  // Resume calls still outstanding now find depth 0 and do nothing.
  s_suspend_depth = 0;
}

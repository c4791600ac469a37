// Guarded patches: replace a run of bytes only where the expected bytes are
// found, with suspend/resume/verify/revert, singly or for every registered
// patch. Records are owned by the caller; the registry holds pointers.
#pragma once
#include <cstdint>

enum GuardedPatchStatus : uint32_t {
  kPatchOk = 0,
  kPatchAlreadyApplied = 1,
  kPatchNotApplied = 2,
  kPatchExpectedMismatch = 3,
  kPatchPatchMismatch = 4,
  kPatchInvalid = 5,
  kPatchRegistryFull = 6,
};

struct GuardedPatch {
  const char* name;
  uint8_t* target;
  uint64_t length;  // 1-256
  uint8_t expected[256];
  uint8_t replacement[256];
  uint32_t applied;
  uint32_t suspended;
  uint32_t apply_count;
  uint32_t mismatch_count;
  uint32_t last_status;
};

const char* guarded_patch_status_name(uint32_t status);
uint32_t guarded_patch_init(GuardedPatch* patch, const char* name, uint8_t* target, uint64_t length,
                            const uint8_t* expected, const uint8_t* replacement);
uint32_t guarded_patch_apply(GuardedPatch* patch);
uint32_t guarded_patch_revert(GuardedPatch* patch);
uint32_t guarded_patch_verify(GuardedPatch* patch);
uint32_t guarded_patch_register(GuardedPatch* patch);
void guarded_patch_unregister(GuardedPatch* patch);
uint32_t guarded_patch_registered_count();
GuardedPatch* guarded_patch_registered_at(uint32_t index);
void guarded_patch_suspend_all();
void guarded_patch_resume_all();
void guarded_patch_revert_all();

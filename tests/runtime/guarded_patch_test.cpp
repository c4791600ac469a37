// Guarded patches: bytes are replaced only over the expected bytes, and are
// never written over bytes that someone else changed.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/rom/guarded_patch.h"

namespace {

// Checks patches that swap a short run of bytes only when the target holds what the record
// expects. A record is initialised, then applied, verified and reverted, and it keeps its own
// state, counters and last status. Registered records can also be suspended, resumed and reverted
// together. The two byte strings differ only in the middle, so the tests watch that one byte to
// see which version is in place.
const uint8_t kOld[3] = {0xA9, 0x01, 0x60};
const uint8_t kNew[3] = {0xA9, 0x02, 0x60};

struct Patches : ::testing::Test {
  void TearDown() override {
    guarded_patch_revert_all();
    while (guarded_patch_registered_count()) guarded_patch_unregister(guarded_patch_registered_at(0));
  }
  // The old bytes start at offset 1, so patches aim at mem + 1 and mem[2] is the byte that
  // changes.
  uint8_t mem[8] = {0, 0xA9, 0x01, 0x60, 0, 0, 0, 0};
};

TEST_F(Patches, InitRejectsUnusableRecords) {
  GuardedPatch p;
  EXPECT_EQ(guarded_patch_init(nullptr, "x", mem, 3, kOld, kNew), kPatchInvalid);
  EXPECT_EQ(guarded_patch_init(&p, nullptr, mem + 1, 0, kOld, kNew), kPatchInvalid);
  // Lengths 0 and 257 are refused. The null name is not the cause, as the valid record below has
  // one too and gets a default name.
  EXPECT_EQ(guarded_patch_init(&p, nullptr, mem + 1, 257, kOld, kNew), kPatchInvalid);
  EXPECT_EQ(guarded_patch_init(&p, nullptr, nullptr, 3, kOld, kNew), kPatchInvalid);
  // A record whose init failed is refused by apply as well.
  EXPECT_EQ(guarded_patch_apply(&p), kPatchInvalid);
  ASSERT_EQ(guarded_patch_init(&p, nullptr, mem + 1, 3, kOld, kNew), kPatchOk);
  EXPECT_STREQ(p.name, "guarded_patch");
  EXPECT_STREQ(guarded_patch_status_name(4), "patch-mismatch");
  EXPECT_STREQ(guarded_patch_status_name(99), "unknown");
}

TEST_F(Patches, ApplyVerifyRevertAndMismatches) {
  GuardedPatch p;
  guarded_patch_init(&p, "p", mem + 1, 3, kOld, kNew);
  EXPECT_EQ(guarded_patch_verify(&p), kPatchOk);
  EXPECT_EQ(guarded_patch_revert(&p), kPatchNotApplied);
  EXPECT_EQ(guarded_patch_apply(&p), kPatchOk);
  EXPECT_EQ(mem[2], 0x02);
  EXPECT_EQ(guarded_patch_apply(&p), kPatchAlreadyApplied);
  // The repeated apply reports its status but is not counted.
  EXPECT_EQ(p.apply_count, 1u);
  EXPECT_EQ(guarded_patch_verify(&p), kPatchOk);
  EXPECT_EQ(guarded_patch_revert(&p), kPatchOk);
  EXPECT_EQ(mem[2], 0x01);

  mem[2] = 0x77;  // someone else changed the target
  EXPECT_EQ(guarded_patch_apply(&p), kPatchExpectedMismatch);
  EXPECT_EQ(mem[2], 0x77) << "nothing written over unexpected bytes";
  mem[2] = 0x01;
  ASSERT_EQ(guarded_patch_apply(&p), kPatchOk);
  mem[3] = 0x6B;
  EXPECT_EQ(guarded_patch_verify(&p), kPatchPatchMismatch);
  // The whole range is compared with the new bytes, so one foreign byte at the end blocks the
  // revert of the middle one too. The record still stops counting as applied.
  EXPECT_EQ(guarded_patch_revert(&p), kPatchPatchMismatch);
  EXPECT_EQ(mem[2], 0x02) << "a revert leaves foreign bytes alone";
  EXPECT_EQ(mem[3], 0x6B);
  EXPECT_EQ(p.applied, 0u);
  // The three are the apply over 0x77, then the verify and the revert over 0x6B.
  EXPECT_EQ(p.mismatch_count, 3u);
  EXPECT_EQ(p.last_status, uint32_t(kPatchPatchMismatch));
}

TEST_F(Patches, NestedSuspendAndResume) {
  GuardedPatch p;
  guarded_patch_init(&p, "p", mem + 1, 3, kOld, kNew);
  ASSERT_EQ(guarded_patch_register(&p), kPatchOk);
  ASSERT_EQ(guarded_patch_apply(&p), kPatchOk);
  guarded_patch_suspend_all();
  // Suspends nest: the first puts the old bytes back, the second only adds to the depth, and it
  // takes two resumes to undo them.
  guarded_patch_suspend_all();
  EXPECT_EQ(mem[2], 0x01);
  EXPECT_EQ(p.suspended, 1u);
  // applied stays set during a suspension, which marks the patch as one to put back on resume.
  EXPECT_EQ(p.applied, 1u);
  EXPECT_EQ(guarded_patch_revert(&p), kPatchNotApplied) << "a suspended patch is not reverted singly";
  guarded_patch_resume_all();
  EXPECT_EQ(mem[2], 0x01) << "still suspended after one of two resumes";
  guarded_patch_resume_all();
  EXPECT_EQ(mem[2], 0x02);
  EXPECT_EQ(p.suspended, 0u);
  guarded_patch_resume_all();  // depth 0: nothing
  EXPECT_EQ(mem[2], 0x02);

  // A target changed while suspended drops the patch on resume.
  guarded_patch_suspend_all();
  // Resume compares before it writes: 0xEA is not the expected 0xA9, so the new bytes stay out and
  // the record ends as not applied.
  mem[1] = 0xEA;
  guarded_patch_resume_all();
  EXPECT_EQ(mem[1], 0xEA);
  EXPECT_EQ(mem[2], 0x01);
  EXPECT_EQ(p.applied, 0u);
  EXPECT_EQ(p.last_status, uint32_t(kPatchExpectedMismatch));
}

TEST_F(Patches, RegistryAndRevertAll) {
  // One record more than the registry's 64 places, to reach the full case. Static storage keeps
  // the records alive for TearDown, which still finds 63 of them registered.
  static GuardedPatch many[65];
  static uint8_t bytes[65][3];
  for (int i = 0; i < 64; i++) {
    std::memcpy(bytes[i], kOld, 3);
    guarded_patch_init(&many[i], "m", bytes[i], 3, kOld, kNew);
    ASSERT_EQ(guarded_patch_register(&many[i]), kPatchOk);
    ASSERT_EQ(guarded_patch_apply(&many[i]), kPatchOk);
  }
  EXPECT_EQ(guarded_patch_register(&many[3]), kPatchOk) << "a second registration keeps one entry";
  EXPECT_EQ(guarded_patch_registered_count(), 64u);
  guarded_patch_init(&many[64], "m", bytes[64], 3, kOld, kNew);
  EXPECT_EQ(guarded_patch_register(&many[64]), kPatchRegistryFull);
  // Valid indexes end at 63; one past gives null.
  EXPECT_EQ(guarded_patch_registered_at(64), nullptr);
  // One damaged target in the middle must not stop the others from being reverted, and its own
  // record is cleared as well.
  bytes[5][1] = 0x99;
  guarded_patch_revert_all();
  EXPECT_EQ(std::memcmp(bytes[0], kOld, 3), 0);
  EXPECT_EQ(bytes[5][1], 0x99);
  EXPECT_EQ(many[5].last_status, uint32_t(kPatchPatchMismatch));
  for (int i = 0; i < 64; i++) EXPECT_EQ(many[i].applied, 0u);
  // Removal does not keep the order of registration, so an index held across it may name another
  // record.
  guarded_patch_unregister(&many[0]);
  EXPECT_EQ(guarded_patch_registered_count(), 63u);
  EXPECT_EQ(guarded_patch_registered_at(0), &many[63]) << "the last entry moves into the freed place";
}

}  // namespace

// Snapshots of the whole console: the "SLTR" stream (header + console blocks
// + the game's own data) to slot files or memory buffers, rollback records
// (a snapshot, the game's extra data and the runtime's timing residue) and
// the execution-state block for a game's own save data.
//
// Every load is all-or-nothing: a stream that fails anywhere (header, a
// truncated or corrupt block, a refusing game hook) leaves the running
// machine exactly as it was before the call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/saveload.h"

constexpr uint32_t kSnapshotMagic = 0x52544C53u;  // "SLTR"
constexpr uint32_t kSnapshotVersion = 10;
constexpr uint32_t kSnapshotOldestVersion = 6;
constexpr uint32_t kResidueMagic = 0x53524252u;   // "RBRS"
constexpr uint32_t kResidueVersion = 6;
constexpr size_t kResidueSize = 18536;
constexpr size_t kRollbackTail = kResidueSize + 4;  // u32 E + residue
constexpr uint32_t kRollbackBaseBound = 1067116;
// Snapshot files end in a 12-byte trailer: u32 "SCRC", u32 the count of
// bytes before the trailer, u32 their CRC-32. A file without it, or with
// bytes between the stream's end and the trailer, is refused; memory
// snapshots carry none.
constexpr uint32_t kSnapshotTrailerMagic = 0x43524353u;  // "SCRC"
constexpr size_t kSnapshotTrailerSize = 12;
// Snapshot files are refused above this size before they are read.
constexpr uint64_t kSnapshotFileMaxBytes = 64u << 20;

// File visitor.
struct FileSaveLoadInfo {
  SaveLoadInfo base;
  FILE* f;
  uint8_t writing;
  uint8_t error;
};
void file_sli_func(SaveLoadInfo* sli, void* buf, size_t len);
int file_sli_peek(SaveLoadInfo* sli, size_t offset, void* buf, size_t len);

// Memory visitor; a null buffer while writing only measures.
struct MemorySaveLoadInfo {
  SaveLoadInfo base;
  uint8_t* buf;
  uint64_t capacity;
  uint64_t pos;
  uint8_t writing;
  uint8_t error;
};
void memory_sli_func(SaveLoadInfo* sli, void* buf, size_t len);
int memory_sli_peek(SaveLoadInfo* sli, size_t offset, void* buf, size_t len);

// Files: the stream and its trailer. A load checks the file (a regular file
// within the size limit, header, checksum) before the machine changes.
int RtlSaveSnapshot(const char* path);
int RtlLoadSnapshot(const char* path);
size_t RtlSaveSnapshotToMemory(uint8_t* buffer, size_t capacity);
int RtlLoadSnapshotFromMemory(const uint8_t* buffer, size_t size);
// mode 1 saves the slot, anything else loads it.
int RtlSaveLoad(int mode, int slot);
// The slot's file name; its length, or -1 (buffer emptied) when it does not
// fit the capacity.
int RtlSaveSlotPath(int slot, char* buffer, size_t capacity);

size_t RtlRollbackSaveToMemory(uint8_t* buffer, size_t capacity);
int RtlRollbackLoadFromMemory(const uint8_t* buffer, size_t size);
uint32_t RtlRollbackSnapshotBound();

int64_t RtlStateBytesRemaining(SaveLoadInfo* sli);

int RtlSaveExecutionState(SaveLoadInfo* sli);
int RtlLoadExecutionState(SaveLoadInfo* sli);
void RtlApplyExecutionState();

void rtl_rb_residue_capture(uint8_t* residue);
void rtl_rb_residue_apply(const uint8_t* residue);

// 1 when the header's magic is "SLTR" and its version is accepted (6-10 and
// not below the registered game's minimum).
int rtl_snapshot_header_ok(const uint8_t* header8);

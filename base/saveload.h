// The save-state visitor: every component's save-load function passes its
// blocks through func, which writes when saving and reads when loading, so
// that the order of fields is defined once.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

struct SaveLoadInfo {
  // Copies len bytes: buffer -> stream when saving, stream -> buffer when
  // loading; after an error it does nothing.
  void (*func)(SaveLoadInfo* sli, void* buf, size_t len);
  // Loading only: reads len bytes that lie offset bytes ahead without
  // consuming them; 1 on success. Null when saving.
  int (*peek)(SaveLoadInfo* sli, size_t offset, void* buf, size_t len);
};

// The snapshot version being saved or loaded (10 when saving).
uint32_t snes_saveload_get_version();
void snes_saveload_set_version(uint32_t version);

// Passes one section of kSize bytes through the visitor: layout (a cursor
// layout, base/bytes.h) stores v's fields into it, func passes it, and the
// same layout reads it back into v (on saving, the values v had).
template <size_t kSize, class T, class Layout>
void saveload_section(SaveLoadInfo* info, T& v, Layout layout) {
  uint8_t b[kSize] = {};
  ByteCursor<ByteStore> put{{b}};
  layout(put, v);
  info->func(info, b, kSize);
  ByteCursor<ByteLoad> get{{b}};
  layout(get, v);
}

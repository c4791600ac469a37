// A vector-backed save-state visitor for round-trip tests of one component.
#pragma once
#include <cstring>
#include <vector>

#include "base/saveload.h"

namespace testkit {

struct BufferSaveLoad {
  SaveLoadInfo sli;  // first member: the visitor callbacks receive it
  std::vector<uint8_t> data;
  size_t pos = 0;
  bool writing = true;
  bool error = false;

  BufferSaveLoad() { sli.func = &BufferSaveLoad::func; sli.peek = nullptr; }
  // Switch to reading the bytes written so far, from the start.
  void rewind_for_load() { writing = false; pos = 0; error = false; sli.peek = &BufferSaveLoad::peekf; }
  SaveLoadInfo* info() { return &sli; }

  static void func(SaveLoadInfo* s, void* buf, size_t len) {
    auto* self = reinterpret_cast<BufferSaveLoad*>(s);
    if (self->error) return;
    if (self->writing) {
      auto* b = static_cast<uint8_t*>(buf);
      self->data.insert(self->data.end(), b, b + len);
    } else {
      if (self->pos + len > self->data.size()) { self->error = true; return; }
      std::memcpy(buf, self->data.data() + self->pos, len);
      self->pos += len;
    }
  }
  static int peekf(SaveLoadInfo* s, size_t off, void* buf, size_t len) {
    auto* self = reinterpret_cast<BufferSaveLoad*>(s);
    if (self->pos + off + len > self->data.size()) return 0;
    std::memcpy(buf, self->data.data() + self->pos + off, len);
    return 1;
  }
};

}  // namespace testkit

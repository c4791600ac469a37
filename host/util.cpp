#include "host/util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"

volatile int g_unreachable_hit = 0;

namespace {

[[noreturn]] void util_die(const char* msg) {
  fprintf(stderr, "FATAL: %s\n", msg);
  exit(1);
}

}  // namespace

// ---- Byte arrays ----------------------------------------------------------

void ByteArray_Resize(ByteArray* arr, size_t new_size) {
  if (new_size > arr->capacity) {
    uint64_t cap = arr->capacity + arr->capacity / 2 + 8;
    if (cap < new_size) cap = new_size;
    uint8_t* d = static_cast<uint8_t*>(realloc(arr->data, cap));
    if (!d) util_die("memory allocation failed");
    arr->data = d;
    arr->capacity = cap;
  }
  arr->size = new_size;
}

void ByteArray_AppendData(ByteArray* arr, const uint8_t* data, size_t len) {
  size_t old = arr->size;
  ByteArray_Resize(arr, old + len);
  if (len) memcpy(arr->data + old, data, len);
}

void ByteArray_Destroy(ByteArray* arr) {
  free(arr->data);
  arr->data = nullptr;
  arr->size = arr->capacity = 0;
}

// ---- Packed tables --------------------------------------------------------

const uint8_t* FindAddrInMemblk(MemBlk data, uint32_t addr) {
  if (data.size <= 1) return nullptr;
  size_t n = load_le16(data.ptr);
  if (data.size < 2 + 6 * n) return nullptr;
  const uint8_t* keys = data.ptr + 2;
  const uint8_t* offs = keys + 3 * n;
  size_t lo = 0, hi = n;  // first key >= addr
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (load_le24(keys + 3 * mid) < addr) lo = mid + 1;
    else hi = mid;
  }
  size_t i = lo;
  if (i == n || load_le24(keys + 3 * i) != addr) {
    if (i == 0) return nullptr;
    i--;
  }
  uint64_t pos = static_cast<uint64_t>(load_le24(offs + 3 * i)) + (addr - load_le24(keys + 3 * i));
  return pos < data.size ? data.ptr + pos : nullptr;
}

// Indexed list: an offset table, the element data, then a u16 trailer at the
// end (bit 15 16-bit offsets, bit 14 remap table, bits 0-11 the count C or the
// highest remappable index R). With remap, the u16 before the trailer is C and
// a remap table of R+1 entries (bytes when C < 256, else u16) lies before it.
MemBlk FindIndexInMemblk(MemBlk data, size_t index) {
  MemBlk empty{nullptr, 0};
  if (data.size <= 1) return empty;
  size_t end = data.size - 2;
  uint32_t trailer = load_le16(data.ptr + end);
  bool wide16 = trailer & 0x8000;
  size_t count = trailer & 0xFFF;
  if (trailer & 0x4000) {
    size_t r = count;
    if (end < 2) return empty;
    end -= 2;
    count = load_le16(data.ptr + end);
    size_t esz = count < 256 ? 1 : 2;
    if (index > r || (r + 1) * esz > end) return empty;
    end -= (r + 1) * esz;
    const uint8_t* tab = data.ptr + end;
    index = esz == 1 ? tab[index] : load_le16(tab + 2 * index);
  }
  size_t osz = wide16 ? 2 : 4;
  if (index > count || count * osz > end) return empty;
  size_t table_end = count * osz;
  size_t avail = end - table_end;
  auto entry = [&](size_t k) -> uint64_t {
    const uint8_t* p = data.ptr + k * osz;
    return wide16 ? load_le16(p) : (load_le16(p) | (static_cast<uint64_t>(load_le16(p + 2)) << 16));
  };
  uint64_t from = index == 0 ? 0 : entry(index - 1);
  uint64_t to = index == count ? avail : entry(index);
  if (from > to || to > avail) return empty;
  return MemBlk{data.ptr + table_end + from, static_cast<size_t>(to - from)};
}

// ---- Unexpected paths -----------------------------------------------------

// Unexpected paths are flagged in a host variable, never in work RAM: the
// last byte of bank $7F belongs to the game.
int Unreachable() {
  printf("Unreachable!\n");
  fflush(stdout);
  g_unreachable_hit = 1;
  return 0;
}

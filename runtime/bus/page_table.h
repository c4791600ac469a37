// The CPU bus's page table: per 4 KiB page of the 24-bit space (address >>
// 12), what a read or a byte store does there where that is plain memory,
// for the fast paths that serve it without the bus's decoding (the
// interpreter bridge's reads and the interpreter's inline pages, which are
// this table's arrays). The routes come from the memory map
// (snes/memory_map.h); the table is made for one generation of the map and
// one work RAM, and a stale table is made afresh before use
// (page_table_check).
#pragma once
#include <cstdint>

#include "snes/memory_map.h"

struct Cart;

enum PageKind : uint8_t {
  kPageUnknown = 0,  // not looked up yet (page_table_fill decides)
  kPageRom = 1,      // plain ROM bytes of the image
  kPageOther = 2,    // the bus decides (work RAM included: see read and write)
};

struct PageTable {
  uint64_t generation = 0;       // the memory map's generation the table was made at
  const Cart* cart = nullptr;    // the cartridge it was made for
  const uint8_t* ram = nullptr;  // the work RAM its work-RAM pages point into
  // What the write pages (and the logged ones) were made for: the work RAM
  // and whether the store hook was set (they are made again only when
  // either differs).
  const uint8_t* write_ram = nullptr;
  bool write_hook = false;
  // The ROM pages' kind, filled at each page's first look-up.
  uint8_t kind[4096];
  // Master clocks of an access to the plain pages below (ROM pages once
  // looked up, every work-RAM page); bit 7: a read notes the cartridge bus
  // address.
  uint8_t speed[4096];
  // Host bytes where every read is plain and touches nothing else: the ROM
  // pages once looked up, work RAM $7E/$7F. (Low work RAM of the system
  // banks is a volatile place: the bus reads it.)
  const uint8_t* read[4096];
  // Host bytes where a read is plain memory that is nonetheless a progress
  // mark of the interpreter bridge's: low work RAM ($0000-$1FFF) of the
  // system banks, the interpreter's logged pages (Interp816::logged_pages).
  const uint8_t* logged[4096];
  // Host bytes where a byte store is plain: work RAM, save the page of the
  // stage-window bytes while the store hook watches them.
  uint8_t* write[4096];
};
extern PageTable g_page_table;

// Makes the table afresh for the map's present generation and the work RAM.
void page_table_rebuild(const uint8_t* ram);
inline bool page_table_stale() { return g_page_table.generation != g_memmap_generation; }
inline void page_table_check(const uint8_t* ram) {
  if (page_table_stale() || g_page_table.ram != ram) [[unlikely]] page_table_rebuild(ram);
}
// Looks page up: its kind, and for a ROM page its bytes and speed. The
// bytes, or null where the page is no ROM page.
const uint8_t* page_table_fill(uint32_t page);

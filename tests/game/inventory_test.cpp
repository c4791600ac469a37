// Every bank's dispatch rows against its routine inventory (game/bankNN/
// inventory*.tsv, taken from the routine tables), for the banks of the
// program's registry: the same addresses, bodies at exactly the listed
// widths, the inline argument counts, and every block cost the inventory
// states equal to what the bodies charge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/bank00.h"
#include "game/bank00_rows.h"
#include "game/game_banks.h"
#include "runtime/frame/run_frame.h"
#include "game/check/harness.h"

namespace {

struct Entry {
  uint32_t pc = 0;
  std::string label;
  std::vector<int> widths;  // (M << 1) | X
  bool data = false;
  int args = 0;
  // width (-1: every width) -> stated costs, each with its absolute indexed reads
  std::map<int, std::vector<std::pair<int, int>>> blocks;
};

int width_index(const std::string& w) { return ((w[1] - '0') << 1) | (w[3] - '0'); }

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(part);
  return out;
}

std::vector<Entry> inventory_file(const std::string& path);

std::vector<Entry> inventory_file(const std::string& path) {
  std::ifstream f(path);
  std::vector<Entry> out;
  std::string line;
  bool header = true;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    const auto c = split(line, '\t');
    if (c.size() != 5) {
      ADD_FAILURE() << "inventory line without five columns: " << line;
      continue;
    }
    Entry e;
    e.pc = uint32_t(std::stoul(c[0], nullptr, 16));
    e.label = c[1];
    e.data = c[2] == "data";
    if (c[2] != "-" && !e.data)
      for (const auto& w : split(c[2], ',')) e.widths.push_back(width_index(w));
    e.args = std::stoi(c[3]);
    if (c[4] != "-")
      for (const auto& spec : split(c[4], ' ')) {
        const auto kv = split(spec, ':');
        std::vector<std::pair<int, int>> costs;
        for (const auto& n : split(kv[1], ',')) {
          const size_t ix = n.find("+ix");
          costs.push_back({std::stoi(n), ix == std::string::npos ? 0 : std::stoi(n.substr(ix + 3))});
        }
        e.blocks[kv[0] == "*" ? -1 : width_index(kv[0])] = costs;
      }
    out.push_back(e);
  }
  return out;
}

// Every inventory file of a bank's folder (inventory*.tsv, one per unit or
// one for the bank), together in address order.
std::vector<Entry> bank_inventory(const char* folder) {
  std::vector<Entry> out;
  const std::filesystem::path dir = std::filesystem::path(HALVEX_SOURCE_DIR) / "game" / folder;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string fn = e.path().filename().string();
    if (fn.rfind("inventory", 0) == 0 && e.path().extension() == ".tsv")
      for (Entry& x : inventory_file(e.path().string())) out.push_back(std::move(x));
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.pc < b.pc; });
  return out;
}

// One bank's generated rows against its inventory.
void check_rows(const GameBank& bank) {
  SCOPED_TRACE(bank.stem);
  size_t n = 0;
  const DispatchEntry* rows = bank.rows(&n);
  const auto inv = bank_inventory(bank.folder);
  ASSERT_FALSE(inv.empty());
  ASSERT_EQ(n, inv.size()) << "rows registered against rows listed";
  for (size_t i = 0; i < n; i++) {
    const Entry& e = inv[i];
    ASSERT_EQ(rows[i].pc24, e.pc) << "row " << i;
    EXPECT_EQ(rows[i].inline_arg_bytes, e.args) << e.label;
    for (int w = 0; w < 4; w++) {
      const bool listed = std::find(e.widths.begin(), e.widths.end(), w) != e.widths.end();
      EXPECT_EQ(rows[i].bodies[w] != nullptr, listed) << e.label << " width slot " << w;
    }
  }
}

// Every bank of the program's registry, and every bank folder of game/ is
// in the registry.
TEST(Inventory, RowsMatchTheInventory) {
  std::set<std::string> registered;
  for (size_t i = 0; i < kGameBankCount; i++) {
    check_rows(kGameBanks[i]);
    registered.insert(kGameBanks[i].folder);
  }
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(HALVEX_SOURCE_DIR) / "game"))
    if (e.is_directory() && e.path().filename().string().rfind("bank", 0) == 0) {
      EXPECT_TRUE(registered.count(e.path().filename().string())) << e.path().filename() << " is not in the registry";
    }
}

// In every bank of the registry.
TEST(Inventory, StatedBlockCostsAreWhatTheBodiesCharge) {
  int checked = 0;
  for (size_t k = 0; k < kGameBankCount; k++) {
    SCOPED_TRACE(kGameBanks[k].stem);
    std::map<uint32_t, Entry> by_pc;
    for (const Entry& e : bank_inventory(kGameBanks[k].folder)) by_pc[e.pc] = e;
    size_t n = 0;
    const BodyInfo* bodies = kGameBanks[k].bodies(&n);
    for (size_t i = 0; i < n; i++) {
      const BodyInfo& b = bodies[i];
      ASSERT_TRUE(by_pc.count(b.pc)) << b.name;
      const Entry& e = by_pc[b.pc];
      EXPECT_EQ(e.label, b.label);
      auto it = e.blocks.find(b.widths);
      if (it == e.blocks.end()) it = e.blocks.find(-1);
      if (it == e.blocks.end()) continue;
      // Reads indexed by a 16-bit register take their indexing cycle always.
      std::vector<int> stated, charged;
      for (const auto& c : it->second) stated.push_back(c.first + c.second);
      for (uint16_t j = 0; j < b.block_count; j++) charged.push_back(*b.blocks[j].cost);
      std::sort(stated.begin(), stated.end());
      std::sort(charged.begin(), charged.end());
      EXPECT_EQ(charged, stated) << b.name;
      checked++;
    }
  }
  EXPECT_GT(checked, 40);
}

// Single-block routines run natively from a plain state (D = 0, no page
// crossed) charge exactly their stated block.
TEST(Inventory, SingleBlockRoutinesChargeTheirStatedCost) {
  b00test::Harness h;
  size_t n = 0;
  const DispatchEntry* rows = bank00_rows(&n);
  ASSERT_TRUE(h.Load("bank00_core", rows, n));
  struct Case {
    RecompBody body;
    uint8_t p, kind;
    unsigned cycles;
  } cases[] = {
      {disable_nmi_M1X1, 0x30, 3, 20},           {enable_nmi_M1X1, 0x30, 3, 12},
      {dma_init_gen_purpose_M0X1, 0x10, 3, 57},  {push_sound_queue_M1X1, 0x30, 3, 21},
      {push_sound_queue_M0X1, 0x10, 3, 24},      {push_sound_queue_M0X0, 0x00, 3, 25},
      {random_number_gen_M0X1, 0x10, 3, 44},     {CODE_00D4C3_M1X1, 0x30, 2, 52},
      {push_sound_queue_pres_x_M1X1, 0x30, 2, 25},
  };
  for (const Case& c : cases) {
    b00test::StartState s;
    s.p = c.p;
    s.kind = c.kind;
    s.a = 1;  // one byte for the DMA fill
    EXPECT_EQ(h.RunNative(c.body, s).cycles, c.cycles) << g_last_recomp_func;
  }
  h.Unload();
}

}  // namespace

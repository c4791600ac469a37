// Pictures that decode huge (a 1.7 MB PNG of 16,380 x 16,380, a 10 MB
// run-length TGA of 16,000 x 16,000) or whose header promises more pixels
// than the file holds are refused from their header, with one line naming
// the file, before anything is decoded: the memory a load takes stays near
// the file's size. Each load runs in a child process whose peak resident
// memory the kernel reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "launcher/launcher_platform.h"
#include "launcher/ui/launcher_ui.h"
#include "tests/kit/temp_dir.h"

namespace {

void be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  be32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  be32(png, crc32_compute(body.data(), body.size()));
}

// A zlib stream of `n` zero bytes: one fixed-Huffman block of a literal
// zero and matches of 258 at distance 1.
std::vector<uint8_t> zlib_zeros(uint64_t n) {
  std::vector<uint8_t> out = {0x78, 0x01};
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t v, int count) {  // least significant bit first
    for (int i = 0; i < count; ++i) {
      acc |= ((v >> i) & 1u) << bits;
      if (++bits == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        bits = 0;
      }
    }
  };
  auto code = [&](uint32_t c, int len) {  // a Huffman code, most significant bit first
    for (int i = len - 1; i >= 0; --i) put((c >> i) & 1u, 1);
  };
  put(1, 1);  // the last block
  put(1, 2);  // fixed codes
  uint64_t left = n;
  if (left) {
    code(0x30, 8);  // literal 0
    --left;
  }
  for (; left >= 258; left -= 258) {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  for (; left; --left) code(0x30, 8);
  code(0, 7);  // end of block
  if (bits) out.push_back(static_cast<uint8_t>(acc));
  be32(out, static_cast<uint32_t>(((n % 65521) << 16) | 1));
  return out;
}

// A grey PNG of w x h black pixels whose data holds `rows` of its rows.
std::vector<uint8_t> png(uint32_t w, uint32_t h, uint32_t rows) {
  std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk(p, "IHDR", ihdr);
  chunk(p, "IDAT", zlib_zeros(static_cast<uint64_t>(rows) * (1 + w)));
  chunk(p, "IEND", {});
  return p;
}

// A 32-bit TGA of w x h: run-length packets of 128 pixels, or raw pixels
// (`bytes` of them in the file).
std::vector<uint8_t> tga(uint16_t w, uint16_t h, bool rle, size_t bytes) {
  const uint8_t head[18] = {0, 0, static_cast<uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
                            static_cast<uint8_t>(h >> 8), 32, 8};
  const uint64_t packets = static_cast<uint64_t>(w) * h / 128;
  std::vector<uint8_t> t;
  // Reserved whole first: GCC 12 otherwise sees the header's move on growth
  // as reading past it (-Warray-bounds).
  t.reserve(sizeof head + (rle ? packets * 5 : bytes));
  t.assign(head, head + sizeof head);
  if (rle) {
    for (uint64_t i = 0; i < packets; ++i) t.insert(t.end(), {0xFF, 0x10, 0x20, 0x30, 0x40});
  } else {
    t.insert(t.end(), bytes, 0x7F);
  }
  return t;
}

void save(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

// Runs `load` in a child process; its exit status and peak resident memory
// in KiB.
struct ChildRun {
  int status = -1;
  long max_kib = 0;
};
ChildRun in_child(const std::function<int()>& load) {
  ChildRun r;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(load());
  struct rusage ru {};
  int st = 0;
  if (pid > 0 && wait4(pid, &st, 0, &ru) == pid) {
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.max_kib = ru.ru_maxrss;
  }
  return r;
}

TEST(ImageLimits, HugeOrOverPromisedPicturesAreRefusedBeforeDecoding) {
  testkit::TempDir tmp;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"png_bomb_16380sq.png", png(16380, 16380, 16380), "larger than the 4096 x 4096"},
      {"tga_rle_bomb_16000sq.tga", tga(16000, 16000, true, 0), "larger than the 4096 x 4096"},
      {"png_promises_more.png", png(4000, 4000, 1), "more than its"},
      {"tga_promises_more.tga", tga(4000, 4000, false, 1024), "more than its"},
  };
  ChildRun base = in_child([] { return 0; });
  ASSERT_EQ(base.status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (tmp.path() / c.name).string();
    save(path, c.bytes);
    testing::internal::CaptureStderr();
    ChildRun r = in_child([&] {
      int w = 0, h = 0;
      unsigned char* px = launcher_image_load_rgba(path.c_str(), &w, &h);
      launcher_image_free(px);
      return px ? 1 : 0;
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, 0) << "the picture was decoded";
    // The file is read whole (at most 10 MB here); a decoded picture would
    // take 250 MB to 1 GB.
    EXPECT_LT(r.max_kib - base.max_kib, 64 * 1024) << "peak memory of the load";
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // As the flag sheet, a refused picture leaves no sheet behind.
  std::string flags = (tmp.path() / "flags.png").string();
  save(flags, png(16380, 16380, 16380));
  testing::internal::CaptureStderr();
  ChildRun r = in_child([&] { return recomp_emoji_flags_load(flags.c_str()); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.max_kib - base.max_kib, 64 * 1024);
}

// Pictures within the limits still load, up to 4096 on a side.
TEST(ImageLimits, PicturesWithinTheLimitsLoad) {
  testkit::TempDir tmp;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int w, h;
  };
  const Case cases[] = {{"small.png", png(64, 32, 32), 64, 32},
                        {"side.png", png(4096, 8, 8), 4096, 8},
                        {"small.tga", tga(16, 16, false, 16 * 16 * 4), 16, 16},
                        {"rle.tga", tga(128, 4, true, 0), 128, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (tmp.path() / c.name).string();
    save(path, c.bytes);
    int w = 0, h = 0;
    unsigned char* px = launcher_image_load_rgba(path.c_str(), &w, &h);
    EXPECT_NE(px, nullptr);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    launcher_image_free(px);
  }
}

}  // namespace

// romrun: headless ROM runner for tests and benchmarks.
//   romrun ROM --frames N [--png OUT.png] [--wav OUT.wav] [--input SCRIPT]
//          [--dump-every K DIR]
//   romrun --list-banks
//   romrun --check-bodies ROM [--write-list FILE]
//   romrun --write-our-image FILE
// Every 65816 instruction runs in the interpreter (empty dispatch table);
// frames go through RtlRunFrame as in the program. --list-banks prints the
// program's bank registry instead (a test tool): per bank its dispatch rows,
// one line each, "row BANK PC ARGS" and the body of each width slot
// (M0X0 M0X1 M1X0 M1X1, "-" for none). --check-bodies verifies ROM as the
// program does and checks every translated body against the ROM's own code
// (game/check/body_check.h): one line per body, a table per bank, a total;
// --write-list writes the entry addresses of the bodies not shown equal to
// the ROM's code (bytes or behaviour differ, not compared, not proven), the
// list HALVEX_LLE_INTERP_TARGET_FILE reads. A body declared never entered
// by the game at its widths is not compared; with its bytes equal it is
// "never entered by the game at its widths", counted apart and not listed.
// Exit status 0 when no body is listed (every body equal, differing in
// clocks only or never entered, its bytes equal), 1 when one is, 2 for bad
// input.
// --write-our-image writes the image of our own transcription of every bank
// (game/check/our_image.h, the one the tests check) and prints its SHA-256
// and CRC32 in the form of the test digests, so that a changed byte of it
// can be checked.
#include <chrono>
#include <cerrno>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "base/atomic_file.h"
#include "base/crc32.h"
#include "base/env.h"
#include "base/sha256.h"
#include "game/check/bank_plans.h"
#include "game/check/body_check.h"
#include "game/check/our_image.h"
#include "game/game_banks.h"
#include "game/rom_digests.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bodies/dispatch.h"
#include "base/file_read.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bodies/protocol.h"
#include "runtime/rom/intake.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"

namespace {

constexpr int kBadUsage = 2;
constexpr size_t kMaxInputScriptBytes = 1u << 20;

struct InputSpan {
  long from, to;
  uint16_t mask;
};

struct Options {
  std::string rom;
  long frames = -1;
  std::string png, wav, input, dump_dir;
  long dump_every = 0;
};

constexpr char kUsage[] =
    "usage: romrun ROM --frames N [--png OUT.png] [--wav OUT.wav] [--input SCRIPT] [--dump-every K DIR]\n"
    "       romrun --list-banks\n"
    "       romrun --check-bodies ROM [--write-list FILE]\n"
    "       romrun --write-our-image FILE\n";

[[noreturn]] void usage_error(const char* fmt, const char* arg = nullptr) {
  fprintf(stderr, "romrun: ");
  fprintf(stderr, fmt, arg ? arg : "");
  fprintf(stderr, "\n%s", kUsage);
  exit(kBadUsage);
}

void print_help() {
  printf("%s", kUsage);
  printf(
      "\n"
      "Runs ROM headless for N frames, every instruction in the interpreter, and\n"
      "writes the last picture (--png), the sound (--wav) or every K-th picture\n"
      "into DIR (--dump-every); SCRIPT holds the pads' buttons by frame.\n"
      "--list-banks prints the program's banks: their dispatch rows and bodies.\n"
      "--check-bodies verifies ROM as the game does (\"Glimmerfen (USA), Rev 1.0\")\n"
      "and checks every translated routine against the ROM's own code: one line\n"
      "per routine (equal, differs in clocks only, differs in behaviour, not\n"
      "proven, not compared, bytes differ, never entered by the game at its\n"
      "widths; whether its bytes equal the ROM's), a table per bank and a total.\n"
      "A routine stays native only when its bytes equal the ROM's and every\n"
      "comparison ran it natively against the ROM's code and agreed. A routine\n"
      "body the game never enters at its widths (its code cannot run at them)\n"
      "is not compared: with its bytes equal the ROM's it is \"never entered by\n"
      "the game at its widths\" and not listed. --write-list FILE writes every\n"
      "other routine, for HALVEX_LLE_INTERP_TARGET_FILE=FILE, which has the\n"
      "interpreter run them.\n"
      "Exit status: 0 no routine listed, 1 some are, 2 bad input.\n"
      "--write-our-image FILE writes the image of our own transcription of every\n"
      "bank and prints its digests for HALVEX_TEST_EXPECT_SHA256 and\n"
      "HALVEX_TEST_EXPECT_CRC32, under which --check-bodies verifies an image\n"
      "(a test image) in place of the game's.\n");
}

// The list's folder must exist and take a new file, and the path must not
// be a folder: checked before the long run, so that a bad path is told at
// once.
bool list_path_usable(const std::string& path, std::string* why) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *why = "it is a folder";
    return false;
  }
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) dir = ".";
  if (!std::filesystem::is_directory(dir, ec)) {
    *why = "its folder '" + dir.string() + "' does not exist";
    return false;
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    *why = "its folder '" + dir.string() + "' cannot be written";
    return false;
  }
  return true;
}

// romrun --check-bodies ROM [--write-list FILE] (see the head of this file).
int check_bodies_main(int argc, char** argv) {
  std::string rom, list;
  for (int i = 2; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--write-list") {
      if (i + 1 >= argc) usage_error("option %s needs a value", argv[i]);
      list = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      usage_error("unknown option '%s'", argv[i]);
    } else if (rom.empty()) {
      rom = a;
    } else {
      usage_error("unexpected argument '%s'", argv[i]);
    }
  }
  if (rom.empty()) usage_error("--check-bodies needs a ROM%s");
  std::string why;
  if (!list.empty() && !list_path_usable(list, &why)) {
    fprintf(stderr, "romrun: cannot write the list '%s': %s\n", list.c_str(), why.c_str());
    return kBadUsage;
  }
  RegularFile rf;
  int err = 0;
  const FileReadStatus st = regular_file_open(rom.c_str(), UINT64_MAX, &rf, &err);
  if (st != FileReadStatus::kOk) {
    fprintf(stderr, "romrun: cannot read '%s': %s\n", rom.c_str(), file_read_status_text(st, err).c_str());
    return kBadUsage;
  }
  close(rf.fd);
  // The program's own verification; tests give the digests of a synthetic
  // image through the environment.
  size_t size = 0;
  char msg[256] = {};
  bool test_digests = false;
  uint8_t* payload = b00test::load_image_for_check(rom.c_str(), &size, msg, sizeof msg, &test_digests);
  if (!payload) {
    fprintf(stderr, "romrun: '%s' is not the supported image (\"Glimmerfen (USA), Rev 1.0\"): %s\n", rom.c_str(),
            msg);
    return kBadUsage;
  }
  if (test_digests) printf("verified against the test digests of the environment\n");
  // Whole lines, whatever the console prints on standard error meanwhile.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::vector<uint8_t> image(payload, payload + size);
  free(payload);
  if (std::string missing; !b00test::plan_images_present(&missing)) {
    // The plans read the build's unit images (build/roms) to tell which
    // unit a body belongs to.
    fprintf(stderr, "romrun: the build's image %s.sfc is missing (run romrun of the build folder it was built in)\n",
            missing.c_str());
    return kBadUsage;
  }

  const std::vector<b00test::BodyResult> results = b00test::check_bodies(image, stdout);
  int counts[b00test::kBodyVerdictCount] = {}, bytes_equal = 0, listed = 0;
  for (const b00test::BodyResult& r : results) {
    counts[int(r.verdict)]++;
    bytes_equal += r.bytes_equal;
    listed += b00test::verdict_listed(r.verdict);
  }
  printf("all banks: %s\n", b00test::verdict_table(results.size(), counts, bytes_equal).c_str());
  if (!list.empty()) {
    if (!b00test::write_interp_list(list, results)) {
      fprintf(stderr, "romrun: cannot write the list '%s'\n", list.c_str());
      return kBadUsage;
    }
    if (listed == 0)
      printf("every body is shown equal to the ROM's code: %s lists none\n", list.c_str());
    else if (listed == 1)
      printf("the 1 body not shown equal to the ROM's code is listed in %s\n", list.c_str());
    else
      printf("the %d bodies not shown equal to the ROM's code are listed in %s\n", listed, list.c_str());
  }
  // 1 when the list names a body: a body that differs in clocks only stays
  // native and is not listed.
  return listed ? 1 : 0;
}

// romrun --write-our-image FILE (see the head of this file).
int write_our_image_main(int argc, char** argv) {
  if (argc != 3 || !argv[2][0] || argv[2][0] == '-') usage_error("--write-our-image needs a FILE%s");
  const std::string path = argv[2];
  std::string why;
  if (!list_path_usable(path, &why)) {
    fprintf(stderr, "romrun: cannot write the image '%s': %s\n", path.c_str(), why.c_str());
    return kBadUsage;
  }
  const std::vector<uint8_t>& image = b00test::our_image(&why);
  if (image.empty()) {
    fprintf(stderr, "romrun: cannot make our image: %s cannot be read (run romrun of the build folder it was built in)\n",
            why.c_str());
    return kBadUsage;
  }
  if (!halvex_write_file_atomic(path.c_str(), image.data(), image.size(), "image")) {
    fprintf(stderr, "romrun: cannot write the image '%s'\n", path.c_str());
    return kBadUsage;
  }
  uint8_t sha[32];
  char sha_hex[65];
  sha256_compute(image.data(), image.size(), sha);
  sha256_hex(sha, sha_hex);
  printf("wrote our image of every bank (%zu bytes) to %s\n", image.size(), path.c_str());
  printf("HALVEX_TEST_EXPECT_SHA256=%s\n", sha_hex);
  printf("HALVEX_TEST_EXPECT_CRC32=%08X\n", unsigned(crc32_compute(image.data(), image.size())));
  return 0;
}

// A count: decimal digits only (no sign, no blanks) that fit a long.
bool parse_long(const char* s, long* out) {
  if (!s || *s < '0' || *s > '9') return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  if (errno || *end || v < 0) return false;
  *out = v;
  return true;
}

// One field of an input-script line at *p: a decimal (base 10) or hex
// (base 16) number without sign that fits a long; *p moves past it.
bool script_field(const char** p, int base, long* out) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') s++;
  bool digit = (*s >= '0' && *s <= '9') || (base == 16 && ((*s >= 'a' && *s <= 'f') || (*s >= 'A' && *s <= 'F')));
  if (!digit) return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(s, &end, base);
  if (errno || v < 0) return false;
  *out = v;
  *p = end;
  return true;
}

Options parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto need = [&](int n) {
      if (i + n >= argc) usage_error("option %s needs a value", argv[i]);
    };
    if (a == "--frames") {
      need(1);
      if (!parse_long(argv[++i], &o.frames)) usage_error("bad frame count '%s'", argv[i]);
    } else if (a == "--png") {
      need(1);
      o.png = argv[++i];
    } else if (a == "--wav") {
      need(1);
      o.wav = argv[++i];
    } else if (a == "--input") {
      need(1);
      o.input = argv[++i];
    } else if (a == "--dump-every") {
      need(2);
      if (!parse_long(argv[++i], &o.dump_every) || o.dump_every == 0)
        usage_error("bad --dump-every interval '%s'", argv[i]);
      o.dump_dir = argv[++i];
    } else if (a.size() > 1 && a[0] == '-' ) {
      usage_error("unknown option '%s'", argv[i]);
    } else if (o.rom.empty()) {
      o.rom = a;
    } else {
      usage_error("more than one ROM given ('%s')", argv[i]);
    }
  }
  if (o.rom.empty()) usage_error("no ROM given%s");
  if (o.frames < 0) usage_error("--frames N is required%s");
  return o;
}

std::vector<InputSpan> read_input_script(const std::string& path) {
  std::vector<InputSpan> spans;
  // A regular file of at most 1 MiB: a folder, a FIFO or a device is refused
  // at once, and so is a script too long to be read whole.
  std::string text;
  int err = 0;
  FileReadStatus st = read_regular_file(path.c_str(), kMaxInputScriptBytes, &text, &err);
  if (st != FileReadStatus::kOk) {
    std::string why = file_read_status_text(st, err);
    fprintf(stderr, "romrun: cannot read input script '%s': %s\n", path.c_str(), why.c_str());
    exit(kBadUsage);
  }
  int n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    // The whole line, NUL bytes included: a NUL is never part of a line.
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    n++;
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') p++;
    bool has_nul = line.find('\0') != std::string::npos;
    if (!has_nul && (*p == '\r' || *p == 0 || *p == '#' || *p == ';')) continue;
    long from = 0, to = 0, mask = 0;
    bool ok = !has_nul && script_field(&p, 10, &from) && script_field(&p, 10, &to) &&
              script_field(&p, 16, &mask);
    if (ok) {
      while (*p == ' ' || *p == '\t' || *p == '\r') p++;
      ok = *p == 0;
    }
    if (!ok || to < from || mask > 0xFFF) {
      fprintf(stderr, "romrun: input script %s line %d: expected 'FROM TO MASK' (MASK hex, 12 bits)%s\n",
              path.c_str(), n, has_nul ? "; the line holds a NUL byte" : "");
      exit(kBadUsage);
    }
    spans.push_back({from, to, uint16_t(mask)});
  }
  return spans;
}

std::vector<uint8_t> read_rom(const std::string& path) {
  std::vector<uint8_t> data;
  // The size is checked before anything is read: a folder, a device or an
  // image larger than any cartridge is refused.
  int err = 0;
  FileReadStatus st = read_regular_file(path.c_str(), kRomImageMaxBytes, &data, &err);
  if (st != FileReadStatus::kOk) {
    std::string why = st == FileReadStatus::kTooLarge ? "larger than the 64 MiB a cartridge can hold"
                                                       : file_read_status_text(st, err);
    fprintf(stderr, "romrun: cannot use ROM '%s': %s\n", path.c_str(), why.c_str());
    exit(kBadUsage);
  }
  // A 512-byte copier header sits in front of a multiple of 1 KiB.
  if (data.size() % 1024 == 512) data.erase(data.begin(), data.begin() + 512);
  if (data.empty()) {
    fprintf(stderr, "romrun: ROM '%s' is empty\n", path.c_str());
    exit(kBadUsage);
  }
  return data;
}

bool write_picture(const std::string& path, const uint8_t* fb) {
  std::vector<uint8_t> rgb(256 * kVisibleLines * 3);
  for (int y = 0; y < kPpuVisibleLines; y++) {
    const uint8_t* row = fb + size_t(y) * 1024;
    for (int x = 0; x < 256; x++) {
      uint8_t* o = &rgb[(size_t(y) * 256 + x) * 3];
      o[0] = row[x * 4 + 2];
      o[1] = row[x * 4 + 1];
      o[2] = row[x * 4 + 0];
    }
  }
  // Encoded in memory, then written and closed with every step checked: a
  // full disk fails here instead of leaving a cut file behind a success.
  std::vector<uint8_t> png;
  auto append = [](void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(ctx);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &png, 256, kPpuVisibleLines, 3, rgb.data(), 256 * 3)) return false;
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(png.data(), 1, png.size(), f) == png.size();
  if (f && fclose(f) != 0) ok = false;
  return ok;
}

struct WavOut {
  FILE* f = nullptr;
  uint32_t frames = 0;
  bool open(const std::string& path) {
    f = fopen(path.c_str(), "wb");
    if (!f) return false;
    uint8_t hdr[44] = {0};
    return fwrite(hdr, 1, 44, f) == 44;
  }
  void drain(Dsp* dsp) {
    if (!f || !dsp) return;
    uint32_t n = dsp_available(dsp);
    if (n == 0) return;
    std::vector<int16_t> buf(size_t(n) * 2);
    for (uint32_t i = 0; i < n; i++) dsp_peek(dsp, i, &buf[i * 2], &buf[i * 2 + 1]);
    dsp_advance(dsp, n);
    fwrite(buf.data(), sizeof(int16_t), buf.size(), f);
    frames += n;
  }
  bool close() {
    if (!f) return true;
    auto le32 = [](uint8_t* p, uint32_t v) {
      for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
    };
    uint8_t h[44];
    const uint32_t rate = 32040, data_bytes = frames * 4;
    memcpy(h, "RIFF", 4);
    le32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    le32(h + 16, 16);
    h[20] = 1, h[21] = 0;  // PCM
    h[22] = 2, h[23] = 0;  // stereo
    le32(h + 24, rate);
    le32(h + 28, rate * 4);
    h[32] = 4, h[33] = 0;
    h[34] = 16, h[35] = 0;
    memcpy(h + 36, "data", 4);
    le32(h + 40, data_bytes);
    bool ok = fseek(f, 0, SEEK_SET) == 0 && fwrite(h, 1, 44, f) == 44;
    ok = (fclose(f) == 0) && ok;
    f = nullptr;
    return ok;
  }
};

const GameInfo kRomrunGame = {
    "romrun", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr, nullptr,
    nullptr,  nullptr, 0,               0,                nullptr, nullptr, nullptr};

// The rows of every bank of the registry (see the head of this file).
int list_banks() {
  for (size_t i = 0; i < kGameBankCount; i++) {
    const GameBank& g = kGameBanks[i];
    size_t n_rows = 0, n_bodies = 0;
    const DispatchEntry* rows = g.rows(&n_rows);
    const BodyInfo* bodies = g.bodies(&n_bodies);
    for (size_t r = 0; r < n_rows; r++) {
      printf("row %02X %06X %u", g.bank, unsigned(rows[r].pc24), unsigned(rows[r].inline_arg_bytes));
      for (RecompBody b : rows[r].bodies) {
        const char* name = b ? "?" : "-";
        for (size_t k = 0; b && k < n_bodies; k++)
          if (bodies[k].body == b) name = bodies[k].name;
        printf(" %s", name);
      }
      printf("\n");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list-banks") == 0) return list_banks();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    print_help();
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--check-bodies") == 0) return check_bodies_main(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--write-our-image") == 0) return write_our_image_main(argc, argv);
  Options opt = parse_args(argc, argv);
  std::vector<InputSpan> spans;
  if (!opt.input.empty()) spans = read_input_script(opt.input);
  std::vector<uint8_t> rom = read_rom(opt.rom);

  RtlRegisterGame(&kRomrunGame);
  if (!SnesInit(rom.data(), int(rom.size()))) {
    fprintf(stderr, "romrun: '%s' is not a cartridge image the console accepts\n", opt.rom.c_str());
    return kBadUsage;
  }
  cpu_select_empty_program();

  WavOut wav;
  Dsp* dsp = (g_snes && g_snes->apu) ? g_snes->apu->dsp : nullptr;
  if (!opt.wav.empty()) {
    if (!dsp) {
      fprintf(stderr, "romrun: --wav is not available (this console has no audio processor)\n");
      return kBadUsage;
    }
    if (!wav.open(opt.wav)) {
      fprintf(stderr, "romrun: cannot write '%s'\n", opt.wav.c_str());
      return 1;
    }
  }
  if (!opt.dump_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opt.dump_dir, ec);
    if (ec || !std::filesystem::is_directory(opt.dump_dir)) {
      fprintf(stderr, "romrun: cannot create dump folder '%s'\n", opt.dump_dir.c_str());
      return kBadUsage;
    }
  }

  std::vector<uint8_t> fb(256 * 1024, 0);
  double seconds = 0;
  for (long frame = 1; frame <= opt.frames; frame++) {
    uint16_t pad = 0;
    for (const InputSpan& s : spans)
      if (frame >= s.from && frame <= s.to) pad |= s.mask;
    if (g_ppu) PpuBeginDrawing(g_ppu, fb.data(), 1024, 0);
    auto t0 = std::chrono::steady_clock::now();
    RtlRunFrame(pad);
    auto t1 = std::chrono::steady_clock::now();
    seconds += std::chrono::duration<double>(t1 - t0).count();
    if (wav.f) wav.drain(dsp);
    if (opt.dump_every > 0 && frame % opt.dump_every == 0) {
      char name[32];
      snprintf(name, sizeof name, "frame_%06ld.png", frame);
      std::string path = (std::filesystem::path(opt.dump_dir) / name).string();
      if (!write_picture(path, fb.data())) {
        fprintf(stderr, "romrun: cannot write '%s'\n", path.c_str());
        return 1;
      }
    }
  }
  int status = 0;
  if (!opt.png.empty() && !write_picture(opt.png, fb.data())) {
    fprintf(stderr, "romrun: cannot write '%s'\n", opt.png.c_str());
    status = 1;
  }
  if (!wav.close()) {
    fprintf(stderr, "romrun: cannot finish '%s'\n", opt.wav.c_str());
    status = 1;
  }
  if (g_unresolved_abandon_total)
    fprintf(stderr, "romrun: %llu continuation(s) abandoned after interpreter bails\n",
            (unsigned long long)g_unresolved_abandon_total);
  printf("frames=%ld seconds=%.6f fps=%.2f\n", opt.frames, seconds, seconds > 0 ? opt.frames / seconds : 0.0);
  return status;
}

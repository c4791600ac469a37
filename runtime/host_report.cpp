// Crash reports on POSIX: uname and sysinfo describe the system, the dynamic
// loader lists the modules, breadcrumbs are stamped with the monotonic
// clock, and an optional signal handler writes the report on the fatal path.
#include "runtime/host_report.h"

#include <SDL.h>
#include <link.h>
#include <signal.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "runtime/common_rtl.h"
#include "runtime/env.h"

char g_game_name[64] = "unknown";
char g_build_version[64] = "dev";
char g_output_directory[512] = ".";
// Counts all breadcrumbs written; the slot is this value modulo the ring size.
uint32_t g_bc_write_idx = 0;

namespace {

struct Breadcrumb {
  uint32_t t_ms;
  char msg[kHostReportMessage];
};

Breadcrumb s_ring[kHostReportBreadcrumbs];
// Monotonic time of the first breadcrumb, from which the stamps count.
uint64_t s_base_ms = 0;
char s_fatal[512];
int s_has_fatal = 0;
std::mutex s_lock;  // protects the ring and the fatal record

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// Longer text is cut to cap - 1 bytes so that the terminator fits. src must not be null and cap
// must be at least 1.
void copy_bounded(char* dst, size_t cap, const char* src) {
  size_t n = strnlen(src, cap - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// "%Y%m%d_%H%M%S" of the current UTC time, or "unknown".
void utc_stamp(char* out, size_t cap) {
  time_t t = time(nullptr);
  struct tm tmv;
  if (!gmtime_r(&t, &tmv) || strftime(out, cap, "%Y%m%d_%H%M%S", &tmv) == 0) copy_bounded(out, cap, "unknown");
}

// Writes one member of the report object with its trailing comma. What can't be read stays at 0,
// an empty brand or 0xFFFF for arch, so the member keeps its shape.
void dump_os_json(FILE* f) {
  unsigned long major = 0, minor = 0, build = 0;
  struct utsname u;
  unsigned arch = 0xFFFF;
  if (uname(&u) == 0) {
    // A release such as 6.8.0-45-generic yields 6, 8 and 0; parts that don't parse stay 0.
    sscanf(u.release, "%lu.%lu.%lu", &major, &minor, &build);
    if (!strcmp(u.machine, "x86_64"))
      arch = 9;
    else if (!strcmp(u.machine, "aarch64"))
      arch = 12;
    else if (u.machine[0] == 'i' && strstr(u.machine, "86"))
      arch = 0;
    else if (!strncmp(u.machine, "arm", 3))
      arch = 5;
  }
  char brand[49] = {};
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // The brand string fills the three leaves up to 0x80000004, so they are read only when the CPU
  // reports that many. Each gives 16 bytes in a, b, c, d order, and the 49th byte of brand stays 0
  // as the terminator.
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
    for (unsigned i = 0; i < 3; i++) {
      __get_cpuid(0x80000002u + i, &a, &b, &c, &d);
      std::memcpy(brand + i * 16 + 0, &a, 4);
      std::memcpy(brand + i * 16 + 4, &b, 4);
      std::memcpy(brand + i * 16 + 8, &c, 4);
      std::memcpy(brand + i * 16 + 12, &d, 4);
    }
  }
#endif
  char brand_esc[128];
  hr_json_escape(brand_esc, sizeof brand_esc, brand);
  unsigned long long total = 0, avail = 0;
  struct sysinfo si;
  if (sysinfo(&si) == 0) {
    // The cast comes before the multiplication, so the byte total doesn't overflow where long has
    // 32 bits.
    total = (unsigned long long)si.totalram * si.mem_unit / (1024 * 1024);
    avail = (unsigned long long)(si.freeram + si.bufferram) * si.mem_unit / (1024 * 1024);
  }
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  fprintf(f,
          "  \"os\": {\"platform\": \"linux\", \"version\": \"%lu.%lu.%lu\", \"arch\": %u, \"cpus\": %lu, "
          "\"cpu_brand\": \"%s\", \"ram_total_mb\": %llu, \"ram_avail_mb\": %llu},\n",
          major, minor, build, arch, (unsigned long)(cpus > 0 ? cpus : 0), brand_esc, total, avail);
}

// Passed through dl_iterate_phdr's data pointer. The count places the commas, limits the list and
// tells the first module apart.
struct ModuleWalk {
  FILE* f;
  int count;
};

int module_cb(struct dl_phdr_info* info, size_t, void* data) {
  auto* w = static_cast<ModuleWalk*>(data);
  // A non-zero return ends the walk, so the list stops at 256 modules.
  if (w->count >= 256) return 1;
  // The span runs from the lowest to the highest loaded address, gaps included: segments at 0 with
  // size 0x1000 and at 0x3000 with size 0x500 give 0x3500. A module without PT_LOAD segments
  // leaves lo above hi and is skipped.
  uint64_t lo = UINT64_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    if (ph.p_vaddr < lo) lo = ph.p_vaddr;
    if (ph.p_vaddr + ph.p_memsz > hi) hi = ph.p_vaddr + ph.p_memsz;
  }
  if (lo > hi) return 0;
  char path[512] = {};
  if (info->dlpi_name && info->dlpi_name[0]) {
    copy_bounded(path, sizeof path, info->dlpi_name);
  } else if (w->count == 0) {
    // The loader lists the main program first with an empty name, so its path comes from /proc.
    // readlink adds no terminator, hence the byte kept free.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = 0;
  }
  char esc[1024];
  hr_json_escape(esc, sizeof esc, path);
  fprintf(w->f, "%s\n    {\"base\": %llu, \"size\": %lu, \"path\": \"%s\"}", w->count ? "," : "",
          (unsigned long long)(info->dlpi_addr + lo), (unsigned long)(hi - lo), esc);
  w->count++;
  return 0;
}

void dump_breadcrumbs_json(FILE* f) {
  // The caller must not hold s_lock, because std::mutex is not recursive.
  std::lock_guard<std::mutex> g(s_lock);
  uint32_t n = g_bc_write_idx < uint32_t(kHostReportBreadcrumbs) ? g_bc_write_idx : kHostReportBreadcrumbs;
  fprintf(f, "  \"breadcrumbs\": {\"write_idx\": %u, \"events\": [", g_bc_write_idx);
  for (uint32_t i = 0; i < n; i++) {
    // Goes from oldest to newest. In a ring of N slots with a write index of N + 3, n is N and the
    // first slot read is 3, the one due to be overwritten next.
    const Breadcrumb& b = s_ring[(g_bc_write_idx - n + i) % kHostReportBreadcrumbs];
    // The longest escape takes six bytes per character, so a full message is not cut.
    char esc[kHostReportMessage * 6 + 8];
    hr_json_escape(esc, sizeof esc, b.msg);
    fprintf(f, "%s\n    {\"t_ms\": %u, \"msg\": \"%s\"}", i ? "," : "", b.t_ms, esc);
  }
  fprintf(f, "\n  ]},\n");
  if (s_has_fatal) {
    char esc[512 * 6 + 8];
    hr_json_escape(esc, sizeof esc, s_fatal);
    fprintf(f, "  \"fatal\": \"%s\",\n", esc);
  }
}

}  // namespace

// Stops early rather than split an escape, and terminates dst whenever cap is above 0. A null src
// gives an empty string, and bytes from 0x80 up pass through unchanged.
void hr_json_escape(char* dst, size_t cap, const char* src) {
  if (!dst || cap == 0) return;
  size_t o = 0;
  for (const char* p = src ? src : ""; *p; p++) {
    if (o + 6 >= cap) break;  // no character starts within the last 6 bytes
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      dst[o++] = '\\';
      dst[o++] = char(c);
    } else if (c == '\n') {
      dst[o++] = '\\';
      dst[o++] = 'n';
    } else if (c == '\r') {
      dst[o++] = '\\';
      dst[o++] = 'r';
    } else if (c == '\t') {
      dst[o++] = '\\';
      dst[o++] = 't';
    } else if (c < 0x20) {
      o += size_t(snprintf(dst + o, cap - o, "\\u%04x", c));
    } else {
      dst[o++] = char(c);
    }
  }
  dst[o] = 0;
}

// A null argument keeps the current value, which is "unknown" or "dev" at the start.
void host_report_init(const char* game, const char* version) {
  if (game) copy_bounded(g_game_name, sizeof g_game_name, game);
  if (version) copy_bounded(g_build_version, sizeof g_build_version, version);
  host_report_breadcrumb("host_report: %s %s", g_game_name, g_build_version);
}

void host_report_set_output_directory(const char* path) {
  if (path && path[0]) copy_bounded(g_output_directory, sizeof g_output_directory, path);
}

void host_report_breadcrumb(const char* format, ...) {
  char msg[kHostReportMessage];
  va_list ap;
  va_start(ap, format);
  // Formatted before the lock is taken, so the lock covers just the stamp and the ring slot.
  // Longer text is cut to the message size.
  vsnprintf(msg, sizeof msg, format ? format : "", ap);
  va_end(ap);
  uint32_t t;
  {
    std::lock_guard<std::mutex> g(s_lock);
    uint64_t now = now_ms();
    if (g_bc_write_idx == 0) {
      s_base_ms = now;
      t = 0;
    } else {
      t = uint32_t(now - s_base_ms);
    }
    Breadcrumb& b = s_ring[g_bc_write_idx % kHostReportBreadcrumbs];
    b.t_ms = t;
    std::memcpy(b.msg, msg, sizeof msg);
    g_bc_write_idx++;
  }
  // Milliseconds shown as seconds: 12345 prints as 12.345.
  fprintf(stderr, "[host +%u.%03us] %s\n", t / 1000, t % 1000, msg);
}

void host_report_fatal(const char* message) {
  const char* m = message ? message : "(null)";
  {
    // The inner block releases s_lock before host_report_breadcrumb takes it again; holding it
    // across that call would deadlock. A later fatal message replaces an earlier one.
    std::lock_guard<std::mutex> g(s_lock);
    copy_bounded(s_fatal, sizeof s_fatal, m);
    s_has_fatal = 1;
  }
  host_report_breadcrumb("FATAL: %s", m);
}

int host_report_has_fatal() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_has_fatal;
}

// Writes members without the enclosing braces, the last one ending in a comma. The caller opens
// the object and must add a final member, as crash_signal does with "report".
void host_report_dump_json(FILE* f) {
  if (!f) return;
  char game[64 * 6], ver[64 * 6];
  hr_json_escape(game, sizeof game, g_game_name);
  hr_json_escape(ver, sizeof ver, g_build_version);
  // ELF files carry no link time stamp.
  fprintf(f, "  \"build\": {\"game\": \"%s\", \"version\": \"%s\", \"pe_timestamp\": %u},\n", game, ver, 0u);
  dump_os_json(f);
  SDL_version compiled, linked;
  SDL_VERSION(&compiled);
  SDL_GetVersion(&linked);
  const char* vd = SDL_GetCurrentVideoDriver();
  const char* ad = SDL_GetCurrentAudioDriver();
  char vde[128], ade[128];
  hr_json_escape(vde, sizeof vde, vd ? vd : "(none)");
  hr_json_escape(ade, sizeof ade, ad ? ad : "(none)");
  fprintf(f,
          "  \"sdl\": {\"compiled\": \"%u.%u.%u\", \"linked\": \"%u.%u.%u\", \"video_driver\": \"%s\", "
          "\"audio_driver\": \"%s\"},\n",
          compiled.major, compiled.minor, compiled.patch, linked.major, linked.minor, linked.patch, vde, ade);
  fprintf(f, "  \"modules\": [");
  ModuleWalk w{f, 0};
  dl_iterate_phdr(module_cb, &w);
  fprintf(f, "\n  ],\n");
  dump_breadcrumbs_json(f);
}

// Copies the file into the output directory under a UTC stamp. The result points to a static
// buffer that the next call reuses, and null means no copy was kept. Two copies within one second
// get the same name, and the later one replaces the earlier.
const char* host_report_preserve_crash_copy(const char* path) {
  static char dest[768];
  if (!path) return nullptr;
  char stamp[32];
  utc_stamp(stamp, sizeof stamp);
  char name[64];
  snprintf(name, sizeof name, "crash_report_%s.json", stamp);
  int n = snprintf(dest, sizeof dest, "%s/%s", g_output_directory, name);
  // A path that was cut short would name a different file, so it is refused.
  if (n < 0 || size_t(n) >= sizeof dest) return nullptr;
  FILE* in = fopen(path, "rb");
  if (!in) return nullptr;
  FILE* out = fopen(dest, "wb");
  if (!out) {
    fclose(in);
    return nullptr;
  }
  char buf[4096];
  size_t got;
  bool ok = true;
  while ((got = fread(buf, 1, sizeof buf, in)) > 0)
    if (fwrite(buf, 1, got, out) != got) ok = false;
  if (ferror(in)) ok = false;
  fclose(in);
  // fclose writes out what is still buffered, so its failure also spoils the copy, and the partial
  // file is removed below.
  if (fclose(out) != 0) ok = false;
  if (!ok) {
    remove(dest);
    return nullptr;
  }
  return dest;
}

const char* host_report_write_minidump(void*) { return nullptr; }

void host_report_crash_test_tick() {
  static const char* mode = halvex_env_str("HALVEX_CRASH_TEST");
  static uint32_t calls = 0;
  if (!mode || !mode[0]) return;
  // Fires at the 120th call and not again. Mode "die" goes through Die; other non-empty modes
  // reach abort, which raises SIGABRT.
  if (++calls != 120) return;
  host_report_breadcrumb("HALVEX_CRASH_TEST firing (mode=%s)", mode);
  if (!strcmp(mode, "die")) Die("HALVEX_CRASH_TEST=die drill");
  abort();
}

namespace {

std::atomic<int> s_in_handler{0};

void crash_signal(int sig) {
  // A second signal during the report ends the process at once instead of starting over; for
  // SIGSEGV, 11, the status is 139.
  if (s_in_handler.exchange(1)) _exit(128 + sig);
  char msg[64];
  snprintf(msg, sizeof msg, "signal %d (%s)", sig, strsignal(sig));
  // Comes before the dump, so that the report holds the fatal message and its breadcrumb.
  host_report_fatal(msg);
  char stamp[32];
  utc_stamp(stamp, sizeof stamp);
  char path[768];
  snprintf(path, sizeof path, "%s/crash_report_%s.json", g_output_directory, stamp);
  if (FILE* f = fopen(path, "w")) {
    fprintf(f, "{\n");
    host_report_dump_json(f);
    fprintf(f, "  \"report\": \"%s\"\n}\n", "crash");
    fclose(f);
  }
  // With the default action back in place, raising the signal again ends the process by that
  // signal, so its parent sees the real cause rather than a normal exit.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void host_report_install_crash_handler() {
  // SIGABRT is in the list so that abort, including the one in the crash drill, leaves a report
  // too.
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, crash_signal);
}

// Crash reports on POSIX: uname and sysinfo describe the system, the dynamic
// loader lists the modules, breadcrumbs are stamped with the monotonic
// clock, and an optional signal handler writes the report on the fatal path.
#include "runtime/report/crash_report.h"

#include <SDL.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/host.h"
#if HALVEX_HOST_CPUID
#include <cpuid.h>
#endif

#include "runtime/report/fatal.h"
#include "base/env.h"
#include "base/file_read.h"

// Keeps a ring of time-stamped breadcrumbs, the latest fatal message and facts about the host, and
// turns them into JSON members of a report. Ordinary callers write through stdio: the static
// members first, then the breadcrumbs under s_lock. The signal path avoids stdio, the heap and the
// lock, so the static members are rendered into s_context and the output folder is opened
// beforehand. crash_signal then joins that text with the ring. The prepared text goes stale when
// modules or SDL drivers change, until it is refreshed.
char g_game_name[64] = "unknown";
char g_build_version[64] = "dev";
char g_output_directory[512] = ".";
// Total of breadcrumbs recorded so far, not a slot: the slot is this value modulo the ring size.
// Zero also means that s_base_ms has not been set yet.
uint32_t g_bc_write_idx = 0;

namespace {

struct Breadcrumb {
  // Milliseconds since the first breadcrumb, which itself gets 0.
  uint32_t t_ms;
  char msg[kHostReportMessage];
};

Breadcrumb s_ring[kHostReportBreadcrumbs];
uint64_t s_base_ms = 0;
char s_fatal[512];
int s_has_fatal = 0;
std::mutex s_lock;  // protects the ring and the fatal record

// The crash handler's output folder, opened beforehand.
int s_dir_fd = -1;
bool s_handler_installed = false;

// The new descriptor is stored before the old one is closed, so s_dir_fd does not name a closed
// descriptor in between. If the open fails it holds -1, and a crash then gets only its line on
// stderr.
void open_output_dir() {
  int fd = open(g_output_directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int old = s_dir_fd;
  s_dir_fd = fd;
  if (old >= 0) close(old);
}

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// Cuts src to cap - 1 bytes and always terminates; cap must be at least 1. strnlen stops at that
// bound, so src may lack a terminator within it.
void copy_bounded(char* dst, size_t cap, const char* src) {
  size_t n = strnlen(src, cap - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

void dump_os_json(FILE* f) {
  unsigned long major = 0, minor = 0, build = 0;
  struct utsname u;
  unsigned arch = 0xFFFF;
  if (uname(&u) == 0) {
    // Parsing stops at the first part that does not match: "6.8.0-45-generic" gives 6, 8 and 0.
    // Numbers not reached stay 0.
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
#if HALVEX_HOST_CPUID
  unsigned a, b, c, d;
  // The first query returns the highest extended leaf in a; the brand string needs the three
  // leaves up to 0x80000004. Each yields 16 bytes, 48 in all, and the 49th byte of brand stays
  // zero as the terminator.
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
    // The counts are in units of mem_unit bytes, so they are scaled before the division to MiB.
    // The available figure adds free and buffer memory only, without the page cache.
    total = (unsigned long long)si.totalram * si.mem_unit / (1024 * 1024);
    avail = (unsigned long long)(si.freeram + si.bufferram) * si.mem_unit / (1024 * 1024);
  }
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  fprintf(f,
          "  \"os\": {\"platform\": \"linux\", \"version\": \"%lu.%lu.%lu\", \"arch\": %u, \"cpus\": %lu, "
          "\"cpu_brand\": \"%s\", \"ram_total_mb\": %llu, \"ram_avail_mb\": %llu},\n",
          major, minor, build, arch, (unsigned long)(cpus > 0 ? cpus : 0), brand_esc, total, avail);
}

struct ModuleWalk {
  FILE* f;
  int count;
};

// Called by dl_iterate_phdr once per loaded object; a nonzero result ends the walk, which caps the
// list at 256 entries. The size spans from the lowest to the highest PT_LOAD address, gaps
// included, and the base adds the load offset to the lowest.
int module_cb(struct dl_phdr_info* info, size_t, void* data) {
  auto* w = static_cast<ModuleWalk*>(data);
  if (w->count >= 256) return 1;
  uint64_t lo = UINT64_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    if (ph.p_vaddr < lo) lo = ph.p_vaddr;
    if (ph.p_vaddr + ph.p_memsz > hi) hi = ph.p_vaddr + ph.p_memsz;
  }
  // With no PT_LOAD segment, lo is still UINT64_MAX and hi 0; the object is left out and the walk
  // goes on.
  if (lo > hi) return 0;
  char path[512] = {};
  if (info->dlpi_name && info->dlpi_name[0]) {
    copy_bounded(path, sizeof path, info->dlpi_name);
  } else if (w->count == 0) {
    // The main program comes first and has an empty name, so its path is read from /proc. readlink
    // does not terminate its result and returns -1 on failure, which leaves an empty path.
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

// Output to a stdio stream, or (on the crash path) straight to a
// descriptor with write(2): no locks, no allocation.
struct Sink {
  FILE* f = nullptr;
  int fd = -1;
  void put(const char* p, size_t n) {
    if (f) {
      fwrite(p, 1, n, f);
      return;
    }
    // write may accept only part of the data or be interrupted by a signal, so the loop resumes
    // where it stopped. Any other error drops the rest, as there is nobody to report it to on this
    // path.
    while (n > 0) {
      ssize_t w = write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      p += w;
      n -= size_t(w);
    }
  }
  void put(const char* s) { put(s, strlen(s)); }
  // Digits are filled in from the end of the buffer; 24 bytes are enough for the 20 digits of the
  // largest uint64_t. The do loop makes 0 print as "0".
  void put_u(uint64_t v) {
    char b[24];
    int i = sizeof b;
    do {
      b[--i] = char('0' + v % 10);
      v /= 10;
    } while (v);
    put(b + i, sizeof b - size_t(i));
  }
  void put_str(const char* text) {
    // A byte can grow to six when escaped, so text of up to 511 bytes, the most s_fatal holds,
    // fits uncut.
    char esc[512 * 6 + 8];
    hr_json_escape(esc, sizeof esc, text);
    put("\"");
    put(esc);
    put("\"");
  }
};

// The breadcrumbs member and the fatal message; `extra` (when given) is one
// more event at the end, "FATAL: <extra>", and becomes the fatal message.
// The caller holds s_lock, or is the crash handler (which reads the ring as
// it lies).
void emit_breadcrumbs(Sink& out, uint32_t write_idx, uint32_t extra_t, const char* extra) {
  uint32_t n = write_idx < uint32_t(kHostReportBreadcrumbs) ? write_idx : kHostReportBreadcrumbs;
  if (extra && n == uint32_t(kHostReportBreadcrumbs)) n--;  // the newest events stay
  out.put("  \"breadcrumbs\": {\"write_idx\": ");
  out.put_u(write_idx + (extra ? 1 : 0));
  out.put(", \"events\": [");
  for (uint32_t i = 0; i < n; i++) {
    // Starts at the oldest entry kept and runs to the newest. In a ring of 4 with write_idx 6, n
    // is 4 and the slots are 2, 3, 0, 1.
    const Breadcrumb& b = s_ring[(write_idx - n + i) % kHostReportBreadcrumbs];
    char msg[kHostReportMessage];
    // Copied with a bound because the crash handler may read a slot while another thread is
    // filling it.
    copy_bounded(msg, sizeof msg, b.msg);
    out.put(i ? ",\n    {\"t_ms\": " : "\n    {\"t_ms\": ");
    out.put_u(b.t_ms);
    out.put(", \"msg\": ");
    out.put_str(msg);
    out.put("}");
  }
  if (extra) {
    char msg[kHostReportMessage];
    copy_bounded(msg, sizeof msg, "FATAL: ");
    // Starts at offset 7, over the terminator left after the seven characters of "FATAL: ".
    copy_bounded(msg + 7, sizeof msg - 7, extra);
    out.put(n ? ",\n    {\"t_ms\": " : "\n    {\"t_ms\": ");
    out.put_u(extra_t);
    out.put(", \"msg\": ");
    out.put_str(msg);
    out.put("}");
  }
  out.put("\n  ]},\n");
  const char* fatal = extra ? extra : (s_has_fatal ? s_fatal : nullptr);
  if (fatal) {
    out.put("  \"fatal\": ");
    out.put_str(fatal);
    out.put(",\n");
  }
}

void dump_breadcrumbs_json(FILE* f) {
  std::lock_guard<std::mutex> g(s_lock);
  Sink out;
  out.f = f;
  emit_breadcrumbs(out, g_bc_write_idx, 0, nullptr);
}

}  // namespace

// By arithmetic only: the crash handler names its report with this.
void hr_crash_file_name(char* out, int64_t t) {
  int64_t days = t / 86400, secs = t % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: t = -1 becomes day -1,
  // second 86399.
  if (secs < 0) {
    secs += 86400;
    days--;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  int64_t z = days + 719468;
  // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
  // days. For day 1 after the epoch, z = 719469 gives era 4, doe 135081, yoe 369, doy 307 and mp
  // 10. That is day 2 of month 1, and since January belongs to the next civil year, y is 369 +
  // 1600 + 1 = 1970.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  int64_t f[6] = {y, m, d, secs / 3600, secs / 60 % 60, secs % 60};
  int w[6] = {4, 2, 2, 2, 2, 2};
  char* p = out;
  for (const char* c = "crash_report_"; *c;) *p++ = *c++;
  for (int i = 0; i < 6; i++) {
    if (i == 3) *p++ = '_';
    int64_t v = f[i];
    for (int k = w[i] - 1; k >= 0; k--) {
      p[k] = char('0' + (v % 10 + 10) % 10);
      v /= 10;
    }
    p += w[i];
  }
  for (const char* c = ".json"; *c;) *p++ = *c++;
  *p = 0;
}

void hr_json_escape(char* dst, size_t cap, const char* src) {
  if (!dst || cap == 0) return;
  static const char kHex[] = "0123456789abcdef";
  size_t o = 0;
  // No stdio here: the crash handler escapes breadcrumbs with this too.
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
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      std::memcpy(dst + o, u, 6);
      o += 6;
    } else {
      dst[o++] = char(c);
    }
  }
  dst[o] = 0;
}

void host_report_init(const char* game, const char* version) {
  if (game) copy_bounded(g_game_name, sizeof g_game_name, game);
  if (version) copy_bounded(g_build_version, sizeof g_build_version, version);
  host_report_breadcrumb("host_report: %s %s", g_game_name, g_build_version);
}

void host_report_set_output_directory(const char* path) {
  if (path && path[0]) copy_bounded(g_output_directory, sizeof g_output_directory, path);
  // The handler creates its file relative to the open descriptor, so a changed path has no effect
  // on it until the folder is reopened.
  if (s_handler_installed) open_output_dir();
}

void host_report_breadcrumb(const char* format, ...) {
  char msg[kHostReportMessage];
  va_list ap;
  va_start(ap, format);
  msg[0] = '\0';
  if (format) vsnprintf(msg, sizeof msg, format, ap);
  va_end(ap);
  uint32_t t;
  {
    std::lock_guard<std::mutex> g(s_lock);
    // Read under the lock, so that time stamps follow the order of the slots.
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
  fprintf(stderr, "[host +%u.%03us] %s\n", t / 1000, t % 1000, msg);
}

void host_report_fatal(const char* message) {
  const char* m = message ? message : "(null)";
  {
    // The lock is released before the breadcrumb call, which takes the same non-recursive mutex
    // and would otherwise deadlock. A later fatal message replaces the earlier one.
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

void host_report_dump_json(FILE* f) {
  if (!f) return;
  host_report_dump_static_json(f);
  dump_breadcrumbs_json(f);
}

// Writes members without enclosing braces, each followed by a comma. The caller adds the braces
// and a last member without a comma, as crash_signal does.
void host_report_dump_static_json(FILE* f) {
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
  // SDL returns null while no driver is initialised, and the report then says "(none)".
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
}

// Returns a static buffer that the next call overwrites, or null on failure. Names have a
// resolution of one second, so two copies within the same second share one file.
const char* host_report_preserve_crash_copy(const char* path) {
  static char dest[768];
  if (!path) return nullptr;
  char name[64];
  hr_crash_file_name(name, time(nullptr));
  int n = snprintf(dest, sizeof dest, "%s/%s", g_output_directory, name);
  if (n < 0 || size_t(n) >= sizeof dest) return nullptr;
  // Crash reports are small text files; anything else is not copied.
  FILE* in = fopen_regular(path, kTextFileMaxBytes);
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
  // Buffered data may reach the disk only at fclose, so its result decides too whether the copy is
  // complete.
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
  // Fires on exactly the 120th call made with the variable set. Mode "die" goes through Die; any
  // other value raises SIGABRT, which reaches crash_signal when it is installed.
  if (++calls != 120) return;
  host_report_breadcrumb("HALVEX_CRASH_TEST firing (mode=%s)", mode);
  if (!strcmp(mode, "die")) Die("HALVEX_CRASH_TEST=die drill");
  abort();
}

namespace {

std::atomic<int> s_in_handler{0};

// Prepared outside the signal path: the report's members that do not change
// while the program runs (build, system, SDL, modules) as text, and the
// output folder as an open descriptor.
char s_context[96 * 1024];
size_t s_context_len = 0;

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGILL: return "Illegal instruction";
    case SIGFPE: return "Floating point exception";
    case SIGABRT: return "Aborted";
  }
  return "Unknown signal";
}

void crash_signal(int sig) {
  // A second fatal signal, from inside the handler or from another thread, ends the process at
  // once instead of starting another report.
  if (s_in_handler.exchange(1)) _exit(128 + sig);
  int saved_errno = errno;
  char msg[64];
  size_t n = 0;
  auto add = [&](const char* t) {
    while (*t && n + 1 < sizeof msg) msg[n++] = *t++;
  };
  char num[8];
  int i = sizeof num - 1;
  num[i] = 0;
  unsigned v = unsigned(sig);
  do {
    num[--i] = char('0' + v % 10);
    v /= 10;
  } while (v && i > 0);
  add("signal ");
  add(num + i);
  add(" (");
  add(signal_name(sig));
  add(")");
  msg[n] = 0;

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char name[64];
  hr_crash_file_name(name, now.tv_sec);
  int fd = s_dir_fd >= 0 ? openat(s_dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644) : -1;
  Sink err;
  err.fd = 2;
  err.put("[host] fatal ");
  err.put(msg);
  if (fd >= 0) {
    Sink out;
    out.fd = fd;
    out.put("{\n");
    // An s_context_len of 0 still gives valid JSON, since the breadcrumbs and the closing member
    // follow in any case.
    out.put(s_context, s_context_len);
    // Read without s_lock: the crashing thread may hold it, and waiting would hang the process.
    uint32_t idx = __atomic_load_n(&g_bc_write_idx, __ATOMIC_RELAXED);
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    uint64_t ms = uint64_t(mono.tv_sec) * 1000u + uint64_t(mono.tv_nsec) / 1000000u;
    emit_breadcrumbs(out, idx, idx ? uint32_t(ms - s_base_ms) : 0, msg);
    out.put("  \"report\": \"crash\"\n}\n");
    close(fd);
    err.put("; crash report ");
    err.put(name);
  }
  err.put("\n");
  errno = saved_errno;
  // The default action is restored before raising again, so the process ends by the original
  // signal and its parent sees that, not a normal exit.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void host_report_refresh_crash_context() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f) return;
  host_report_dump_static_json(f);
  // open_memstream guarantees buf and len only after a flush or close, so the stream is closed
  // before they are read.
  fclose(f);
  size_t n = len < sizeof s_context ? len : 0;  // a cut member would break the JSON
  if (buf) std::memcpy(s_context, buf, n);
  s_context_len = n;
  free(buf);
}

void host_report_install_crash_handler() {
  // Text and descriptor are prepared before the first signal is hooked, so an early crash finds
  // both in place.
  host_report_refresh_crash_context();
  open_output_dir();
  s_handler_installed = true;
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, crash_signal);
}

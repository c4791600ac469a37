// Crash-report members: the JSON they form parses, the escaper, the ring of
// breadcrumbs and the report copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/report/crash_report.h"
#include "tests/kit/temp_dir.h"

namespace {

// A small JSON reader: objects, arrays, strings (with escapes), numbers,
// true/false/null. Any syntax error throws.
struct Json {
  // kind tells which member below holds the value; a Bool uses num, with 1 for true and 0 for
  // false.
  enum Kind { Null, Bool, Num, Str, Arr, Obj } kind = Null;
  double num = 0;
  std::string str;
  std::vector<Json> arr;
  std::map<std::string, Json> obj;
  // Throws on an absent member instead of inserting an empty one, so a misspelt or missing key
  // fails the test rather than reading as 0 or "".
  const Json& operator[](const std::string& k) const {
    auto it = obj.find(k);
    if (it == obj.end()) throw std::runtime_error("no member " + k);
    return it->second;
  }
};

// Recursive descent over one cursor, i: value() calls itself for nested elements, and each routine
// leaves i just past what it consumed. s is a reference, so the text must outlive the Reader.
struct Reader {
  const std::string& s;
  size_t i = 0;
  void ws() {
    while (i < s.size() && strchr(" \n\r\t", s[i])) i++;
  }
  // Skips whitespace but does not consume the character found; callers advance i themselves.
  char peek() {
    ws();
    if (i >= s.size()) throw std::runtime_error("end of text");
    return s[i];
  }
  void expect(char c) {
    if (peek() != c) throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(i));
    i++;
  }
  // Only the opening quote may be preceded by whitespace; after it, bytes are read straight from s
  // so that spaces inside the string are kept.
  std::string string() {
    expect('"');
    std::string out;
    while (true) {
      if (i >= s.size()) throw std::runtime_error("open string");
      char c = s[i++];
      if (c == '"') return out;
      // JSON requires control characters to be escaped. Without the cast, a signed char would make
      // UTF-8 bytes from 0x80 up negative and reject them too.
      if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("raw control byte");
      if (c != '\\') {
        out += c;
        continue;
      }
      // If the text ends right after the backslash, s[s.size()] reads as a null character, which
      // falls through to the default case and throws.
      char e = s[i++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': out += char(std::stoi(s.substr(i, 4), nullptr, 16)); i += 4; break;
        default: throw std::runtime_error("bad escape");
      }
    }
  }
  Json value() {
    Json j;
    char c = peek();
    if (c == '{') {
      j.kind = Json::Obj;
      i++;
      // The empty object needs its own exit because the loop below demands a key at once. For the
      // same reason a trailing comma is an error: after ',' string() meets '}' and throws.
      if (peek() == '}') { i++; return j; }
      while (true) {
        std::string k = string();
        expect(':');
        // A repeated key keeps its last value.
        j.obj[k] = value();
        if (peek() == ',') { i++; continue; }
        expect('}');
        return j;
      }
    }
    if (c == '[') {
      j.kind = Json::Arr;
      i++;
      if (peek() == ']') { i++; return j; }
      while (true) {
        // After a trailing comma value() is called on ']', which is no value, so std::stod throws.
        j.arr.push_back(value());
        if (peek() == ',') { i++; continue; }
        expect(']');
        return j;
      }
    }
    if (c == '"') {
      j.kind = Json::Str;
      j.str = string();
      return j;
    }
    for (const char* w : {"true", "false", "null"})
      if (s.compare(i, strlen(w), w) == 0) {
        i += strlen(w);
        j.kind = w[0] == 'n' ? Json::Null : Json::Bool;
        j.num = w[0] == 't';
        return j;
      }
    size_t used = 0;
    // Anything not recognised above must be a number; std::stod throws if no digits can be read,
    // and otherwise reports in used how far to move the cursor.
    j.num = std::stod(s.substr(i), &used);
    j.kind = Json::Num;
    i += used;
    return j;
  }
};

// Parses one value and insists that only whitespace follows it, so a stray brace or a second value
// after the object is an error.
Json parse(const std::string& text) {
  Reader r{text};
  Json j = r.value();
  r.ws();
  if (r.i != text.size()) throw std::runtime_error("trailing text");
  return j;
}

// The dump is a run of members without the enclosing braces, so they are added here. The closing
// "end" member follows directly, which parses only if the dump finishes with a comma.
std::string dump_members() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  fputs("{\n", f);
  host_report_dump_json(f);
  fputs("  \"end\": 0\n}\n", f);
  // The memory stream guarantees buf and len only after a flush or close, so they are read after
  // this; the buffer is then the caller's to free.
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

TEST(CrashReport, Escaper) {
  char out[64];
  hr_json_escape(out, sizeof out, "a\"b\\c\x01\n\r\td");
  EXPECT_STREQ(out, "a\\\"b\\\\c\\u0001\\n\\r\\td");
  // Nothing starts within the last 6 bytes; always terminated.
  char small[10];
  hr_json_escape(small, sizeof small, "abcdefghij");
  EXPECT_STREQ(small, "abcd");
  hr_json_escape(small, sizeof small, nullptr);
  EXPECT_STREQ(small, "");
}

TEST(CrashReport, MembersParseAndRingKeepsTheNewest) {
  testing::internal::CaptureStderr();
  host_report_init("Glim \"fen\"", "1.2");
  // Read after init, so that breadcrumbs already counted by then do not upset the totals below.
  uint32_t start = g_bc_write_idx;
  // 170 crumbs overflow the ring, which holds 160 events, so the oldest must be dropped.
  for (int i = 0; i < 170; i++) host_report_breadcrumb("crumb %d \x01", i);
  host_report_fatal("boom\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[host +0."), std::string::npos);
  EXPECT_NE(err.find("] crumb 169 \x01\n"), std::string::npos);
  EXPECT_TRUE(host_report_has_fatal());

  std::string text = dump_members();
  Json j;
  ASSERT_NO_THROW(j = parse(text)) << text.substr(0, 2000);
  EXPECT_EQ(j["build"]["game"].str, "Glim \"fen\"");
  EXPECT_EQ(j["build"]["version"].str, "1.2");
  EXPECT_EQ(j["os"]["platform"].str, "linux");
  EXPECT_GT(j["os"]["cpus"].num, 0);
  EXPECT_GT(j["os"]["ram_total_mb"].num, 0);
  EXPECT_EQ(j["sdl"]["compiled"].kind, Json::Str);
  ASSERT_GT(j["modules"].arr.size(), 1u);
  EXPECT_GT(j["modules"].arr[0]["size"].num, 0);
  EXPECT_FALSE(j["modules"].arr[0]["path"].str.empty());
  const Json& bc = j["breadcrumbs"];
  // 170 crumbs plus the one that host_report_fatal adds.
  uint32_t total = start + 171;
  EXPECT_EQ(bc["write_idx"].num, double(total));
  ASSERT_EQ(bc["events"].arr.size(), 160u);
  EXPECT_EQ(bc["events"].arr.back()["msg"].str, "FATAL: boom\n");
  EXPECT_EQ(bc["events"].arr[158]["msg"].str, "crumb 169 \x01");
  // Slot 159 is the fatal event and slot 158 is crumb 169, so slot 0 is 158 crumbs earlier: crumb
  // 11.
  EXPECT_EQ(bc["events"].arr[0]["msg"].str, "crumb " + std::to_string(169 - 158) + " \x01");
  EXPECT_EQ(j["fatal"].str, "boom\n");
  EXPECT_NE(text.find("crumb 169 \\u0001"), std::string::npos);
}

TEST(CrashReport, PreserveCopyAndMinidump) {
  testkit::TempDir dir;
  host_report_set_output_directory(dir.str().c_str());
  auto src = dir.write("report.json", std::string(10000, 'x'));
  const char* dest = host_report_preserve_crash_copy(src.c_str());
  ASSERT_NE(dest, nullptr);
  std::string name = std::filesystem::path(dest).filename().string();
  EXPECT_EQ(name.rfind("crash_report_", 0), 0u);
  EXPECT_EQ(name.size(), strlen("crash_report_20261215_010203.json"));
  EXPECT_EQ(testkit::read_text(dest), std::string(10000, 'x'));
  EXPECT_EQ(host_report_preserve_crash_copy((dir / "missing").c_str()), nullptr);
  EXPECT_EQ(host_report_write_minidump(nullptr), nullptr);
  // Just the source and its one copy: neither the missing source nor the refused minidump left a
  // file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  // The output directory is process-wide state, so it is put back for later tests.
  host_report_set_output_directory(".");
}

// A real fatal signal in a child process: the handler writes a report that
// parses, with the signal as the fatal message and the breadcrumbs up to it,
// and the child still dies of that signal. An alarm ends a child whose
// handler would hang.
TEST(CrashReport, SignalWritesAReportAndStillDies) {
  testkit::TempDir dir;
  for (int sig : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(sig);
    // Emptied for each signal, so that the single report expected below can only come from this
    // child.
    std::filesystem::remove_all(dir.path() / "out");
    std::filesystem::create_directory(dir.path() / "out");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(20);
      // Installing with an unusable directory proves that the handler uses the one set later, not
      // one fixed at install time.
      host_report_set_output_directory("/nonexistent");
      host_report_install_crash_handler();
      host_report_set_output_directory((dir.path() / "out").c_str());  // after install: followed
      host_report_breadcrumb("last words \"%d\"", 7);
      raise(sig);
      // Reached only if the signal did not kill the child; the normal exit then fails the
      // WIFSIGNALED check. _exit also keeps the forked copy from running the test program's exit
      // handlers.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    // A child ended by the alarm would show SIGALRM here and fail.
    EXPECT_EQ(WTERMSIG(status), sig);
    std::vector<std::filesystem::path> reports;
    for (auto& e : std::filesystem::directory_iterator(dir.path() / "out")) reports.push_back(e.path());
    ASSERT_EQ(reports.size(), 1u);
    std::string name = reports[0].filename().string();
    EXPECT_EQ(name.rfind("crash_report_20", 0), 0u) << name;
    EXPECT_EQ(name.size(), strlen("crash_report_20261215_010203.json"));
    std::string text = testkit::read_text(reports[0]);
    Json j;
    ASSERT_NO_THROW(j = parse(text)) << text.substr(0, 2000);
    std::string want = sig == SIGSEGV ? "signal 11 (Segmentation fault)" : "signal 6 (Aborted)";
    EXPECT_EQ(j["fatal"].str, want);
    EXPECT_EQ(j["report"].str, "crash");
    EXPECT_EQ(j["os"]["platform"].str, "linux");
    ASSERT_GT(j["modules"].arr.size(), 1u);
    const auto& ev = j["breadcrumbs"]["events"].arr;
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[ev.size() - 2]["msg"].str, "last words \"7\"");
    EXPECT_EQ(ev.back()["msg"].str, "FATAL: " + want);
  }
  host_report_set_output_directory(".");
}

// Report names are UTC calendar stamps computed without the C library:
// they agree with gmtime across leap days, centuries and far dates.
TEST(CrashReport, StampsAreCalendarDates) {
  // The fixed times include the epoch, the last second of 28 February 2000 and the first of the
  // 29th, 1 March 2100 (a century year without a leap day), the last second of an ordinary day,
  // and the last second of the year 9999.
  std::vector<int64_t> times = {0, 951782399, 951782400, 4107542400, 1781568000 + 86399, 253402300799};
  // The step is about 36 days and not a whole number of days, so the time of day shifts as well
  // while the samples run past the year 2100.
  for (int64_t t = 0; t < 4200000000; t += 3111317) times.push_back(t);
  for (int64_t t : times) {
    char got[64], want[64];
    hr_crash_file_name(got, t);
    time_t tt = time_t(t);
    struct tm tmv;
    ASSERT_NE(gmtime_r(&tt, &tmv), nullptr);
    strftime(want, sizeof want, "crash_report_%Y%m%d_%H%M%S.json", &tmv);
    ASSERT_STREQ(got, want) << t;
  }
}

}  // namespace

// Web links the launcher opens: only plain http(s) URLs, handed to the
// desktop's browser without a shell.
#include "launcher/launcher_url.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cstddef>
#include <string>
#include <thread>

extern char** environ;

bool launcher_url_is_web(const char* url) {
  if (!url) return false;
  size_t skip;
  if (strncasecmp(url, "https://", 8) == 0)
    skip = 8;
  else if (strncasecmp(url, "http://", 7) == 0)
    skip = 7;
  else
    return false;
  for (const char* p = url; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  // A host must follow the scheme: not empty, not starting a path or query.
  char first = url[skip];
  return first && first != '/' && first != '?' && first != '#' && first != '@' && first != ':';
}

namespace {
bool spawn_browser(const char* url) {
  pid_t pid;
  char prog[] = "xdg-open";
  std::string arg(url);
  char* argv[] = {prog, arg.data(), nullptr};
  if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) return false;
  // Reap it in the background so no zombie stays and the frame never waits.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}
bool (*g_opener)(const char*) = spawn_browser;
}  // namespace

bool launcher_open_url(const char* url) {
  if (!launcher_url_is_web(url)) return false;
  return g_opener(url);
}

void launcher_set_url_opener_for_tests(bool (*fn)(const char* url)) { g_opener = fn ? fn : spawn_browser; }

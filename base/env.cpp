/*
 * Serves environment lookups from a mutex-guarded cache, which the switch and integer readers
 * reach through halvex_env_str.
 */
#include "base/env.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {
std::mutex s_env_lock;
std::map<std::string, std::optional<std::string>>& cache() {
  static std::map<std::string, std::optional<std::string>> c;
  return c;
}
}  // namespace

const char* halvex_env_str(const char* name) {
  std::lock_guard<std::mutex> g(s_env_lock);
  auto& c = cache();
  auto it = c.find(name);
  if (it == c.end()) {
    const char* v = std::getenv(name);
    // An unset name is cached too, as nullopt, so setting it later goes unnoticed.
    it = c.emplace(name, v ? std::optional<std::string>(v) : std::nullopt).first;
  }
  // Map nodes do not move, so the pointer outlives the lock, until the cache is cleared.
  return it->second ? it->second->c_str() : nullptr;
}

const char* halvex_env_now(const char* name) { return std::getenv(name); }

bool halvex_env_on(const char* name) {
  const char* v = halvex_env_str(name);
  return v && v[0] != '\0' && v[0] != '0';
}

long halvex_env_int(const char* name, long fallback) {
  const char* v = halvex_env_str(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  // Base 0 takes "0x10" as 16 and "010" as 8; "12ms" gives the fallback.
  long r = std::strtol(v, &end, 0);
  return (end && *end == '\0') ? r : fallback;
}

void halvex_env_reset_cache_for_tests() {
  std::lock_guard<std::mutex> g(s_env_lock);
  cache().clear();
}

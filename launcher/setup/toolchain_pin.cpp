/*
 * Holds the pinned toolchain pack's version, digest and address, and decides whether the wizard's
 * Next may go on to the install job. With no toolchain found, toolchain_start_checked has a chosen
 * zip hashed by toolchain_pack_verify, or passes the download address through
 * toolchain_url_allowed. Either refusal writes status_text and returns before
 * launcher_model_start_ensure_toolchain is called, so both checks must stay ahead of that call.
 */
#include "launcher/setup/toolchain_pin.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/launcher_digest.h"
#include "launcher/launcher_url.h"
#include "base/file_read.h"

// The one place the toolchain pack is pinned: change version, digest and
// URL together.
const char* const kToolchainPinnedVersion = "2026.1";
const char* const kToolchainPinnedSha256 = "0000000000000000000000000000000000000000000000000000000000000000";
const char* const kToolchainDownloadUrl = "https://toolchain.invalid/pack-2026.1.zip";

bool toolchain_url_allowed(const char* url) {
  return launcher_url_is_web(url) && strncasecmp(url, "https://", 8) == 0;
}

namespace {
// A toolchain pack is read whole to hash it; larger files are refused.
constexpr uint64_t kToolchainPackMaxBytes = 1ull << 30;
}  // namespace

bool toolchain_pack_verify(const char* path, char* error, size_t error_size, const char* expected_hex) {
  auto fail = [&](const char* msg) {
    if (error && error_size) std::snprintf(error, error_size, "%s", msg);
    return false;
  };
  const char* want = expected_hex ? expected_hex : kToolchainPinnedSha256;
  if (!path || !*path) return fail("No toolchain pack was given.");
  std::vector<unsigned char> data;
  if (read_regular_file(path, kToolchainPackMaxBytes, &data) != FileReadStatus::kOk)
    return fail("The toolchain pack could not be read.");
  uint8_t digest[32];
  lantrel_sha256_compute(data.data(), data.size(), digest);
  char hex[65];
  // Each round writes two digits and a terminator that the next round overwrites; the last, at i =
  // 31, fills hex[62] to hex[64], the end of the array.
  for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  // Case is ignored, so an expected_hex in capitals matches the lower-case digits made above.
  if (std::strlen(want) != 64 || strcasecmp(hex, want) != 0) {
    char msg[256];
    std::snprintf(msg, sizeof msg,
                  "The toolchain pack does not match version %s (SHA-256 %.16s...); it was not unpacked.",
                  kToolchainPinnedVersion, hex);
    return fail(msg);
  }
  return true;
}

#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/setup/setup_state.h"

bool toolchain_start_checked(LauncherModel* m) {
  if (!m) return false;
  const LauncherSetupState& st = setup_state(m);
  bool needs_install = st.setup_toolchain_step && st.toolchain_install && !st.toolchain_found;
  if (needs_install && !st.toolchain_auto_download && st.toolchain_zip_path[0]) {
    char err[256];
    if (!toolchain_pack_verify(st.toolchain_zip_path, err, sizeof err)) {
      std::snprintf(m->status_text, sizeof m->status_text, "%s", err);
      return false;
    }
  }
  if (needs_install && st.toolchain_auto_download && !toolchain_url_allowed(kToolchainDownloadUrl)) {
    std::snprintf(m->status_text, sizeof m->status_text, "%s", "The toolchain download address is not HTTPS; refused.");
    return false;
  }
  launcher_model_start_ensure_toolchain(m);
  // The start call's own result is not used: job_busy tells whether a job is running now.
  return m->job_busy;
}

// The build toolchain pack the setup wizard may install: one pinned
// version and its SHA-256, checked before anything is unpacked. A pack that
// does not match is refused; downloads are accepted over HTTPS only.
#pragma once
#include <cstddef>
#include <cstdint>

extern const char* const kToolchainPinnedVersion;
extern const char* const kToolchainPinnedSha256;  // 64 lower-case hex digits
extern const char* const kToolchainDownloadUrl;

// Whether a download URL may be used (https:// with a host).
bool toolchain_url_allowed(const char* url);
// Checks the zip at path against the pinned digest (or against
// expected_hex when given, for tests); false with a message when the file
// cannot be read or does not match.
bool toolchain_pack_verify(const char* path, char* error, size_t error_size, const char* expected_hex = nullptr);

struct LauncherModel;
// The wizard's Next on the toolchain step: a user-given zip is checked
// against the pin before the install job may unpack it, and automatic
// download starts only for the pinned HTTPS address. A refusal goes into
// the model's status line; returns whether the model's job was started.
bool toolchain_start_checked(LauncherModel* m);

// Web links the launcher opens from its pages (mods, the setup wizard, the
// toolchain pin).
#pragma once

// Web links: only http:// and https:// URLs with a host, no blanks or
// control characters anywhere.
bool launcher_url_is_web(const char* url);
// Opens a web link in the desktop's browser (xdg-open, no shell); anything
// else is ignored. Returns whether it was handed over.
bool launcher_open_url(const char* url);
// Tests: replace the browser start (null restores it).
void launcher_set_url_opener_for_tests(bool (*fn)(const char* url));

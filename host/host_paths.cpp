#include "host/host_paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int halvex_dir_writable(const char* dir) {
  // The probe is a new file of its own name (O_EXCL through mkstemp), so
  // nothing planted in the folder (a FIFO, a link to a save, a folder) is
  // opened, followed or emptied.
  std::string probe = dir && *dir ? dir : ".";
  if (probe.back() != '/') probe += '/';
  probe += kWriteProbePrefix;
  probe += "XXXXXX";
  if (probe.size() >= 1024) return 0;
  int fd = mkstemp(probe.data());
  if (fd < 0) return 0;
  close(fd);
  return unlink(probe.c_str()) == 0 ? 1 : 0;
}

int halvex_anchor_to_exe_dir() {
  char buf[1024];
  if (!halvex_exe_dir_path("", buf, sizeof buf)) return 0;
  std::string dir = buf;
  if (!halvex_dir_writable(dir.c_str())) {
    fprintf(stderr, "[Launcher] Executable directory '%s' is not writable; config and saves stay in the current directory.\n",
            dir.c_str());
    return 0;
  }
  if (!halvex_platform_set_cwd(dir.c_str())) {
    fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", dir.c_str());
    return 0;
  }
  printf("[Launcher] Config/saves anchored to '%s'.\n", dir.c_str());
  return 1;
}

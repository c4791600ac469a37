/*
 * Tests local UDP ports by briefly binding them and edits the port in host-and-port text. The
 * range search and the guest bind text both build on the single-port probe. No state is kept
 * between calls.
 */
#include "launcher/netplay/udp_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// POSIX sockets need no library start-up; the call stays for the callers
// that expect one.
int lng_net_startup() { return 1; }

bool launcher_udp_port_available(int port) {
  if (port < 1 || port > 65535) return false;
  lng_net_startup();
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // A successful bind proves the port is free only for now: the socket is closed at once, so the
  // caller must still handle a failed bind.
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

int launcher_udp_find_free_port(int start, int count) {
  if (start < 1 || start > 65535) start = kNetplayDefaultPort;
  if (count <= 0) count = 32;
  for (int p = start; p < start + count && p <= 65535; ++p)
    if (launcher_udp_port_available(p)) return p;
  return -1;
}

int launcher_udp_prepare_guest_bind(char* buffer, size_t size) {
  if (!buffer || size < 16) return -1;
  int port = launcher_udp_find_free_port(7778, 32);
  if (port < 0) return -1;
  int n = std::snprintf(buffer, size, "0.0.0.0:%d", port);
  return (n < 0 || static_cast<size_t>(n) >= size) ? -1 : 0;
}

int launcher_endpoint_port(const char* text) {
  if (!text || !*text) return kNetplayDefaultPort;
  const char* colon = std::strrchr(text, ':');
  if (!colon || !colon[1]) return kNetplayDefaultPort;
  int p = std::atoi(colon + 1);
  return (p >= 1 && p <= 65535) ? p : kNetplayDefaultPort;
}

int launcher_endpoint_set_port(char* buffer, size_t size, int port) {
  if (!buffer || size < 4 || port < 1 || port > 65535) return -1;
  std::string old = buffer;
  size_t colon = old.rfind(':');
  std::string host = (colon == std::string::npos ? old : old.substr(0, colon)).substr(0, 63);
  if (host.empty()) host = "0.0.0.0";
  std::string out = host + ":" + std::to_string(port);
  std::snprintf(buffer, size, "%s", out.c_str());
  return out.size() < size ? 0 : -1;
}

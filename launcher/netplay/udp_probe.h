// Local UDP port probes for the netplay pages: whether a port can be bound
// on all interfaces, the first free one of a range, and the port of a
// host-and-port text. The launcher sends and receives nothing.
#pragma once
#include <cstddef>

constexpr int kNetplayDefaultPort = 7777;

// 1 once the socket layer is ready (always so on POSIX systems).
int lng_net_startup();
bool launcher_udp_port_available(int port);
// First port of `count` (32 when <= 0) from `start` (7777 when outside
// 1..65535), never past 65535, that binds; -1 when none.
int launcher_udp_find_free_port(int start, int count);
// Writes "0.0.0.0:<port>" for the first free port of 7778..7809; 0 on
// success, -1 without a free port, for a null buffer or one under 16 bytes.
int launcher_udp_prepare_guest_bind(char* buffer, size_t size);
int launcher_endpoint_port(const char* text);
int launcher_endpoint_set_port(char* buffer, size_t size, int port);

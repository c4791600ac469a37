// UDP port probes on the loopback machine and the host-and-port texts.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "launcher/netplay/udp_probe.h"
#include <gtest/gtest.h>

namespace {

// Holds a UDP port bound on all interfaces (0: any free port).
struct Holder {
  // Port stays 0 when the socket or the bind fails, so a test must check it before relying on the
  // hold.
  int fd = -1, port = 0;
  explicit Holder(int want) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(want));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    // With a wanted port of 0 the system picks one at bind time, so the number has to be read back
    // from the socket.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Holder() {
    // Also closes a socket whose bind failed, since the constructor returns with fd still set.
    if (fd >= 0) ::close(fd);
  }
};

TEST(UdpProbe, BoundPortsAreNotAvailable) {
  Holder h(0);
  ASSERT_GT(h.port, 0);
  EXPECT_FALSE(launcher_udp_port_available(h.port));
  for (int bad : {0, -1, 65536}) EXPECT_FALSE(launcher_udp_port_available(bad)) << bad;
  // The search steps past the taken port.
  if (h.port < 65535) {
    // A count of 2 covers the held port and the one after it. Another process may own that second
    // port, so -1 is accepted too.
    int found = launcher_udp_find_free_port(h.port, 2);
    EXPECT_TRUE(found == -1 || found == h.port + 1) << found;
  }
  // Near the top only 65530..65535 are tried.
  int top = launcher_udp_find_free_port(65530, 32);
  EXPECT_TRUE(top == -1 || (top >= 65530 && top <= 65535)) << top;
}

TEST(UdpProbe, GuestBindText) {
  char small[15], buf[32];
  EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1) << "too small even with a free port";
  EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 32), -1);
  if (launcher_udp_find_free_port(7778, 32) < 0) GTEST_SKIP() << "every guest port is taken here";
  ASSERT_EQ(launcher_udp_prepare_guest_bind(buf, sizeof buf), 0);
  EXPECT_EQ(std::strncmp(buf, "0.0.0.0:", 8), 0) << buf;
  int port = std::atoi(buf + 8);
  EXPECT_GE(port, 7778);
  // 32 ports starting at 7778 end at 7809.
  EXPECT_LE(port, 7809);
}

TEST(UdpProbe, EndpointTexts) {
  struct {
    const char* text;
    // A missing, zero or too large port, or a null text, gives 7777.
    int port;
  } ports[] = {{"192.168.1.5:7800", 7800}, {"[::1]:9000", 9000}, {"host:0", 7777}, {"host:70000", 7777},
               {"host:", 7777},            {"host", 7777},       {"", 7777},       {nullptr, 7777}};
  for (const auto& c : ports) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "(null)");
  struct {
    const char* before;
    int port;
    int rc;
    const char* after;
  } sets[] = {{"game.example:7777", 7800, 0, "game.example:7800"},
              {":7777", 7800, 0, "0.0.0.0:7800"},
              {"", 7800, 0, "0.0.0.0:7800"},
              {"lan-box", 7800, 0, "lan-box:7800"},
              {"keep:1", 0, -1, "keep:1"}};
  for (const auto& c : sets) {
    // The call edits the text in place, so each case gets its own writable copy.
    char buf[64];
    std::strcpy(buf, c.before);
    EXPECT_EQ(launcher_endpoint_set_port(buf, sizeof buf, c.port), c.rc) << c.before;
    EXPECT_STREQ(buf, c.after) << c.before;
  }
  char tiny[8] = "abcdef";
  EXPECT_EQ(launcher_endpoint_set_port(tiny, sizeof tiny, 7800), -1);
  // "abcdef:7800" needs 12 bytes; 8 hold seven characters and the terminator. Unlike the port 0
  // case, this failure changes the text.
  EXPECT_STREQ(tiny, "abcdef:") << "cut to the buffer";
  // The stated size of 3 ends before the text's terminator.
  EXPECT_EQ(launcher_endpoint_set_port(tiny, 3, 7800), -1);
}

}  // namespace

#pragma once
// The local tool service as the desktop tests check it from outside the program.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "desktop_session.h"
#include "support/ws_client.h"

namespace ostrel::test {

// A text that is no request comes back unchanged and the service's address is announced on
// standard output; a plain HTTP request gets no answer and one line on standard error. `name` is
// the program as started in `session`.
inline void expect_tool_service_answers(const DesktopSession& session, const std::string& name) {
  std::optional<std::string> echoed;
  ASSERT_TRUE(eventually([&] {
    auto client = WsClient::connect(25528);
    if (!client) return false;
    auto reply = client->request("ping?");
    if (reply) echoed = *reply;
    return reply.ok();
  }));
  EXPECT_EQ(echoed, "ping?");
  EXPECT_TRUE(eventually([&] {
    return session.output_of(name).find("WebSocket server running on ws://127.0.0.1:25528") !=
           std::string::npos;
  })) << session.output_of(name);
  auto plain = RawClient::connect(25528);
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(plain->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto answer = plain->read_until_closed();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "");
  EXPECT_TRUE(eventually([&] {
    return session.errors_of(name).find("WebSocket handshake failed: ") != std::string::npos;
  })) << session.errors_of(name);
}

// Takes the service's port first, as another program would (the test's network is its own). The
// descriptor to close, or -1.
inline int hold_service_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(25528);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace ostrel::test

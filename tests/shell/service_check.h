#pragma once
// The local tool service as the desktop tests check it from outside the program.

#include <gtest/gtest.h>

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

}  // namespace ostrel::test

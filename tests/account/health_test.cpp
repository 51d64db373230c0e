/*
 * Runs check_server_health against loopback servers and checks what it reports for a full answer,
 * an answer cut off after its head, and no usable answer. The reply is set with answer() before
 * the call that meets it. Failure comes back inside the result, as serverUp false with a text in
 * error, so callers need no separate error path.
 */
#include <gtest/gtest.h>

#include "account/health.h"
#include "support/http_server.h"

namespace ostrel::account {
namespace {

using test::HttpServer;
using test::Reply;

TEST(Health, AnyAnswerIsNoError) {
  const std::pair<Reply, std::string> cases[] = {
      {Reply::text(200, "<html>up</html>", "text/html"), R"({"serverUp":true,"error":null})"},
      {Reply::text(204, ""), R"({"serverUp":true,"error":null})"},
      {Reply::text(404, "no"), R"({"serverUp":false,"error":null})"},
      {Reply::text(503, "down"), R"({"serverUp":false,"error":null})"},
  };
  HttpServer server;
  for (const auto& [reply, out] : cases) {
    server.answer(reply);
    EXPECT_EQ(json::to_json(check_server_health(server.base_url() + "/")), out) << reply.status;
  }
  // Holds the requests of all four cases; target "/" shows that a base already ending in a slash
  // does not become "//".
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/");
    EXPECT_FALSE(r.header("authorization"));
    EXPECT_FALSE(r.header("content-type"));
    EXPECT_TRUE(r.body.empty());
  }
}

TEST(Health, HeadWithoutBodyCountsAsAnswer) {
  HttpServer server;
  // Announces 50 body bytes and sends none, so the verdict has to come from the status alone.
  Reply head = Reply::bytes("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n");
  head.never_answer = true;
  server.answer(head);
  EXPECT_EQ(json::to_json(check_server_health(server.base_url())),
            R"({"serverUp":true,"error":null})");
}

TEST(Health, NoAnswerIsAResultWithTheClientText) {
  HttpServer silent;  // accepts and never answers: the 5-second limit ends the call
  silent.answer(Reply::silence());
  HttpServer tls(HttpServer::Scheme::HttpsSelfSigned);
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::refused_port());
  // "onnect" matches the word with either a capital or a small c.
  const std::pair<std::string, std::string> cases[] = {
      {silent.base_url(), "timed out"},
      {refused, "onnect"},
      {tls.base_url(), "certificate"},
  };
  for (const auto& [base, cause] : cases) {
    const auto health = check_server_health(base);
    EXPECT_FALSE(health.serverUp);
    // Must stop the test here, since the lines below dereference error.
    ASSERT_TRUE(health.error) << base;
    EXPECT_TRUE(health.error->starts_with("error sending request for url (" + base + "/): "))
        << *health.error;
    EXPECT_NE(health.error->find(cause), std::string::npos) << *health.error;
  }
}

}  // namespace
}  // namespace ostrel::account

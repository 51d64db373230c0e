#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/http_client.h"
#include "net/request_policy.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/trusted_certificate.h"

namespace ostrel::net {
namespace {

using test::HttpServer;
using test::Reply;

TEST(HttpClient, SendsMethodTargetHeadersAndBody) {
  HttpServer server;
  Reply reply = Reply::json(201, R"({"ok":true})");
  reply.headers.emplace_back("X-Extra", "yes");
  server.answer(reply);

  Request req;
  req.method = "POST";
  req.url = server.base_url() + "/api/v1/login/sendOTP?x=1";
  req.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer "}};
  req.body = R"({"email":"a@b.c"})";
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->body, R"({"ok":true})");
  EXPECT_EQ(res->header("x-extra").value_or(""), "yes");
  EXPECT_FALSE(res->body_error);

  const auto got = server.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, "/api/v1/login/sendOTP?x=1");
  EXPECT_EQ(got[0].body, R"({"email":"a@b.c"})");
  EXPECT_EQ(got[0].header("content-type").value_or(""), "application/json");
  // The blank after the word is sent as it is.
  EXPECT_NE(got[0].head.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << got[0].head;
  EXPECT_FALSE(got[0].header("expect"));
}

TEST(HttpClient, AddsNoContentTypeOfItsOwn) {
  HttpServer server;
  Request get;
  get.url = server.base_url() + "/";
  Request post = get;
  post.method = "POST";
  post.body = "{}";
  for (const auto& req : {get, post}) {
    auto res = send(req);
    ASSERT_TRUE(res) << res.error().text();
    EXPECT_EQ(res->status, 200);
  }
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_FALSE(got[0].header("content-type"));
  EXPECT_FALSE(got[0].header("authorization"));
  EXPECT_EQ(got[1].body, "{}");
  EXPECT_FALSE(got[1].header("content-type"));
}

TEST(HttpClient, UnbuildableRequestsSendNothing) {
  HttpServer server;
  struct Case {
    std::string url;
    Header header;
  };
  const Case cases[] = {
      {"not a url", {"A", "b"}},
      {"ftp://127.0.0.1/x", {"A", "b"}},
      {server.base_url() + "/x", {"Authorization", "Bearer secret\nmore"}},
      {server.base_url() + "/x", {"Bad Name", "v"}},
  };
  for (const auto& c : cases) {
    Request req;
    req.url = c.url;
    req.headers = {c.header};
    auto res = send(req);
    ASSERT_FALSE(res) << c.url;
    EXPECT_EQ(res.error().kind, ErrorKind::Builder);
    EXPECT_TRUE(res.error().text().starts_with("builder error")) << res.error().text();
    EXPECT_EQ(res.error().text().find("secret"), std::string::npos) << res.error().text();
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, NoAnswerNamesTheAddress) {
  HttpServer silent;
  silent.answer(Reply::silence());
  HttpServer tls(HttpServer::Scheme::HttpsSelfSigned);
  struct Case {
    std::string url;
    std::string cause_part;  // a word of the cause, to tell the failures apart
    std::optional<std::chrono::milliseconds> timeout;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(test::refused_port()) + "/", "onnect", std::nullopt},
      {silent.base_url() + "/", "timed out", std::chrono::milliseconds(300)},
      {tls.base_url() + "/", "certificate", std::nullopt},
  };
  for (const auto& c : cases) {
    Request req;
    req.url = c.url;
    req.timeout = c.timeout;
    auto res = send(req);
    ASSERT_FALSE(res) << c.url;
    EXPECT_EQ(res.error().kind, ErrorKind::Request);
    const auto text = res.error().text();
    EXPECT_TRUE(text.starts_with("error sending request for url (" + c.url + "): ")) << text;
    EXPECT_NE(text.find(c.cause_part), std::string::npos) << text;
  }
  // The certificate was refused, so no request reached the server.
  EXPECT_TRUE(tls.requests().empty());
}

TEST(HttpClient, HeadOnlyStopsBeforeTheBody) {
  HttpServer server;
  Reply head = Reply::bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
  head.never_answer = true;  // the rest of the body never comes
  server.answer(head);
  Request req;
  req.url = server.base_url() + "/";
  req.head_only = true;
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(res->body_error);
}

TEST(HttpClient, CutBodyIsABodyError) {
  HttpServer server;
  server.answer(Reply::bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"));
  Request req;
  req.url = server.base_url() + "/x";
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->status, 200);
  ASSERT_TRUE(res->body_error);
  EXPECT_TRUE(res->body_error->text().starts_with("request or response body error for url (" +
                                                  req.url + "): "))
      << res->body_error->text();
}

TEST(HttpClient, RedirectsAreFollowedUpToALimit) {
  HttpServer server;
  server.answer([](const test::RecordedRequest& r) {
    Reply reply;
    if (r.target == "/moved") {
      reply.status = 302;
      reply.headers.emplace_back("Location", "/here");
    } else if (r.target == "/loop") {
      reply.status = 302;
      reply.headers.emplace_back("Location", "/loop");
    } else {
      reply.body = "here";
    }
    return reply;
  });
  Request req;
  req.url = server.base_url() + "/moved";
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->body, "here");
  EXPECT_FALSE(res->header("location"));

  req.url = server.base_url() + "/loop";
  res = send(req);
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().text().starts_with("error following redirect for url (" + req.url))
      << res.error().text();
}

// Plain http carries tokens in clear, so it goes to this machine only; other spellings of a
// loopback address are refused too, which only errs on the safe side.
TEST(HttpClient, PlainHttpGoesOnlyToThisMachine) {
  struct Case {
    const char* url;
    bool https_only;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.ostrel.studio/x", false, true},
      {"https://api.ostrel.studio/x", true, true},
      {"http://127.0.0.1:8731/x", false, true},
      {"http://127.255.0.9/", false, true},
      {"http://localhost/x", false, true},
      {"http://LocalHost:80", false, true},
      {"http://[::1]:8731/x?y", false, true},
      {"http://ada@127.0.0.1:8731/", false, true},
      {"http://127.0.0.1:8731/x", true, false},
      {"http://api.ostrel.studio/x", false, false},
      {"http://10.0.0.5:8731/", false, false},
      {"http://127.0.0.1.example.com/", false, false},
      {"http://localhost.example.com/", false, false},
      {"http://127.0.0.1@example.com/", false, false},
      {"http://[::2]/", false, false},
      {"http://127.1/", false, false},
      {"http://0x7f.0.0.1/", false, false},
      {"ftp://127.0.0.1/", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!url_refusal(c.url, c.https_only).has_value(), c.allowed) << c.url;
  }

  Request req;
  req.url = "http://example.invalid/x";
  auto res = send(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrorKind::Builder) << res.error().text();

  // A redirect is held to the same rule before anything goes to its address.
  HttpServer server;
  const std::string here = "http://localhost:" + std::to_string(server.port()) + "/here";
  server.answer([&](const test::RecordedRequest& r) {
    Reply reply = Reply::text(200, "here");
    if (r.target != "/here") {
      reply.status = 302;
      reply.headers.emplace_back("Location", r.target == "/out" ? "http://example.invalid/" : here);
    }
    return reply;
  });
  req.url = server.base_url() + "/in";
  res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->body, "here");
  req.url = server.base_url() + "/out";
  res = send(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrorKind::Redirect) << res.error().text();
  EXPECT_NE(res.error().text().find("only to this machine"), std::string::npos)
      << res.error().text();
}

TEST(HttpClient, TlsChecksStayOnForATrustedCertificate) {
  HttpServer trusted(HttpServer::Scheme::HttpsTrusted);
  HttpServer stranger(HttpServer::Scheme::HttpsSelfSigned);
  test::ScopedEnv env;
  test::trust_test_certificate(env);
  trusted.answer(Reply::json(200, R"({"ok":true})"));
  stranger.answer(Reply::json(200, R"({"ok":true})"));

  Request req;
  req.headers = {{"Authorization", "Bearer secret"}};
  req.url = trusted.base_url() + "/x";
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->body, R"({"ok":true})");
  ASSERT_EQ(trusted.requests().size(), 1u);
  EXPECT_EQ(trusted.requests()[0].header("authorization").value_or(""), "Bearer secret");

  // The same trusted certificate under a name it was not made out to, and a certificate nobody
  // vouched for: refused before anything is sent.
  const std::string urls[] = {
      "https://localhost:" + std::to_string(trusted.port()) + "/x",
      stranger.base_url() + "/x",
  };
  for (const auto& url : urls) {
    req.url = url;
    res = send(req);
    ASSERT_FALSE(res) << url;
    EXPECT_EQ(res.error().kind, ErrorKind::Request) << res.error().text();
    EXPECT_EQ(res.error().text().find("secret"), std::string::npos);
  }
  EXPECT_EQ(trusted.requests().size(), 1u);
  EXPECT_TRUE(stranger.requests().empty());
}

TEST(HttpClient, RedirectsKeepMethodBodyAndCredentialsAsBrowsersDo) {
  HttpServer other;
  HttpServer server;
  struct Case {
    int status;
    bool to_other_server;
    std::string method;  // of the request that follows the redirect
    std::string body;    // sent with it
    bool keeps_authorization;
  };
  const Case cases[] = {
      {301, false, "GET", "", true},    {302, false, "GET", "", true},
      {303, false, "GET", "", true},    {307, false, "POST", "{}", true},
      {308, false, "POST", "{}", true}, {307, true, "POST", "{}", false},
      {302, true, "GET", "", false},
  };
  for (const auto& c : cases) {
    const std::string next = c.to_other_server ? other.base_url() + "/next" : "/next";
    server.answer([&](const test::RecordedRequest& r) {
      if (r.target == "/next") return Reply::text(200, "done");
      Reply moved = Reply::text(c.status, "");
      moved.headers.emplace_back("Location", next);
      return moved;
    });
    other.answer(Reply::text(200, "done"));
    Request req;
    req.method = "POST";
    req.url = server.base_url() + "/start";
    req.headers = {{"Authorization", "Bearer secret"}};
    req.body = "{}";
    auto res = send(req);
    ASSERT_TRUE(res) << res.error().text();
    EXPECT_EQ(res->body, "done") << c.status;
    const auto followed = (c.to_other_server ? other : server).requests().back();
    EXPECT_EQ(followed.target, "/next");
    EXPECT_EQ(followed.method, c.method) << c.status;
    EXPECT_EQ(followed.body, c.body) << c.status;
    EXPECT_EQ(followed.header("authorization").has_value(), c.keeps_authorization) << c.status;
  }
}

TEST(HttpClient, ErrorTexts) {
  EXPECT_EQ(decode_error_text("trailing characters at line 1 column 3"),
            "error decoding response body: trailing characters at line 1 column 3");
  EXPECT_EQ((Error{ErrorKind::Builder, {}, {}}.text()), "builder error");
  EXPECT_EQ((Error{ErrorKind::Request, "http://h/", "refused"}.text()),
            "error sending request for url (http://h/): refused");
}

}  // namespace
}  // namespace ostrel::net

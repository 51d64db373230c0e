/*
 * Runs the HTTP client's send against local test servers and checks both what reaches the server
 * and what comes back. A failure before a usable response head makes the result itself an error; a
 * failure after it leaves the response in place and fills body_error, and the tests keep these two
 * apart. Bodies are either kept in the response or handed to a sink that on_head chooses once the
 * head is known. Further tests cover redirects, the limits on plain http, certificate checks, size
 * limits and the idle timeout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "net/http_client.h"
#include "net/request_policy.h"
#include "support/heap_in_use.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/trusted_certificate.h"

namespace ostrel::net {
namespace {

using std::chrono::milliseconds;
using test::HttpServer;
using test::Reply;
using test::StreamedBody;

// A sink that checks what it gets against the server's pattern and keeps only a count.
struct CheckingSink {
  // Doubles as the offset at which the next piece should continue the pattern.
  std::uint64_t received = 0;
  // Once false it stays false, so one bad piece anywhere in the body is still seen at the end.
  bool pattern_kept = true;

  BodySink sink() {
    // The returned function holds a pointer to this object, which must therefore outlive the
    // transfer and stay where it is.
    return [this](std::string_view bytes) -> Result<void> {
      // The check has to come before the count is raised, since received is the offset of the
      // first byte of this piece.
      pattern_kept = pattern_kept && test::is_pattern(received, bytes);
      received += bytes.size();
      return {};
    };
  }
};

// Streams the body of `reply` into a CheckingSink held to `limit`.
struct Streamed {
  // An error here means that no usable answer came; a body that failed after its head is found in
  // body_error of the response instead.
  Result<Response, Error> response;
  CheckingSink sink;
};
Streamed stream_from(HttpServer& server, Reply reply, std::uint64_t limit,
                     milliseconds idle = kIdleTimeout) {
  server.answer(std::move(reply));
  // The error is only a placeholder until send gives the real result. out has to exist before the
  // request, because the sink points into it.
  Streamed out{Err(Error{}), {}};
  Request req;
  req.url = server.base_url() + "/package";
  req.idle_timeout = idle;
  // Called with the head before the body is read; the target it returns says where the body goes
  // and how much of it is allowed.
  req.on_head = [&](const Response&) {
    BodyTarget target;
    target.sink = out.sink.sink();
    target.limit = limit;
    return target;
  };
  out.response = send(req);
  return out;
}

// Sends one POST and compares both directions: the request as the server recorded it and the
// answer as the client returns it.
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
  // Header names are matched without regard to case: the server sent X-Extra.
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
  // An Expect header would ask the server for an interim answer before the body is sent.
  EXPECT_FALSE(got[0].header("expect"));
}

// A body alone must not bring in a Content-Type that the caller did not set; the POST differs from
// the GET in its method and body.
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
  // One thing is wrong in each entry: the first two have a bad address with a good header, the
  // last two a good address with a bad header. A line end inside a header value would otherwise
  // begin a new header line.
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
    // The refused header value must not leak into the message, which may end up in a log.
    EXPECT_EQ(res.error().text().find("secret"), std::string::npos) << res.error().text();
  }
  // Two of the entries point at this server, so an empty record shows that they were refused
  // before sending.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, NoAnswerNamesTheAddress) {
  // Accepts the request but gives no answer, so that the timeout has something to end.
  HttpServer silent;
  silent.answer(Reply::silence());
  HttpServer tls(HttpServer::Scheme::HttpsSelfSigned);
  struct Case {
    std::string url;
    // "onnect" matches the word with either a capital or a small c.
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
    // Set for the silent server alone; the other two fail by themselves.
    req.timeout = c.timeout;
    auto res = send(req);
    ASSERT_FALSE(res) << c.url;
    EXPECT_EQ(res.error().kind, ErrorKind::Request);
    const auto text = res.error().text();
    // The shared opening names the address, and the cause follows it.
    EXPECT_TRUE(text.starts_with("error sending request for url (" + c.url + "): ")) << text;
    EXPECT_NE(text.find(c.cause_part), std::string::npos) << text;
  }
  // The certificate was refused, so no request reached the server.
  EXPECT_TRUE(tls.requests().empty());
}

TEST(HttpClient, HeadOnlyStopsBeforeTheBody) {
  HttpServer server;
  // Announces 100 bytes but delivers 3, so a client that went on to read the body would be left
  // waiting.
  Reply head = Reply::bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
  head.never_answer = true;  // the rest of the body never comes
  server.answer(head);
  Request req;
  req.url = server.base_url() + "/";
  req.head_only = true;
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->status, 200);
  // The unread rest of the body does not count as a failure when the head alone was asked for.
  EXPECT_FALSE(res->body_error);
}

TEST(HttpClient, CutBodyIsABodyError) {
  HttpServer server;
  // The answer ends after 3 of the 100 announced bytes.
  server.answer(Reply::bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"));
  Request req;
  req.url = server.base_url() + "/x";
  auto res = send(req);
  // The head arrived whole, so the result is a response with its status, and the cut shows in
  // body_error only.
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->status, 200);
  ASSERT_TRUE(res->body_error);
  EXPECT_TRUE(res->body_error->text().starts_with("request or response body error for url (" +
                                                  req.url + "): "))
      << res->body_error->text();
}

TEST(HttpClient, RedirectsAreFollowedUpToALimit) {
  HttpServer server;
  // /moved leads to another page in one step, while /loop leads back to itself and can end only
  // through the client's limit.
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
  // The response is that of the last request, so the Location of the redirect before it is gone.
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
    // url_refusal returns a reason or nothing, so an empty result means that the address is
    // allowed.
    EXPECT_EQ(!url_refusal(c.url, c.https_only).has_value(), c.allowed) << c.url;
  }

  Request req;
  // The name ends in .invalid, which is reserved and does not resolve. The Builder kind shows that
  // the rule stopped the request, not a failed lookup.
  req.url = "http://example.invalid/x";
  auto res = send(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, ErrorKind::Builder) << res.error().text();

  // A redirect is held to the same rule before anything goes to its address.
  HttpServer server;
  const std::string here = "http://localhost:" + std::to_string(server.port()) + "/here";
  server.answer([&](const test::RecordedRequest& r) {
    Reply reply = Reply::text(200, "here");
    // /here answers directly; /out is sent to a forbidden address and other targets to the allowed
    // one on localhost.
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
  // The first address was fine, so the refusal is reported as a redirect error and not as a
  // builder error.
  EXPECT_EQ(res.error().kind, ErrorKind::Redirect) << res.error().text();
  EXPECT_NE(res.error().text().find("only to this machine"), std::string::npos)
      << res.error().text();
}

TEST(HttpClient, TlsChecksStayOnForATrustedCertificate) {
  HttpServer trusted(HttpServer::Scheme::HttpsTrusted);
  HttpServer stranger(HttpServer::Scheme::HttpsSelfSigned);
  test::ScopedEnv env;
  // Comes before the first send, so that the client already trusts the test certificate when it
  // connects.
  test::trust_test_certificate(env);
  trusted.answer(Reply::json(200, R"({"ok":true})"));
  stranger.answer(Reply::json(200, R"({"ok":true})"));

  Request req;
  req.headers = {{"Authorization", "Bearer secret"}};
  req.url = trusted.base_url() + "/x";
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_EQ(res->body, R"({"ok":true})");
  // Shows that the accepted connection carried the header, which gives meaning to the later checks
  // that nothing was sent.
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
  // Still the one request from before: the attempt under the wrong name added none.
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
  // After 301, 302 and 303 a POST goes on as a GET without a body; 307 and 308 repeat the method
  // and the body. Authorization stays on the same server but is dropped on the way to the other
  // one, which differs in its port, whatever the status.
  const Case cases[] = {
      {301, false, "GET", "", true},    {302, false, "GET", "", true},
      {303, false, "GET", "", true},    {307, false, "POST", "{}", true},
      {308, false, "POST", "{}", true}, {307, true, "POST", "{}", false},
      {302, true, "GET", "", false},
  };
  for (const auto& c : cases) {
    // A relative Location stays on the server that sent it, a full address leads to the other one.
    const std::string next = c.to_other_server ? other.base_url() + "/next" : "/next";
    // Replaces the answer of the previous pass; it refers to c and next, which belong to the
    // current pass.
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
    // The server has also recorded /start and the requests of earlier passes, so the one that
    // followed the redirect is the last.
    const auto followed = (c.to_other_server ? other : server).requests().back();
    EXPECT_EQ(followed.target, "/next");
    EXPECT_EQ(followed.method, c.method) << c.status;
    EXPECT_EQ(followed.body, c.body) << c.status;
    EXPECT_EQ(followed.header("authorization").has_value(), c.keeps_authorization) << c.status;
  }
}

// A package goes to its sink as it arrives: the process holds no more of it at any moment than
// a few pieces, however large it is.
TEST(HttpClient, AStreamedBodyIsNeverHeldWhole) {
  constexpr std::uint64_t kSize = std::uint64_t{200} << 20;
  // Far above what a few pieces need and far below the 200 MiB body, so a body held whole cannot
  // pass.
  constexpr std::size_t kSlack = std::size_t{32} << 20;
  // Measured once per MiB: on Windows a measurement walks the whole address space, and a body
  // held whole would grow far past the slack between two of them.
  constexpr std::uint64_t kEvery = std::uint64_t{1} << 20;
  // Zero means that this platform gives no figure, and comparing zeros would prove nothing.
  if (test::heap_in_use() == 0) GTEST_SKIP() << "no allocator statistics here";
  HttpServer server;
  server.answer(Reply::stream(StreamedBody(kSize).announced(std::to_string(kSize))));

  // Taken after the server and its reply are set up, so that their memory does not count as
  // growth.
  const std::size_t before = test::heap_in_use();
  // Starting from before keeps the unsigned difference at the end from wrapping below zero.
  std::size_t peak = before;
  CheckingSink checking;
  Request req;
  req.url = server.base_url() + "/package";
  req.on_head = [&](const Response& head) {
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length").value_or(""), std::to_string(kSize));
    BodyTarget target;
    target.limit = kPackageBodyLimit;
    target.sink = [&, inner = checking.sink()](std::string_view bytes) {
      const std::uint64_t before_piece = checking.received;
      auto kept = inner(bytes);
      // The quotient is the number of whole MiB received, and it changes when a piece crosses a
      // boundary. Going from 1,048,000 to 1,064,384 bytes takes it from 0 to 1, so the heap is
      // measured then.
      if (checking.received / kEvery != before_piece / kEvery) {
        peak = std::max(peak, test::heap_in_use());
      }
      return kept;
    };
    return target;
  };
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  EXPECT_FALSE(res->body_error) << res->body_error->text();
  EXPECT_EQ(checking.received, kSize);
  EXPECT_TRUE(checking.pattern_kept);
  // What went to the sink is not kept in the response as well.
  EXPECT_TRUE(res->body.empty());
  EXPECT_LT(peak - before, kSlack) << "the process grew by " << (peak - before) << " bytes";
}

TEST(HttpClient, BodiesBeyondTheirLimitAreRefused) {
  HttpServer server;
  const std::string terabyte = std::to_string(std::uint64_t{1} << 40);
  struct Case {
    const char* name;
    StreamedBody body;
    std::uint64_t limit;
    std::string cause;           // the end of the body error
    // Zero shows a refusal before reading; without an announcement, bytes up to the limit may
    // already have gone through.
    std::uint64_t max_received;  // what the sink may have got before the refusal
  };
  // A length too large for 64 bits must still be refused as too long, and its message repeats the
  // digits as announced. In the last entry ten pieces of 100 bytes fill the limit of 1000, and
  // what comes after them is refused.
  const Case cases[] = {
      // Refused on the announcement alone, before a byte is read (the server then stalls).
      {"announces a terabyte", StreamedBody(0).announced(terabyte).stalling(), 1000,
       "the answer announces a body of " + terabyte + " bytes, more than the 1000 allowed", 0},
      {"announces one byte too many", StreamedBody(1001).announced("1001"), 1000,
       "the answer announces a body of 1001 bytes, more than the 1000 allowed", 0},
      {"announces a length past any number",
       StreamedBody(0).announced("99999999999999999999999").stalling(), 1000,
       "the answer announces a body of 99999999999999999999999 bytes, more than the 1000 allowed",
       0},
      // Without an announcement, refused once more than the limit has come.
      {"sends too much", StreamedBody(5000).in_pieces(100), 1000,
       "the body is larger than the 1000 bytes allowed", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Streamed got = stream_from(server, Reply::stream(c.body), c.limit);
    // The head was received, so even a body refused on its announcement leaves a response behind.
    ASSERT_TRUE(got.response) << got.response.error().text();
    ASSERT_TRUE(got.response->body_error);
    const std::string text = got.response->body_error->text();
    EXPECT_TRUE(text.starts_with("request or response body error for url (")) << text;
    EXPECT_TRUE(text.ends_with(c.cause)) << text;
    EXPECT_LE(got.sink.received, c.max_received);
    EXPECT_TRUE(got.sink.pattern_kept);
  }

  // A body kept in memory has a small limit of its own.
  server.answer(Reply::stream(StreamedBody(kInMemoryBodyLimit + 1), "application/json"));
  Request req;
  req.url = server.base_url() + "/tools";
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  ASSERT_TRUE(res->body_error);
  EXPECT_TRUE(res->body_error->text().ends_with(
      "the body is larger than the " + std::to_string(kInMemoryBodyLimit) + " bytes allowed"))
      << res->body_error->text();
  EXPECT_LE(res->body.size(), kInMemoryBodyLimit);
}

// Whatever follows the announced length is not part of the body.
TEST(HttpClient, NothingPastTheAnnouncedLengthReachesTheSink) {
  HttpServer server;
  // The server sends far more than the 10 bytes it announces. Since the limit is 1000, it is the
  // announced length that cuts the body at 10.
  Streamed got = stream_from(server, Reply::stream(StreamedBody(100000).announced("10")), 1000);
  ASSERT_TRUE(got.response) << got.response.error().text();
  EXPECT_EQ(got.sink.received, 10u);
  EXPECT_TRUE(got.sink.pattern_kept);
}

TEST(HttpClient, ASinkThatFailsEndsTheTransfer) {
  HttpServer server;
  // A MiB in pieces of 1000 bytes leaves plenty still to come after the first failure.
  server.answer(Reply::stream(StreamedBody(1 << 20).in_pieces(1000)));
  std::uint64_t calls = 0;
  Request req;
  req.url = server.base_url() + "/package";
  req.on_head = [&](const Response&) {
    BodyTarget target;
    target.limit = kPackageBodyLimit;
    target.sink = [&](std::string_view) -> Result<void> {
      ++calls;
      // The sink's own message becomes the end of the body error, so the caller learns the cause.
      return Err(std::string("No space left on device (os error 28)"));
    };
    return target;
  };
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  ASSERT_TRUE(res->body_error);
  EXPECT_TRUE(res->body_error->text().ends_with(": No space left on device (os error 28)"))
      << res->body_error->text();
  // A second call would mean that data was still handed over after the sink had failed.
  EXPECT_EQ(calls, 1u);
}

// The head decides: a body not wanted is never read, so a server that would send it slowly (or
// never) keeps nobody waiting.
TEST(HttpClient, ABodyTheHeadRefusesIsNotRead) {
  HttpServer server;
  // Sends 10 of the announced 100 bytes and then stalls, so reading the body would not come to a
  // normal end.
  server.answer(Reply::stream(StreamedBody(10).announced("100").stalling()));
  int heads = 0;
  Request req;
  req.url = server.base_url() + "/package";
  req.on_head = [&](const Response& head) {
    ++heads;
    EXPECT_EQ(head.status, 200);
    BodyTarget target;
    // Declines the body without making an error of it: the response comes back with its status, an
    // empty body and no body_error.
    target.read = false;
    return target;
  };
  auto res = send(req);
  ASSERT_TRUE(res) << res.error().text();
  // The head is handed over once, so a callback with effects of its own does not repeat them.
  EXPECT_EQ(heads, 1);
  EXPECT_FALSE(res->body_error);
  EXPECT_TRUE(res->body.empty());
}

// The idle time bounds silence, not the whole transfer: a body that keeps coming, however slowly,
// is read to its end; one that stops, or an answer that never starts, fails.
TEST(HttpClient, ATransferThatReceivesNothingForTheIdleTimeFails) {
  HttpServer server;
  // Short enough for a quick test, yet ten times the gap between the slow pieces further down.
  const milliseconds idle(800);
  const std::string cause = "nothing was received for 800 ms";

  Streamed stalled =
      stream_from(server, Reply::stream(StreamedBody(1000).announced("100000").stalling()),
                  kPackageBodyLimit, idle);
  ASSERT_TRUE(stalled.response) << stalled.response.error().text();
  // The head had come, so the silence is a body error; with the silent server below no head comes,
  // and the same cause makes the request itself fail.
  ASSERT_TRUE(stalled.response->body_error);
  EXPECT_EQ(stalled.response->body_error->kind, ErrorKind::Body);
  EXPECT_TRUE(stalled.response->body_error->text().ends_with(cause))
      << stalled.response->body_error->text();
  // What came before the silence had already been passed to the sink.
  EXPECT_EQ(stalled.sink.received, 1000u);

  server.answer(Reply::silence());
  Request req;
  req.url = server.base_url() + "/package";
  req.idle_timeout = idle;
  auto silent = send(req);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().kind, ErrorKind::Request);
  EXPECT_TRUE(silent.error().text().ends_with(cause)) << silent.error().text();

  // Twenty pieces a tenth of the idle time apart: twice the idle time in all.
  Streamed slow =
      stream_from(server, Reply::stream(StreamedBody(20).announced("20").in_pieces(1, idle / 10)),
                  kPackageBodyLimit, idle);
  ASSERT_TRUE(slow.response) << slow.response.error().text();
  EXPECT_FALSE(slow.response->body_error) << slow.response->body_error->text();
  EXPECT_EQ(slow.sink.received, 20u);
}

TEST(HttpClient, ErrorTexts) {
  EXPECT_EQ(decode_error_text("trailing characters at line 1 column 3"),
            "error decoding response body: trailing characters at line 1 column 3");
  // The members are kind, address and cause; with the last two empty, the text is the bare
  // description of the kind, without the address part or a colon.
  EXPECT_EQ((Error{ErrorKind::Builder, {}, {}}.text()), "builder error");
  EXPECT_EQ((Error{ErrorKind::Request, "http://h/", "refused"}.text()),
            "error sending request for url (http://h/): refused");
}

}  // namespace
}  // namespace ostrel::net

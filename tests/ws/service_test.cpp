#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/processors.h"
#include "support/ws_client.h"
#include "ws/ws_server.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace ostrel::ws {
namespace {

using test::RawClient;
using test::server_frames;
using test::WsClient;

constexpr const char* kBoundsRequest =
    R"({"type":"getBounds","prefix":"TESSL","data":{"points":[[1.5,2],[-3,8]],"requestId":"r"}})";
constexpr const char* kBoundsReply =
    R"({"bounds":{"bottom":8.0,"left":-3.0,"right":1.5,"top":2.0},"prefix":"TESSL","requestId":"r","type":"getBounds"})";

class Service : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = BackgroundService::start(0);
    ASSERT_TRUE(started) << started.error();
    service_ = std::move(started).value().release();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  static std::uint16_t port() { return service_->port(); }

  static WsClient connect(const WsClient::Headers& headers = {}) {
    auto client = WsClient::connect(port(), headers);
    EXPECT_TRUE(client) << client.error();
    return std::move(client).value();
  }

  static RawClient raw() {
    auto client = RawClient::connect(port());
    EXPECT_TRUE(client) << client.error();
    return std::move(client).value();
  }

  inline static BackgroundService* service_ = nullptr;
};

TEST_F(Service, AnswersWithReplyOrEcho) {
  const struct {
    const char* name;
    std::string sent;
    std::string answer;
  } cases[] = {
      {"routed request", kBoundsRequest, kBoundsReply},
      {"request without data", R"({"type":"getBounds","prefix":"TESSL"})",
       R"({"type":"getBounds","prefix":"TESSL"})"},
      {"batch without requestId keeps its bytes",
       "{ \"type\" : \"calculateDeltaForFrameBatch\", \"prefix\":\"TESSL\", "
       "\"data\":{\"key\":\"alignLeft\"} }",
       "{ \"type\" : \"calculateDeltaForFrameBatch\", \"prefix\":\"TESSL\", "
       "\"data\":{\"key\":\"alignLeft\"} }"},
      {"not JSON", "hello \xc3\xa9", "hello \xc3\xa9"},
      {"empty message", "", ""},
      {"NaN delta as null",
       R"({"type":"calculateDeltaForFrameBatch","prefix":"TESSL","data":{"requestId":1,"key":"alignCenter","requests":[{"layerIndex":3}]}})",
       R"({"requestId":1,"results":[{"delta":[null,null],"layerIndex":3}],"type":"calculateDeltaForFrameBatch"})"},
  };
  auto client = connect();
  for (const auto& c : cases) {
    auto got = client.request(c.sent);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.answer) << c.name;
  }
}

TEST_F(Service, AnswersInOrderOfRequests) {
  auto client = connect();
  const std::string second = R"(["getBounds","TESSL",{"points":[[5,5]],"requestId":2}])";
  ASSERT_TRUE(client.send_text(kBoundsRequest));
  ASSERT_TRUE(client.send_text("echo me"));
  ASSERT_TRUE(client.send_text(second));
  const std::string expected[] = {
      kBoundsReply, "echo me",
      R"({"bounds":{"bottom":5.0,"left":5.0,"right":5.0,"top":5.0},"prefix":"TESSL","requestId":2,"type":"getBounds"})"};
  for (const auto& e : expected) {
    auto got = client.read();
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(got->text);
    EXPECT_EQ(got->payload, e);
  }
}

TEST_F(Service, BinaryAndPingGetNoMessageAndKeepTheConnection) {
  auto client = connect();
  ASSERT_TRUE(client.send_binary(kBoundsRequest));
  ASSERT_TRUE(client.ping());
  // The first message back answers the text sent after them.
  auto got = client.request(kBoundsRequest);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, kBoundsReply);
  EXPECT_TRUE(client.close());
}

TEST_F(Service, InvalidUtf8ClosesTheConnection) {
  auto client = connect();
  ASSERT_TRUE(client.send_text("{\"type\":\"\xff\xfe\"}"));
  auto got = client.read();
  EXPECT_FALSE(got) << "answered: " << got->payload;
  // Others are not affected.
  auto other = connect();
  auto answer = other.request(kBoundsRequest);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, kBoundsReply);
}

TEST_F(Service, ServesManyClientsAtOnce) {
  // An idle client delays nobody.
  auto idle = connect();
  constexpr int kClients = 48;
  constexpr int kRequests = 25;
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([c, &failures] {
      auto client = WsClient::connect(port());
      if (!client) {
        failures[c] = client.error();
        return;
      }
      for (int i = 0; i < kRequests; ++i) {
        const std::string id = std::to_string(c * 1000 + i);
        auto got =
            client->request(R"(["getBounds","TESSL",{"points":[[0,0]],"requestId":)" + id + "}]");
        const std::string want =
            R"({"bounds":{"bottom":0.0,"left":0.0,"right":0.0,"top":0.0},"prefix":"TESSL","requestId":)" +
            id + R"(,"type":"getBounds"})";
        if (!got || *got != want) {
          failures[c] = got ? *got : got.error();
          return;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int c = 0; c < kClients; ++c) EXPECT_EQ(failures[c], "") << "client " << c;
  auto still = idle.request("still here");
  ASSERT_TRUE(still) << still.error();
  EXPECT_EQ(*still, "still here");
}

TEST_F(Service, FailedHandshakeGetsNoAnswer) {
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  const struct {
    const char* name;
    std::string request;
  } cases[] = {
      {"plain HTTP request", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"HTTP/1.0",
       "GET / HTTP/1.0\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
       "Sec-WebSocket-Version: 13\r\n" +
           key + "\r\n"},
      {"POST",
       "POST / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
       "Sec-WebSocket-Version: 13\r\n" +
           key + "\r\n"},
      {"no Upgrade token",
       "GET / HTTP/1.1\r\nConnection: keep-alive\r\nUpgrade: websocket\r\n"
       "Sec-WebSocket-Version: 13\r\n" +
           key + "\r\n"},
      {"other protocol",
       "GET / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: h2c\r\n"
       "Sec-WebSocket-Version: 13\r\n" +
           key + "\r\n"},
      {"version 12",
       "GET / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
       "Sec-WebSocket-Version: 12\r\n" +
           key + "\r\n"},
      {"no key",
       "GET / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
       "Sec-WebSocket-Version: 13\r\n\r\n"},
      {"frame sent before the answer", test::upgrade_request() + test::client_frame(1, "hi")},
      {"not HTTP", "hello\r\n\r\n"},
  };
  for (const auto& c : cases) {
    auto client = raw();
    ASSERT_TRUE(client.send(c.request)) << c.name;
    auto answer = client.read_until_closed();
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, "") << c.name;
  }
  // The service goes on.
  auto client = connect();
  EXPECT_TRUE(client.request(kBoundsRequest));
}

TEST_F(Service, HandshakeAnswerCarriesNothingExtra) {
  auto client = raw();
  // Any path, no Host, tokens in any case, a sub-protocol and an extension asked for.
  ASSERT_TRUE(
      client.send("GET /any/path?q=1 HTTP/1.1\r\n"
                  "connection: keep-alive, UPGRADE\r\n"
                  "upgrade: WebSocket\r\n"
                  "Sec-WebSocket-Version: 13\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Protocol: chat\r\n"
                  "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n"));
  auto head = client.read_http_head();
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << *head;
  EXPECT_NE(head->find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
            std::string::npos);
  for (const char* absent : {"Sec-WebSocket-Protocol", "Sec-WebSocket-Extensions"}) {
    EXPECT_EQ(head->find(absent), std::string::npos) << absent << " in " << *head;
  }
}

TEST_F(Service, RefusesWebOrigins) {
  const struct {
    const char* origin;  // nullptr: no Origin header
    bool accepted;
  } cases[] = {
      {nullptr, true},
      {"null", true},
      {"NULL", true},
      {"file://", true},
      {"FILE://", true},
      {"https://example.com", false},
      {"http://127.0.0.1:25528", false},
      {"http://localhost", false},
      {"chrome-extension://abcdef", false},
      {"nullx", false},
  };
  for (const auto& c : cases) {
    WsClient::Headers headers;
    if (c.origin) headers.emplace_back("Origin", c.origin);
    auto client = WsClient::connect(port(), headers);
    const std::string name = c.origin ? c.origin : "(no origin)";
    if (c.accepted) {
      ASSERT_TRUE(client) << name << ": " << client.error();
      auto got = client->request(kBoundsRequest);
      ASSERT_TRUE(got) << name << ": " << got.error();
      EXPECT_EQ(*got, kBoundsReply) << name;
    } else {
      ASSERT_FALSE(client) << name;
      EXPECT_EQ(client.error(), "HTTP 403") << name;
    }
  }
  // The refusal is a complete HTTP answer followed by the end of the connection.
  auto client = raw();
  ASSERT_TRUE(client.send(test::upgrade_request("Origin: https://example.com\r\n")));
  auto answer = client.read_until_closed();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << *answer;
}

TEST_F(Service, FrameAndMessageLimits) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  const std::string sixteen(16 * MiB, 'a');
  const std::string ten(10 * MiB, 'b');
  const std::string fourteen(14 * MiB, 'c');
  std::string over_message;
  for (int i = 0; i < 5; ++i) over_message += test::client_frame(i == 0 ? 1 : 0, fourteen, i == 4);
  const std::string twenty = ten + ten;
  const struct {
    const char* name;
    std::string frames;
    std::optional<std::string> echoed;  // nothing: the connection ends without a text message
  } cases[] = {
      {"a frame of 16 MiB is served", test::client_frame(1, sixteen), sixteen},
      {"a message of 20 MiB in two frames is served",
       test::client_frame(1, ten, false) + test::client_frame(0, ten), twenty},
      {"a frame over 16 MiB ends the connection", test::client_frame_header(1, 16 * MiB + 1), {}},
      {"a message over 64 MiB ends the connection", over_message, {}},
      {"an unmasked frame ends the connection", test::client_frame(1, "hi", true, false), {}},
      {"invalid UTF-8 ends the connection", test::client_frame(1, "\xc3\x28"), {}},
  };
  for (const auto& c : cases) {
    auto client = raw();
    ASSERT_TRUE(client.send(test::upgrade_request()));
    ASSERT_TRUE(client.read_http_head());
    // Sending may fail part way when the server drops the connection.
    const auto sent = client.send(c.frames);
    if (c.echoed) {
      ASSERT_TRUE(sent) << c.name << ": " << sent.error();
      // One text frame holding the whole message.
      std::string bytes;
      std::vector<test::ServerFrame> frames;
      while (frames.empty()) {
        auto more = client.read_some();
        ASSERT_TRUE(more) << c.name << ": " << more.error();
        bytes += *more;
        frames = server_frames(bytes);
      }
      EXPECT_EQ(frames.front().opcode, 1u) << c.name;
      EXPECT_TRUE(frames.front().fin) << c.name;
      EXPECT_TRUE(frames.front().payload == *c.echoed) << c.name;
    } else {
      auto rest = client.read_until_closed();
      ASSERT_TRUE(rest) << c.name << ": " << rest.error();
      for (const auto& f : server_frames(*rest)) EXPECT_NE(f.opcode, 1u) << c.name;
    }
  }
}

TEST_F(Service, ControlFramesAreAnsweredByTheProtocol) {
  auto client = raw();
  ASSERT_TRUE(client.send(test::upgrade_request()));
  ASSERT_TRUE(client.read_http_head());
  ASSERT_TRUE(client.send(test::client_frame(9, "hb") + test::client_frame(2, "bin") +
                          test::client_frame(1, "txt") + test::client_frame(8, "\x03\xe8")));
  auto bytes = client.read_until_closed();
  ASSERT_TRUE(bytes) << bytes.error();
  const auto frames = server_frames(*bytes);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].opcode, 10u);  // pong
  EXPECT_EQ(frames[0].payload, "hb");
  EXPECT_EQ(frames[1].opcode, 1u);
  EXPECT_EQ(frames[1].payload, "txt");
  EXPECT_EQ(frames[2].opcode, 8u);  // close answered
}

// Lets a held handler go however the test ends, or the service could not stop.
struct Releaser {
  std::promise<void>& p;
  bool done = false;
  void now() {
    if (!std::exchange(done, true)) p.set_value();
  }
  ~Releaser() { now(); }
};

// A handler that runs for long holds up its own connection only: every other connection is
// answered meanwhile, also those that share a worker thread with it.
TEST(ServiceWorkers, LongHandlerDelaysOnlyItsOwnConnection) {
  // With one worker, a long handler holds up everything by design.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one logical processor";
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  auto started = BackgroundService::start(
      0, [released, &holding](std::string_view text) -> std::optional<std::string> {
        if (text == "hold") {
          holding = true;
          released.wait();
        }
        return std::nullopt;
      });
  ASSERT_TRUE(started) << started.error();
  Releaser releaser{release};
  const std::uint16_t port = (*started)->port();

  auto holder = WsClient::connect(port);
  ASSERT_TRUE(holder) << holder.error();
  ASSERT_TRUE(holder->send_text("hold"));
  for (int i = 0; i < 5000 && !holding; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(holding);

  // Connections are spread evenly over the workers, so several land beside the held one.
  const unsigned count = 3 * std::max(1u, std::thread::hardware_concurrency());
  std::vector<WsClient> others;
  for (unsigned i = 0; i < count; ++i) {
    auto client = WsClient::connect(port);
    ASSERT_TRUE(client) << "client " << i << ": " << client.error();
    others.push_back(std::move(client).value());
  }
  for (unsigned i = 0; i < count; ++i) {
    const std::string text = "client " + std::to_string(i);
    auto got = others[i].request(text);
    ASSERT_TRUE(got) << text << ": " << got.error();
    EXPECT_EQ(*got, text);
  }
  releaser.now();
  auto held = holder->read();
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(held->payload, "hold");
}

std::unique_ptr<BackgroundService> start_service(std::uint16_t port, ServiceOptions options = {}) {
  auto started = BackgroundService::start(port, {}, options);
  EXPECT_TRUE(started) << started.error();
  return started ? std::move(started).value() : nullptr;
}

// The service answers a request on `port`.
bool answers(std::uint16_t port) {
  auto client = WsClient::connect(port);
  if (!client) return false;
  auto got = client->request(kBoundsRequest);
  return got && *got == kBoundsReply;
}

// A restarted program finds the connections of its previous run still holding the port
// (TIME_WAIT and the like); it binds anyway.
TEST(ServiceStart, BindsWhileConnectionsOfAPreviousRunLinger) {
  auto first = start_service(0);
  ASSERT_TRUE(first);
  const std::uint16_t port = first->port();
  auto client = WsClient::connect(port);
  ASSERT_TRUE(client) << client.error();
  ASSERT_TRUE(client->request(kBoundsRequest));
  first.reset();

  // No patience: the port must be free at once.
  auto second = start_service(port, {.bind_patience = std::chrono::milliseconds(0)});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->port(), port);
  EXPECT_TRUE(answers(port));
}

// While another process still listens on the port, binding is tried again until it lets go, or
// until the patience runs out.
TEST(ServiceStart, WaitsForAHeldPortThenGivesUp) {
  boost::asio::io_context io;
  using tcp = boost::asio::ip::tcp;
  auto holder = std::make_unique<tcp::acceptor>(
      io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  const std::uint16_t port = holder->local_endpoint().port();

  auto refused =
      BackgroundService::start(port, {}, {.bind_patience = std::chrono::milliseconds(300)});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error(), "");

  auto later = std::async(std::launch::async, [port] { return start_service(port); });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  holder.reset();
  auto service = later.get();
  ASSERT_TRUE(service);
  EXPECT_TRUE(answers(port));
}

// A client that connects and never completes its opening handshake is let go after the limit;
// one that has completed it stays as long as it likes.
TEST(ServiceStart, ClosesHandshakesThatTakeTooLong) {
  auto service = start_service(0, {.handshake_limit = std::chrono::milliseconds(300)});
  ASSERT_TRUE(service);
  auto open = WsClient::connect(service->port());
  ASSERT_TRUE(open) << open.error();
  const std::string sent_before_stalling[] = {"", "GET / HTTP/1.1\r\nUpgrade: websocket\r\n"};
  for (const auto& sent : sent_before_stalling) {
    auto client = RawClient::connect(service->port());
    ASSERT_TRUE(client) << client.error();
    if (!sent.empty()) {
      ASSERT_TRUE(client->send(sent));
    }
    auto rest = client->read_until_closed();
    ASSERT_TRUE(rest) << "\"" << sent << "\": " << rest.error();
    EXPECT_EQ(*rest, "");
  }
  auto got = open->request(kBoundsRequest);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, kBoundsReply);
}

// The service on a single worker: started from a thread that may run on one processor only,
// which the workers inherit. None where that cannot be arranged.
std::unique_ptr<BackgroundService> start_on_one_worker(Responder respond, ServiceOptions options) {
  const auto start = [&]() -> std::unique_ptr<BackgroundService> {
    if (platform::usable_processors() != 1) return nullptr;
    auto started = BackgroundService::start(0, std::move(respond), options);
    return started ? std::move(started).value() : nullptr;
  };
#ifdef _WIN32
  // Windows counts the processors of the process.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0 ||
      !SetProcessAffinityMask(GetCurrentProcess(), process & (~process + 1))) {
    return nullptr;
  }
  auto service = start();
  SetProcessAffinityMask(GetCurrentProcess(), process);
  return service;
#else
  return std::async(std::launch::async,
                    [&]() -> std::unique_ptr<BackgroundService> {
                      cpu_set_t set;
                      CPU_ZERO(&set);
                      if (::sched_getaffinity(0, sizeof set, &set) != 0) return nullptr;
                      int first = 0;
                      while (first < CPU_SETSIZE && !CPU_ISSET(first, &set)) ++first;
                      CPU_ZERO(&set);
                      CPU_SET(first, &set);
                      if (::sched_setaffinity(0, sizeof set, &set) != 0) return nullptr;
                      return start();
                    })
      .get();
#endif
}

// The handshake limit judges when the client's request arrived, not when its worker got round
// to reading it: a request sent whole and in time is answered after the worker has been busy
// with another connection's answer for longer than the limit, and the connection then serves.
TEST(ServiceStart, AHandshakeWaitingForABusyWorkerIsAnswered) {
  constexpr auto kLimit = std::chrono::milliseconds(200);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  auto service = start_on_one_worker(
      [released, &holding](std::string_view text) -> std::optional<std::string> {
        if (text == "hold") {
          holding = true;
          released.wait();
        }
        return std::nullopt;
      },
      {.handshake_limit = kLimit});
  if (!service) GTEST_SKIP() << "the service could not be given a single worker";
  Releaser releaser{release};

  // Its limit runs from here. The worker takes connections in turn, so once a later one is
  // answered, this one waits for its request.
  auto late = WsClient::open(service->port());
  ASSERT_TRUE(late) << late.error();
  // Beside it, one whose request stops halfway: the limit still holds for that.
  auto partial = RawClient::connect(service->port());
  ASSERT_TRUE(partial) << partial.error();
  auto holder = WsClient::connect(service->port());
  ASSERT_TRUE(holder) << holder.error();
  ASSERT_TRUE(holder->send_text("hold"));
  for (int i = 0; i < 5000 && !holding; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(holding);

  std::atomic<bool> sending{false};
  auto handshake = std::async(std::launch::async, [&] {
    sending = true;
    return late->handshake();
  });
  ASSERT_TRUE(partial->send("GET / HTTP/1.1\r\nUpgrade: websocket\r\n"));
  while (!sending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The worker stays busy well past the limit.
  std::this_thread::sleep_for(kLimit * 4);
  releaser.now();
  auto answered = handshake.get();
  ASSERT_TRUE(answered) << answered.error();
  auto got = late->request("after the wait");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, "after the wait");
  auto rest = partial->read_until_closed();
  ASSERT_TRUE(rest) << rest.error();
  EXPECT_EQ(*rest, "");
  auto held = holder->read();
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(held->payload, "hold");
}

// A client whose byte stream stops inside a message is let go after the limit; one that sends
// slowly but without pause, or that waits between messages, stays.
TEST(ServiceMessages, ClosesAStalledMessageButNotASlowOneNorAnIdleConnection) {
  constexpr auto kLimit = std::chrono::milliseconds(1500);
  auto service = start_service(0, {.message_stall_limit = kLimit});
  ASSERT_TRUE(service);
  const std::uint16_t port = service->port();
  auto idle = WsClient::connect(port);
  ASSERT_TRUE(idle) << idle.error();

  const std::string text(1000, 'a');
  const struct {
    const char* name;
    std::string sent;
  } stalls[] = {
      {"inside a frame header", test::client_frame(1, text).substr(0, 3)},
      {"inside a frame's payload", test::client_frame(1, text).substr(0, 500)},
      {"between the frames of a message", test::client_frame(1, text, false)},
  };
  std::vector<RawClient> stalled;
  for (const auto& c : stalls) {
    auto client = RawClient::connect(port);
    ASSERT_TRUE(client) << client.error();
    ASSERT_TRUE(client->send(test::upgrade_request()));
    ASSERT_TRUE(client->read_http_head());
    ASSERT_TRUE(client->send(c.sent)) << c.name;
    stalled.push_back(std::move(client).value());
  }

  // Meanwhile, a message sent in pieces over twice the limit.
  auto slow = std::async(std::launch::async, [port, &text, kLimit]() -> std::string {
    auto client = RawClient::connect(port);
    if (!client) return client.error();
    if (!client->send(test::upgrade_request()) || !client->read_http_head()) return "handshake";
    const std::string frame = test::client_frame(1, text);
    constexpr std::size_t kPieces = 12;
    for (std::size_t i = 0; i < kPieces; ++i) {
      const std::size_t from = frame.size() * i / kPieces;
      const std::size_t to = frame.size() * (i + 1) / kPieces;
      if (!client->send(frame.substr(from, to - from))) return "send";
      std::this_thread::sleep_for(kLimit / 6);
    }
    auto echoed = client->read_frame();
    if (!echoed) return echoed.error();
    return echoed->payload;
  });

  for (std::size_t i = 0; i < stalled.size(); ++i) {
    auto rest = stalled[i].read_until_closed();
    ASSERT_TRUE(rest) << stalls[i].name << ": " << rest.error();
    EXPECT_TRUE(server_frames(*rest).empty()) << stalls[i].name;
  }
  EXPECT_EQ(slow.get(), text);
  auto got = idle->request(kBoundsRequest);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, kBoundsReply);
}

// While a long handler answers one message, the client's next message cannot go on (nobody
// reads it); that is no stall of the client's.
TEST(ServiceMessages, AMessageWaitingBehindALongAnswerIsNotCutOff) {
  constexpr auto kLimit = std::chrono::milliseconds(300);
  auto started =
      BackgroundService::start(0,
                               [kLimit](std::string_view text) -> std::optional<std::string> {
                                 if (text == "slow") std::this_thread::sleep_for(kLimit * 5);
                                 return std::nullopt;
                               },
                               {.message_stall_limit = kLimit});
  ASSERT_TRUE(started) << started.error();
  auto client = RawClient::connect((*started)->port());
  ASSERT_TRUE(client) << client.error();
  ASSERT_TRUE(client->send(test::upgrade_request()));
  ASSERT_TRUE(client->read_http_head());
  const std::string next = test::client_frame(1, "next");
  ASSERT_TRUE(client->send(test::client_frame(1, "slow") + next.substr(0, 3)));
  auto answer = client->read_frame();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->payload, "slow");
  ASSERT_TRUE(client->send(next.substr(3)));
  answer = client->read_frame();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->payload, "next");
}

// With more connections than workers, a client's next message often arrives while its worker
// is busy answering another connection, and its read waits behind that answer. Bytes that have
// arrived are no stall, however long the service takes to read them.
TEST(ServiceMessages, MessagesWaitingForABusyWorkerAreNotCutOff) {
  constexpr auto kLimit = std::chrono::milliseconds(100);
  auto started =
      BackgroundService::start(0,
                               [kLimit](std::string_view text) -> std::optional<std::string> {
                                 if (text == "slow") std::this_thread::sleep_for(kLimit * 4);
                                 return std::nullopt;
                               },
                               {.message_stall_limit = kLimit});
  ASSERT_TRUE(started) << started.error();
  const std::uint16_t port = (*started)->port();
  const unsigned clients = 4 * platform::usable_processors();
  constexpr int kRounds = 4;
  const std::string next = test::client_frame(1, "next");

  // Each client in turn: a long request with the start of the next message, then the rest of it
  // once the answer is in.
  std::vector<std::future<std::string>> runs;
  for (unsigned i = 0; i < clients; ++i) {
    runs.push_back(std::async(std::launch::async, [port, &next]() -> std::string {
      auto client = RawClient::connect(port);
      if (!client) return client.error();
      if (!client->send(test::upgrade_request()) || !client->read_http_head()) return "handshake";
      for (int round = 0; round < kRounds; ++round) {
        const std::string where = "round " + std::to_string(round) + ": ";
        if (!client->send(test::client_frame(1, "slow") + next.substr(0, 3))) return where + "send";
        for (const char* expected : {"slow", "next"}) {
          auto answer = client->read_frame();
          if (!answer) return where + expected + ": " + answer.error();
          if (answer->payload != expected) return where + "unexpected " + answer->payload;
          if (answer->payload == "slow" && !client->send(next.substr(3))) return where + "rest";
        }
      }
      return "";
    }));
  }
  for (unsigned i = 0; i < clients; ++i) {
    EXPECT_EQ(runs[i].get(), "") << "client " << i;
  }
}

#ifndef _WIN32
// Runs the process out of file handles; the descriptors are given back when it goes.
class HandleExhaustion {
 public:
  HandleExhaustion() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &low);
    while (true) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      fillers_.push_back(fd);
    }
  }
  ~HandleExhaustion() {
    release();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  std::size_t held() const { return fillers_.size(); }
  // Frees one descriptor for the caller.
  void spare_one() {
    ::close(fillers_.back());
    fillers_.pop_back();
  }
  void release() {
    for (int fd : fillers_) ::close(fd);
    fillers_.clear();
  }

 private:
  rlimit saved_{};
  std::vector<int> fillers_;
};

// Bytes that `fd` receives within `limit`, until `stop` shows up or the peer closes.
std::string receive(int fd, std::string_view stop, std::chrono::milliseconds limit) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (got.find(stop) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// A local program that opens connections until the process has no handle left makes accepting
// fail; once handles are free again, the waiting client and new ones are served.
TEST(ServiceStart, ServesAgainAfterRunningOutOfHandles) {
  auto service = start_service(0);
  ASSERT_TRUE(service);
  const std::uint16_t port = service->port();
  int waiting = -1;
  {
    HandleExhaustion exhausted;
    ASSERT_GT(exhausted.held(), 0u);
    // The client's socket takes the last handle, so the service cannot accept it.
    exhausted.spare_one();
    waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(waiting, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = test::upgrade_request();
    ASSERT_EQ(::send(waiting, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // Give the service time to try and fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const std::string head = receive(waiting, "\r\n\r\n", std::chrono::seconds(20));
  ::close(waiting);
  EXPECT_EQ(head.rfind("HTTP/1.1 101 ", 0), 0u) << head;
  EXPECT_TRUE(answers(port));
}
#endif

}  // namespace
}  // namespace ostrel::ws

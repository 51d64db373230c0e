// How much memory answering a large request takes, counted by replacing the global allocation
// functions of this test program: the working memory stays within a small multiple of the
// request's text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "support/heap_in_use.h"
#include "support/ws_client.h"
#include "ws/routing.h"
#include "ws/ws_server.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* counted(std::size_t n) {
  // The size rides in front of the block, so that unsized deletes can count too.
  auto* p = static_cast<std::size_t*>(std::malloc(n + sizeof(std::max_align_t)));
  if (p == nullptr) throw std::bad_alloc();
  *p = n;
  const std::size_t live = g_live.fetch_add(n) + n;
  std::size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}

void uncounted(void* q) {
  if (q == nullptr) return;
  auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
  g_live.fetch_sub(*p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace ostrel::ws {
namespace {

// Points with two-decimal coordinates until the text holds `bytes`.
std::string points(std::size_t bytes) {
  std::string s = "[";
  for (unsigned i = 0; s.size() < bytes; ++i) {
    if (i) s += ',';
    s += "[" + std::to_string(i % 100000) + ".25,-" + std::to_string(i % 7919) + ".5]";
  }
  return s + "]";
}

std::string layers(std::size_t bytes) {
  std::string s = "[";
  for (unsigned i = 0; s.size() < bytes; ++i) {
    if (i) s += ',';
    s +=
        R"({"points":{"points":[[1,2],[3.5,4],[)" + std::to_string(i % 1000) +
        R"(,6]]},"frameMarginX":2,"combined":{"left":0,"right":10,"top":0,"bottom":10},"layerIndex":)" +
        std::to_string(i) + "}";
  }
  return s + "]";
}

// Peak of the memory in use while answering, beyond what was in use before.
std::size_t working_memory(const std::string& text, std::size_t& reply_size) {
  const std::size_t before = g_live.load();
  g_peak.store(before);
  const auto reply = answer_text(text);
  reply_size = reply ? reply->size() : 0;
  return g_peak.load() - before;
}

TEST(RequestMemory, StaysWithinASmallMultipleOfTheText) {
  constexpr std::size_t kText = std::size_t{8} << 20;
  const std::string list = points(kText);
  const std::string batch = layers(kText);
  const struct {
    const char* name;
    std::string text;
    bool answered;
  } cases[] = {
      {"getBounds",
       R"({"type":"getBounds","prefix":"TESSL","data":{"requestId":1,"points":)" + list + "}}",
       true},
      {"getBounds, array form, data first",
       R"(["getBounds","TESSL",{"points":)" + list + R"(,"requestId":1}])", true},
      {"frame batch",
       R"({"type":"calculateDeltaForFrameBatch","prefix":"TESSL","data":{"requestId":1,"key":"alignCenter","requests":)" +
           batch + "}}",
       true},
      {"selection batch, settings last",
       R"({"type":"calculateDeltaForSelectionBatch","prefix":"TESSL","data":{"requests":)" + batch +
           R"(,"key":"alignLeft","requestId":1}})",
       true},
      {"another tool's request",
       R"({"type":"getBounds","prefix":"OTHER","data":{"requestId":1,"points":)" + list + "}}",
       false},
      {"a type no tool has", R"({"type":"other","prefix":"TESSL","data":)" + list + "}", false},
  };
  for (const auto& c : cases) {
    std::size_t reply = 0;
    const std::size_t used = working_memory(c.text, reply);
    EXPECT_EQ(reply > 0, c.answered) << c.name;
    // The reply itself may be about half the text for a batch; nothing else grows with the text.
    EXPECT_LE(used, c.text.size()) << c.name << ": " << used << " bytes for " << c.text.size();
  }
}

// A connection that has carried a large request keeps nothing of it while it waits for the next.
TEST(RequestMemory, AConnectionLetsGoOfALargeRequest) {
  auto service = BackgroundService::start(0);
  ASSERT_TRUE(service) << service.error();
  auto client = test::WsClient::connect((*service)->port());
  ASSERT_TRUE(client) << client.error();
  ASSERT_TRUE(client->request("warm up"));
  const std::string text = R"({"type":"getBounds","prefix":"TESSL","data":{"points":)" +
                           points(std::size_t{10} << 20) + "}}";
  const std::size_t before = g_live.load();
  auto reply = client->request(text);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->rfind(R"({"bounds":{"bottom":-0.5,)", 0), 0u) << reply->substr(0, 80);
  reply = client->request("small");
  ASSERT_TRUE(reply) << reply.error();
  const std::size_t after = g_live.load();
  EXPECT_LT(after, before + (std::size_t{1} << 20)) << after - before << " bytes kept";
}

// Many connections that each hold an unfinished message share one budget: those that would go
// over it are closed with 1009 (message too big), the others are answered once they finish, and
// the budget is whole again afterwards.
TEST(RequestMemory, UnfinishedMessagesShareOneBudget) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::size_t kBudget = 8 * kMiB;
  constexpr int kClients = 24;
  auto service = BackgroundService::start(0, {}, {.message_budget = kBudget});
  ASSERT_TRUE(service) << service.error();
  const std::uint16_t port = (*service)->port();

  // Built once, so that the clients allocate nothing of their own while the service reads. The
  // ping after the message's first frame comes back as a pong once the service has read it.
  const std::string first =
      test::client_frame(1, std::string(kMiB, 'a'), false) + test::client_frame(9, "read?");
  const std::string last = test::client_frame(0, "b");
  std::vector<test::RawClient> clients;
  for (int i = 0; i < kClients; ++i) {
    auto client = test::RawClient::connect(port);
    ASSERT_TRUE(client) << client.error();
    ASSERT_TRUE(client->send(test::upgrade_request()));
    ASSERT_TRUE(client->read_http_head());
    clients.push_back(std::move(client).value());
  }

  const std::size_t before = test::heap_in_use();
  std::vector<test::RawClient*> holding;
  int closed = 0;
  for (auto& client : clients) {
    ASSERT_TRUE(client.send(first));
    auto frame = client.read_frame();
    ASSERT_TRUE(frame) << frame.error();
    if (frame->opcode == 10) {
      holding.push_back(&client);
    } else {
      ASSERT_EQ(frame->opcode, 8u);
      EXPECT_EQ(frame->payload.substr(0, 2), "\x03\xf1");  // 1009
      ++closed;
    }
  }
  const std::size_t held = test::heap_in_use() - before;
  EXPECT_LE(held, kBudget + kMiB) << held << " bytes while " << holding.size() << " held on";
  EXPECT_LE(holding.size() * kMiB, kBudget);
  EXPECT_GE(holding.size(), 4u) << "a budget of 8 MiB holds four messages of 1 MiB";
  EXPECT_EQ(closed, kClients - static_cast<int>(holding.size()));

  for (auto* client : holding) {
    ASSERT_TRUE(client->send(last));
    auto frame = client->read_frame();
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(frame->opcode, 1u);
    EXPECT_EQ(frame->payload.size(), kMiB + 1);
    EXPECT_EQ(frame->payload.back(), 'b');
  }
  clients.clear();

  // Nothing of the budget stays taken: a message that needs most of it goes through (while its
  // buffer grows, the old block and the new one both count).
  auto client = test::WsClient::connect(port);
  ASSERT_TRUE(client) << client.error();
  const std::string large(3 * kMiB, 'c');
  auto echoed = client->request(large);
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_TRUE(*echoed == large);
}

}  // namespace
}  // namespace ostrel::ws

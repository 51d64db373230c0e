// How much memory answering a large request takes, counted by replacing the global allocation
// functions of this test program: the working memory stays within a small multiple of the
// request's text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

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

}  // namespace
}  // namespace ostrel::ws

#include "ws/worker_pool.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace ostrel::ws {
namespace {

using namespace std::chrono_literals;

// A task that sits in a handler until released; released however the test ends, or the pool
// could not stop.
class HeldHandler {
 public:
  explicit HeldHandler(boost::asio::io_context& io) {
    auto entered = std::make_shared<std::promise<void>>();
    auto in = entered->get_future();
    boost::asio::post(io, [entered, released = released_] {
      const WorkerPool::HandlerScope busy;
      entered->set_value();
      released.wait();
    });
    in.wait();
  }
  ~HeldHandler() { release(); }
  HeldHandler(const HeldHandler&) = delete;
  HeldHandler& operator=(const HeldHandler&) = delete;

  void release() {
    if (!std::exchange(done_, true)) release_.set_value();
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  bool done_ = false;
};

std::future<void> ran(boost::asio::io_context& io) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  boost::asio::post(io, [done] { done->set_value(); });
  return future;
}

TEST(WorkerPool, PlacesConnectionsOnTheLeastLoadedWorker) {
  WorkerPool pool(2);
  auto a = pool.place_connection();
  boost::asio::io_context* other = nullptr;
  {
    auto b = pool.place_connection();
    other = &b.io();
    EXPECT_NE(&a.io(), other);
    auto c = pool.place_connection();
    auto d = pool.place_connection();
    EXPECT_NE(&c.io(), &d.io());
  }
  // Ended connections no longer count.
  EXPECT_EQ(&pool.place_connection().io(), other);
}

TEST(WorkerPool, WorkBesideALongHandlerStillRuns) {
  // Three workers: room for two long handlers and more work beside them.
  WorkerPool pool(3);
  auto place = pool.place_connection();
  HeldHandler first(place.io());
  auto next = ran(place.io());
  EXPECT_EQ(next.wait_for(30s), std::future_status::ready);
  // Also beside a second long handler on the same worker.
  HeldHandler second(place.io());
  auto after = ran(place.io());
  EXPECT_EQ(after.wait_for(30s), std::future_status::ready);
}

TEST(WorkerPool, NoMoreHandlersAtOnceThanWorkers) {
  WorkerPool pool(2);
  auto a = pool.place_connection();
  auto b = pool.place_connection();
  HeldHandler on_a(a.io());
  HeldHandler on_b(b.io());
  // On a loaded machine a helper may be lent to a's worker before b's handler starts; it must
  // leave at its next look (every few milliseconds) instead of running more.
  std::this_thread::sleep_for(50ms);
  auto waiting = ran(a.io());
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  on_b.release();
  EXPECT_EQ(waiting.wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace ostrel::ws

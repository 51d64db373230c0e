#include "ws/worker_pool.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <list>
#include <utility>

namespace ostrel::ws {

namespace {

using Clock = std::chrono::steady_clock;

// How often the watchdog looks while handlers are being called, how long every thread of a
// worker must have been inside handlers before it gets a helper, and how many quiet looks
// send the watchdog to sleep until the next handler call.
constexpr auto kTick = std::chrono::milliseconds(2);
constexpr std::int64_t kStallNs = 5'000'000;
constexpr int kQuietTicks = 50;

std::int64_t now_ns() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
  return std::max<std::int64_t>(1, ns.count());
}

}  // namespace

// One thread running a worker's context: its owner, or a helper lent while the owner is busy.
struct WorkerPool::Runner {
  Runner(WorkerPool& pool, Worker& worker) : pool(pool), worker(worker) {}

  WorkerPool& pool;
  Worker& worker;
  // Start of the handler the thread is in (steady clock, ns), or 0. Written by the thread only.
  alignas(64) std::atomic<std::int64_t> busy_since{0};
  std::atomic<std::uint64_t> handlers{0};
  // Watchdog and helper bookkeeping, under the pool's mutex.
  std::uint64_t handlers_looked_at = 0;
  bool done = false;
  std::thread thread;
};

struct WorkerPool::Worker {
  // Declared before the context: tasks dropped with the context still release their lease.
  std::atomic<unsigned> connections{0};
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
      boost::asio::make_work_guard(io);
  // Makes the context set up its I/O reactor (which takes file handles) now rather than at its
  // first connection, when the process may have run out of handles.
  boost::asio::steady_timer reactor_now{io};
  // The owner first, then lent helpers. The list's shape is guarded by the pool's mutex.
  std::list<Runner> runners;
};

thread_local WorkerPool::Runner* WorkerPool::current_ = nullptr;

WorkerPool::WorkerPool(unsigned workers) {
  try {
    for (unsigned i = 0; i < std::max(1u, workers); ++i) {
      auto& worker = *workers_.emplace_back(std::make_unique<Worker>());
      std::lock_guard lock(mutex_);
      auto& owner = worker.runners.emplace_back(*this, worker);
      owner.thread = std::thread([&owner] {
        current_ = &owner;
        owner.worker.io.run();
      });
    }
    watchdog_ = std::thread([this] { watch(); });
  } catch (...) {
    stop();
    throw;
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  watchdog_cv_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
  for (auto& worker : workers_) {
    worker->work.reset();
    worker->io.stop();
  }
  // Only the watchdog adds runners, and it has ended.
  for (auto& worker : workers_) {
    for (auto& runner : worker->runners) {
      if (runner.thread.joinable()) runner.thread.join();
    }
  }
}

WorkerPool::Lease::Lease(Worker& worker) : worker_(&worker) {
  worker.connections.fetch_add(1, std::memory_order_relaxed);
}

WorkerPool::Lease::~Lease() {
  if (worker_) worker_->connections.fetch_sub(1, std::memory_order_relaxed);
}

boost::asio::io_context& WorkerPool::Lease::io() const { return worker_->io; }

WorkerPool::Lease WorkerPool::place_connection() {
  const auto n = static_cast<unsigned>(workers_.size());
  const unsigned start = next_.fetch_add(1, std::memory_order_relaxed) % n;
  Worker* best = nullptr;
  unsigned fewest = 0;
  for (unsigned k = 0; k < n; ++k) {
    Worker& worker = *workers_[(start + k) % n];
    const unsigned count = worker.connections.load(std::memory_order_relaxed);
    if (!best || count < fewest) {
      best = &worker;
      fewest = count;
    }
  }
  return Lease(*best);
}

WorkerPool::HandlerScope::HandlerScope() {
  Runner* self = current_;
  if (!self) return;
  self->handlers.store(self->handlers.load(std::memory_order_relaxed) + 1,
                       std::memory_order_relaxed);
  // Paired with the watchdog's going to sleep: either it sees this handler or we see it asleep.
  self->busy_since.store(now_ns(), std::memory_order_seq_cst);
  if (self->pool.watchdog_asleep_.load(std::memory_order_seq_cst)) self->pool.wake_watchdog();
}

WorkerPool::HandlerScope::~HandlerScope() {
  if (Runner* self = current_) self->busy_since.store(0, std::memory_order_release);
}

void WorkerPool::wake_watchdog() {
  {
    std::lock_guard lock(mutex_);
    watchdog_asleep_.store(false, std::memory_order_seq_cst);
  }
  watchdog_cv_.notify_one();
}

void WorkerPool::watch() {
  std::unique_lock lock(mutex_);
  int quiet = 0;
  while (!stopping_) {
    quiet = check_workers(lock) ? 0 : quiet + 1;
    if (quiet < kQuietTicks) {
      watchdog_cv_.wait_for(lock, kTick);
      continue;
    }
    // No handler for a while: sleep until the next one starts instead of ticking.
    watchdog_asleep_.store(true, std::memory_order_seq_cst);
    if (!check_workers(lock)) {
      watchdog_cv_.wait(
          lock, [this] { return stopping_ || !watchdog_asleep_.load(std::memory_order_seq_cst); });
    }
    watchdog_asleep_.store(false, std::memory_order_seq_cst);
    quiet = 0;
  }
}

// Lends helpers to stalled workers; true when any handler ran since the last look.
bool WorkerPool::check_workers(std::unique_lock<std::mutex>&) {
  const std::int64_t now = now_ns();
  bool active = false;
  std::size_t busy = 0;
  std::vector<Worker*> stalled;
  for (auto& worker : workers_) {
    bool all_stuck = true;
    for (auto it = worker->runners.begin(); it != worker->runners.end();) {
      if (it->done) {
        it->thread.join();
        it = worker->runners.erase(it);
        continue;
      }
      const std::uint64_t seen = it->handlers.load(std::memory_order_relaxed);
      const std::int64_t since = it->busy_since.load(std::memory_order_seq_cst);
      if (seen != it->handlers_looked_at || since != 0) active = true;
      it->handlers_looked_at = seen;
      if (since != 0) ++busy;
      if (since == 0 || now - since < kStallNs) all_stuck = false;
      ++it;
    }
    if (all_stuck) stalled.push_back(worker.get());
  }
  // As many threads as workers may be inside handlers; beyond that, connections wait.
  for (Worker* worker : stalled) {
    if (busy >= workers_.size()) break;
    lend_helper(*worker);
    ++busy;
  }
  return active;
}

void WorkerPool::lend_helper(Worker& worker) {
  auto& helper = worker.runners.emplace_back(*this, worker);
  try {
    helper.thread = std::thread([this, &worker, &helper] { help(worker, helper); });
  } catch (...) {
    // No thread to lend now; the next look tries again.
    worker.runners.pop_back();
  }
}

// Runs the worker's context until another of its threads is out of its handler, or until as many
// other threads as there are workers are inside handlers (it may have been lent before they were).
void WorkerPool::help(Worker& worker, Runner& self) {
  current_ = &self;
  while (true) {
    worker.io.run_one_for(kTick);
    std::lock_guard lock(mutex_);
    const auto in_handler = [&self](const Runner& r) {
      return &r != &self && !r.done && r.busy_since.load(std::memory_order_acquire) != 0;
    };
    std::size_t busy = 0;
    for (const auto& each : workers_) {
      busy += static_cast<std::size_t>(
          std::count_if(each->runners.begin(), each->runners.end(), in_handler));
    }
    const bool relieved =
        stopping_ || worker.io.stopped() || busy >= workers_.size() ||
        std::any_of(worker.runners.begin(), worker.runners.end(),
                    [&](const Runner& r) { return &r != &self && !r.done && !in_handler(r); });
    if (relieved) {
      self.done = true;
      return;
    }
  }
}

}  // namespace ostrel::ws

#pragma once
// The service's workers: one thread per processor the process may use, each running an I/O
// context of its own, so that a connection's reads, handler calls and writes stay on one thread
// instead of being handed between threads for every message.
//
// A handler may run for long (copying files) and would then hold up the other connections of
// its worker. A watchdog notices a worker whose every thread has been inside a handler for a
// while and lends it a helper thread until one of them is back. No helper is lent while as many
// threads as there are workers are inside handlers: then connections wait for a free thread.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel::ws {

class WorkerPool {
  struct Worker;

 public:
  // Starts `workers` threads (at least one); throws std::system_error when a thread cannot start.
  explicit WorkerPool(unsigned workers);
  // Stops every context and joins every thread; pending tasks are dropped with their contexts.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // A connection's place: the context of the worker that had the fewest connections. The
  // worker counts the connection for as long as the lease lives.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : worker_(std::exchange(other.worker_, nullptr)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    boost::asio::io_context& io() const;

   private:
    friend class WorkerPool;
    explicit Lease(Worker& worker);
    Worker* worker_;
  };
  Lease place_connection();

  // Marks the calling worker thread as inside a handler for the scope's life. Does nothing on
  // a thread that is not one of the pool's.
  class HandlerScope {
   public:
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
  };

 private:
  struct Runner;

  void watch();
  bool check_workers(std::unique_lock<std::mutex>& lock);
  void lend_helper(Worker& worker);
  void help(Worker& worker, Runner& self);
  void wake_watchdog();
  void stop();

  // The record of the pool thread this is, if any.
  static thread_local Runner* current_;

  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<unsigned> next_{0};

  std::mutex mutex_;
  std::condition_variable watchdog_cv_;
  std::atomic<bool> watchdog_asleep_{false};
  bool stopping_ = false;
  std::thread watchdog_;
};

}  // namespace ostrel::ws

#pragma once
// The shared asynchronous runtime for asynchronous commands and the shell's facilities. A task
// starts at once on a worker: when every worker is busy, another thread is started, so bodies
// that block (a server that never answers, an elevation prompt, an installation waiting for
// another) never hold up later ones. Threads beyond the kept number end after a while idle.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel::app {

class Runtime {
 public:
  // How many idle threads are kept waiting for work.
  static std::size_t default_threads();

  explicit Runtime(std::size_t kept = default_threads(),
                   std::chrono::milliseconds idle_end = std::chrono::seconds(30));
  // Waits for the tasks that are running and drops those not yet started.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker; nothing keeps its handle. Move-only tasks are fine.
  template <class F>
  void spawn(F&& task) {
    post(std::make_unique<Held<std::decay_t<F>>>(std::forward<F>(task)));
  }

  // Threads alive right now, busy or idle.
  std::size_t threads() const;

 private:
  struct Task {
    virtual ~Task() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Held final : Task {
    explicit Held(F&& f) : f(std::move(f)) {}
    explicit Held(const F& f) : f(f) {}
    void run() override { f(); }
    F f;
  };

  void post(std::unique_ptr<Task> task);
  void work();
  void start_worker();
  void join_ended();

  const std::size_t kept_;
  const std::chrono::milliseconds idle_end_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Task>> queue_;
  // Every queued task has a waiting or starting worker to take it: queue_.size() <= idle_ +
  // starting_ after each post.
  std::size_t idle_ = 0;
  std::size_t starting_ = 0;
  bool stopping_ = false;
  std::map<std::thread::id, std::thread> workers_;
  std::vector<std::thread::id> ended_;
};

}  // namespace ostrel::app

#pragma once
// The shared asynchronous runtime: a pool of worker threads for asynchronous commands and the
// shell's facilities. Bodies may block (network, elevation), so the pool is sized generously.

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <utility>

namespace ostrel::app {

class Runtime {
 public:
  static std::size_t default_threads();

  explicit Runtime(std::size_t threads = default_threads()) : pool_(threads) {}
  // Waits for the tasks that are running and drops those not yet started.
  ~Runtime() {
    pool_.stop();
    pool_.join();
  }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker; nothing keeps its handle. Move-only tasks are fine.
  template <class F>
  void spawn(F&& task) {
    boost::asio::post(pool_, std::forward<F>(task));
  }

  boost::asio::thread_pool::executor_type executor() { return pool_.get_executor(); }

 private:
  boost::asio::thread_pool pool_;
};

}  // namespace ostrel::app

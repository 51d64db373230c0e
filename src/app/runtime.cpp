#include "app/runtime.h"

#include <algorithm>
#include <system_error>

namespace ostrel::app {

std::size_t Runtime::default_threads() {
  return std::max<std::size_t>(8, 2 * std::thread::hardware_concurrency());
}

Runtime::Runtime(std::size_t kept, std::chrono::milliseconds idle_end)
    : kept_(kept), idle_end_(idle_end) {}

Runtime::~Runtime() {
  std::deque<std::unique_ptr<Task>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  dropped.clear();
  // Nothing adds workers once stopping: post() turns tasks away.
  for (auto& [id, thread] : workers_) thread.join();
}

std::size_t Runtime::threads() const {
  std::lock_guard lock(mutex_);
  return workers_.size() - ended_.size();
}

void Runtime::post(std::unique_ptr<Task> task) {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
    if (queue_.size() <= idle_ + starting_) {
      wake_.notify_one();
    } else {
      start_worker();
    }
    for (const auto id : ended_) {
      const auto it = workers_.find(id);
      ended.push_back(std::move(it->second));
      workers_.erase(it);
    }
    ended_.clear();
  }
  // They have left their loop; joining only collects them.
  for (auto& thread : ended) thread.join();
}

void Runtime::start_worker() {
  try {
    std::thread thread([this] { work(); });
    ++starting_;
    workers_.emplace(thread.get_id(), std::move(thread));
  } catch (const std::system_error&) {
    // No thread to be had now: the task waits for the next worker that comes free, and the next
    // post tries again.
  }
}

void Runtime::work() {
  std::unique_lock lock(mutex_);
  --starting_;
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task->run();
      task.reset();
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    const bool woken =
        wake_.wait_for(lock, idle_end_, [this] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woken && workers_.size() - ended_.size() > kept_) break;
  }
  ended_.push_back(std::this_thread::get_id());
}

}  // namespace ostrel::app

#pragma once
// The memory that all connections of the service may hold for the messages they are reading or
// answering. A connection takes its share before its buffer grows and gives it back once the
// buffer is freed.

#include <atomic>
#include <cstddef>

namespace ostrel::ws {

class MessageBudget {
 public:
  explicit MessageBudget(std::size_t limit) : limit_(limit) {}
  MessageBudget(const MessageBudget&) = delete;
  MessageBudget& operator=(const MessageBudget&) = delete;

  // Takes `bytes`, or nothing and false when that would go over the limit.
  bool take(std::size_t bytes);
  void give_back(std::size_t bytes);
  std::size_t in_use() const { return used_.load(std::memory_order_relaxed); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

}  // namespace ostrel::ws

/*
 * Counts bytes against a fixed limit shared by several threads, without a lock.
 */
#include "ws/message_budget.h"

namespace ostrel::ws {

bool MessageBudget::take(std::size_t bytes) {
  std::size_t used = used_.load(std::memory_order_relaxed);
  do {
    // Subtracting avoids the overflow that used + bytes could have; a failed exchange reloads
    // `used` for the next round.
    if (bytes > limit_ - used) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void MessageBudget::give_back(std::size_t bytes) {
  used_.fetch_sub(bytes, std::memory_order_relaxed);
}

}  // namespace ostrel::ws

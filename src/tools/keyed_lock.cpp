/*
 * Tests and inserts a whole request against one set of held names in a single critical section,
 * then returns a Held whose destructor erases them; it points back to the lock, which must outlive
 * it.
 */
#include "tools/keyed_lock.h"

#include <algorithm>

namespace ostrel::tools {

KeyedLock::Held::~Held() {
  // Null after a move, so a set of keys is released once, by its last holder.
  if (lock_) lock_->release(keys_);
}

KeyedLock::Held KeyedLock::acquire(const std::vector<std::string>& keys) {
  std::set<std::string> wanted(keys.begin(), keys.end());
  std::unique_lock guard(mutex_);
  const auto free = [&] {
    return std::none_of(wanted.begin(), wanted.end(),
                        [&](const std::string& k) { return held_.contains(k); });
  };
  if (!free()) {
    ++waiting_;
    released_.wait(guard, free);
    --waiting_;
  }
  held_.insert(wanted.begin(), wanted.end());
  return Held(this, std::move(wanted));
}

std::optional<KeyedLock::Held> KeyedLock::try_acquire(const std::vector<std::string>& keys) {
  std::set<std::string> wanted(keys.begin(), keys.end());
  std::lock_guard guard(mutex_);
  if (std::any_of(wanted.begin(), wanted.end(),
                  [&](const std::string& k) { return held_.contains(k); })) {
    return std::nullopt;
  }
  held_.insert(wanted.begin(), wanted.end());
  return Held(this, std::move(wanted));
}

std::size_t KeyedLock::waiting() const {
  std::lock_guard guard(mutex_);
  return waiting_;
}

void KeyedLock::release(const std::set<std::string>& keys) {
  {
    std::lock_guard guard(mutex_);
    for (const auto& k : keys) held_.erase(k);
  }
  // Waiters may want different keys: waking just one could pick one that is still blocked.
  released_.notify_all();
}

}  // namespace ostrel::tools

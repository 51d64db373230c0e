#pragma once
// Mutual exclusion by name. An owner holds a set of keys at once; a second owner that asks for any
// of them waits until the first has let go of all of its keys. Taking the whole set in one step
// means two owners can never each hold a key the other waits for.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel::tools {

class KeyedLock {
 public:
  // Holds its keys until destroyed.
  class Held {
   public:
    Held(Held&& other) noexcept : lock_(other.lock_), keys_(std::move(other.keys_)) {
      other.lock_ = nullptr;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held();

   private:
    friend class KeyedLock;
    Held(KeyedLock* lock, std::set<std::string> keys) : lock_(lock), keys_(std::move(keys)) {}
    KeyedLock* lock_;
    std::set<std::string> keys_;
  };

  // Waits until none of `keys` is held by another owner, then holds them all.
  Held acquire(const std::vector<std::string>& keys);
  // Holds them all when none is held by another owner; none without waiting otherwise.
  std::optional<Held> try_acquire(const std::vector<std::string>& keys);

  // How many owners are waiting right now.
  std::size_t waiting() const;

 private:
  void release(const std::set<std::string>& keys);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> held_;
  std::size_t waiting_ = 0;
};

}  // namespace ostrel::tools

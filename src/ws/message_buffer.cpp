/*
 * Holds a message in one growing block whose capacity is charged to a shared budget. make_room
 * grows the block, prepare hands out space behind the held bytes, commit counts what was written
 * there, consume drops bytes from the front, and clear empties the buffer and frees a block larger
 * than own_.
 */
#include "ws/message_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "ws/memory_release.h"

namespace ostrel::ws {

namespace {
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
}  // namespace

MessageBuffer::MessageBuffer(MessageBudget& budget, std::size_t own, std::size_t largest)
    : budget_(budget), own_(own), largest_(largest) {}

MessageBuffer::~MessageBuffer() {
  std::free(bytes_);
  budget_.give_back(charge_for(capacity_));
}

bool MessageBuffer::make_room() {
  if (room() >= own_) return true;
  // Grows by half the held size, but at least by own_: with own_ 4096 and 100000 bytes held, it
  // asks for 150000, if largest_ allows.
  const std::size_t capacity = std::min(largest_, size_ + std::max(own_, size_ / 2));
  if (capacity <= capacity_) return room() > 0;
  // Where the allocator copies, the old block and the new one both exist for a moment.
  const std::size_t charge = charge_for(capacity);
  if (!budget_.take(charge)) return false;
  void* grown = std::realloc(bytes_, capacity);
  if (grown == nullptr) {
    budget_.give_back(charge);
    return false;
  }
  // The old charge goes back only now: had realloc failed, the old block would still be there and
  // still be charged.
  budget_.give_back(charge_for(capacity_));
  bytes_ = static_cast<char*>(grown);
  capacity_ = capacity;
  return true;
}

void MessageBuffer::clear() {
  size_ = 0;
  prepared_ = 0;
  if (capacity_ <= own_) return;
  const bool large = capacity_ > kLargeBlock;
  std::free(bytes_);
  bytes_ = nullptr;
  budget_.give_back(charge_for(std::exchange(capacity_, 0)));
  // Nor should a large block stay with the allocator.
  if (large) release_free_memory();
}

MessageBuffer::mutable_buffers_type MessageBuffer::prepare(std::size_t n) {
  if (n > room()) throw std::length_error("message buffer full");
  prepared_ = n;
  return {bytes_ + size_, n};
}

void MessageBuffer::commit(std::size_t n) {
  size_ += std::min(n, prepared_);
  prepared_ = 0;
}

void MessageBuffer::consume(std::size_t n) {
  n = std::min(n, size_);
  // Source and target may overlap, which memcpy does not allow.
  std::memmove(bytes_, bytes_ + n, size_ - n);
  size_ -= n;
}

}  // namespace ostrel::ws

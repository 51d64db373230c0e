#pragma once
// A connection's buffer for the message it is reading: one block, grown by the allocator's
// realloc (which moves a large block by remapping its pages rather than copying them), and paid
// for from the service's budget before it grows. Serves as the WebSocket layer's dynamic buffer.

#include <boost/asio/buffer.hpp>
#include <cstddef>
#include <string_view>

#include "ws/message_budget.h"

namespace ostrel::ws {

class MessageBuffer {
 public:
  using const_buffers_type = boost::asio::const_buffer;
  using mutable_buffers_type = boost::asio::mutable_buffer;

  // A block of up to `own` bytes is the connection's own; a larger one is drawn whole from
  // `budget`. The block never grows past `largest` bytes.
  MessageBuffer(MessageBudget& budget, std::size_t own, std::size_t largest);
  ~MessageBuffer();
  MessageBuffer(const MessageBuffer&) = delete;
  MessageBuffer& operator=(const MessageBuffer&) = delete;

  // Makes room for more bytes, in steps of half what the buffer holds (at least `own`); false,
  // changing nothing, when the budget or the allocator cannot give it.
  bool make_room();
  std::size_t room() const { return capacity_ - size_; }
  std::string_view text() const { return {bytes_, size_}; }
  // Empties the buffer; a block larger than the connection's own goes back.
  void clear();

  // The dynamic buffer: it grows only through make_room, so its largest size is its capacity.
  std::size_t size() const { return size_; }
  std::size_t max_size() const { return capacity_; }
  std::size_t capacity() const { return capacity_; }
  const_buffers_type data() const { return {bytes_, size_}; }
  // Throws std::length_error for more than the room.
  mutable_buffers_type prepare(std::size_t n);
  void commit(std::size_t n);
  void consume(std::size_t n);

 private:
  std::size_t charge_for(std::size_t capacity) const { return capacity > own_ ? capacity : 0; }

  MessageBudget& budget_;
  const std::size_t own_;
  const std::size_t largest_;
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t prepared_ = 0;
};

}  // namespace ostrel::ws

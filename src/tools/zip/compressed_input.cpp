/*
 * Serves a stored range as successive views of one buffer: fill() reloads only when consume() has
 * used up the last view, otherwise it returns the same unread bytes again.
 */
#include "tools/zip/compressed_input.h"

#include <algorithm>
#include <string>

#include "tools/zip/archive.h"

namespace ostrel::zip {

CompressedInput::CompressedInput(Source& source, std::uint64_t offset, std::uint64_t length,
                                 std::span<std::uint8_t> buffer)
    : source_(source), next_(offset), remaining_(length), buffer_(buffer) {}

// buffer_ points into own_buffer_, so own_buffer_ must stay declared before it: members initialise
// in declaration order.
CompressedInput::CompressedInput(Source& source, std::uint64_t offset, std::uint64_t length)
    : source_(source),
      next_(offset),
      remaining_(length),
      own_buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)),
      buffer_(own_buffer_.get(), kBufferSize) {}

Result<std::span<const std::uint8_t>> CompressedInput::fill() {
  if (pos_ == len_ && remaining_ > 0) {
    // With the 262144-byte buffer, 300000 stored bytes load as 262144, then 37856.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
    auto n = source_.read_at(next_, buffer_.first(want));
    // A short read also fails, before any position moves, so another call would retry the same
    // range.
    if (!n || *n != want) return Err(std::string(kIoError));
    next_ += want;
    remaining_ -= want;
    pos_ = 0;
    len_ = want;
  }
  return std::span<const std::uint8_t>(buffer_.subspan(pos_, len_ - pos_));
}

}  // namespace ostrel::zip

#pragma once
// What the decoders written here share: their view of an entry's stored bytes, and how a fault
// in the stream ends a decoding step.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "tools/zip/compressed_input.h"

namespace ostrel::zip {

// Thrown inside a decoder for a fault in the stream; the message is the error text.
struct StreamFault {
  const char* message;
};

// The span of stored bytes at hand and how far the decoder has read into it.
class StreamInput {
 public:
  void attach(CompressedInput& in) { in_ = &in; }
  // Moves on to the next span; false once the stored data is used up. An input error is thrown
  // as its text.
  bool next_span();
  // Hands what was read back to the input.
  void release();

  std::span<const std::uint8_t> span;
  std::size_t pos = 0;

 private:
  CompressedInput* in_ = nullptr;
};

// Runs one decoding step on `in`: the bytes produced, or the text of a fault or input error
// thrown inside. What the step read is handed back either way.
template <class F>
Result<std::size_t> decode_step(StreamInput& input, CompressedInput& in, F&& step) {
  input.attach(in);
  Result<std::size_t> result = Err(std::string());
  try {
    result = step();
  } catch (const StreamFault& f) {
    result = Err(std::string(f.message));
  } catch (const std::string& io) {
    result = Err(io);
  }
  input.release();
  return result;
}

}  // namespace ostrel::zip

/*
 * Reports exactly the `pos` bytes read to the input before fetching another span or letting go.
 */
#include "tools/zip/stream_input.h"

namespace ostrel::zip {

bool StreamInput::next_span() {
  in_->consume(pos);
  pos = 0;
  auto avail = in_->fill();
  if (!avail) throw std::move(avail).error();
  span = *avail;
  return !span.empty();
}

void StreamInput::release() {
  in_->consume(pos);
  pos = 0;
  span = {};
}

}  // namespace ostrel::zip

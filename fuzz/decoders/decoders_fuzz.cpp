// Streams straight into the decoders written here, without a ZIP around them. The first byte
// picks Deflate64, bzip2 or PPMd, the second the size of each read; bzip2 must agree with the
// reference library byte for byte and on whether the stream is whole and sound, and a decoder
// that can start over must decode the stream again as it did the first time.
#include <bzlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "tools/zip/compressed_input.h"
#include "tools/zip/decoder.h"
#include "tools/zip/source.h"

namespace {

constexpr std::size_t kLimit = 1 << 20;      // output beyond this is not followed
constexpr std::size_t kEntrySize = 1 << 16;  // where PPMd, which has no end of its own, stops
constexpr std::uint16_t kMethods[] = {9, 12, 98};

// Our output, and whether the stream ended without an error within the limit.
struct Decoded {
  std::vector<std::uint8_t> bytes;
  bool ok = false;
  bool over_limit = false;
};

Decoded run_ours(ostrel::zip::Decoder& decoder, std::size_t chunk,
                 std::span<const std::uint8_t> stream) {
  ostrel::zip::MemorySource source(stream);
  ostrel::zip::CompressedInput input(source, 0, stream.size());
  Decoded d;
  std::vector<std::uint8_t> buffer(chunk);
  for (;;) {
    auto n = decoder.decode(input, buffer);
    if (!n) return d;
    if (*n == 0) break;
    d.bytes.insert(d.bytes.end(), buffer.begin(), buffer.begin() + *n);
    if (d.bytes.size() > kLimit) {
      d.over_limit = true;
      return d;
    }
  }
  d.ok = true;
  return d;
}

void compare_with_reference(const Decoded& ours, std::span<const std::uint8_t> stream) {
  if (ours.over_limit) return;
  std::vector<char> out(kLimit + 1);
  auto size = static_cast<unsigned>(out.size());
  const int r = BZ2_bzBuffToBuffDecompress(
      out.data(), &size, reinterpret_cast<char*>(const_cast<std::uint8_t*>(stream.data())),
      static_cast<unsigned>(stream.size()), 0, 0);
  if (r == BZ_OUTBUFF_FULL) return;
  const bool ok = r == BZ_OK;
  if (ok != ours.ok) std::abort();
  if (ok &&
      (size != ours.bytes.size() || !std::equal(ours.bytes.begin(), ours.bytes.end(),
                                                reinterpret_cast<const std::uint8_t*>(out.data()))))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint16_t method = kMethods[data[0] % 3];
  const std::size_t chunk = 1 + (data[1] * 97) % 70'000;
  const std::span<const std::uint8_t> stream(data + 2, size - 2);
  auto decoder = ostrel::zip::make_decoder(method, kEntrySize);
  const Decoded ours = run_ours(*decoder, chunk, stream);
  if (method == 12) compare_with_reference(ours, stream);
  // A decoder that starts over, as it does for the next entry of an archive, keeps nothing of
  // the stream before.
  if (decoder->restart(kEntrySize)) {
    const Decoded again = run_ours(*decoder, chunk, stream);
    if (again.ok != ours.ok || again.over_limit != ours.over_limit || again.bytes != ours.bytes)
      std::abort();
  }
  return 0;
}

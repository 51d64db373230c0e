#include "tools/zip/ppmd.h"

#include <string>

namespace ostrel::zip {

namespace {
class PpmdDecoder final : public Decoder {
 public:
  Result<std::size_t> decode(CompressedInput&, std::span<std::uint8_t>) override {
    return Err(std::string("PPMd decoding is not available"));
  }
};
}  // namespace

std::unique_ptr<Decoder> make_ppmd_decoder(std::uint64_t) {
  return std::make_unique<PpmdDecoder>();
}

}  // namespace ostrel::zip

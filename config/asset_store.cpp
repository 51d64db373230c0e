/*
 * Finds embedded files by request path and decompresses them: a hashed lookup yields one candidate
 * record, and its brotli stream is unpacked into a fresh buffer that the caller owns. Policy
 * hashes are gathered separately, as entries whose text still points into the tables. Nothing here
 * changes the store, so no call has to come before another.
 */
#include "config/asset_store.h"

#include <brotli/decode.h>

#include <memory>

namespace ostrel::config {

std::optional<std::vector<std::uint8_t>> decompress_stream(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) {
    return std::nullopt;
  }
  // Start at the stored length and grow; a stream may be longer than its file.
  std::vector<std::uint8_t> out(stream.size() < 64 ? 64 : stream.size());
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  std::size_t produced = 0;
  for (;;) {
    // Taken afresh on every pass, since the resize below may move the buffer. A 1000-byte stream
    // starts with 1000 bytes of room, then gets 2000, then 4000.
    std::uint8_t* next_out = out.data() + produced;
    std::size_t avail_out = out.size() - produced;
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                          &avail_out, &next_out, nullptr);
    produced = out.size() - avail_out;
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) {
          return std::nullopt;  // bytes after the end of the stream
        }
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      // The whole stream was handed over at once, so a demand for more input means it is cut
      // short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetStore::read_asset(std::string_view path) const {
  const AssetRecord* record = table_.find(path);
  if (record == nullptr) {
    return std::nullopt;
  }
  return decompress_stream(record->data);
}

std::vector<PolicyHash> AssetStore::page_policy_hashes(std::string_view page) const {
  std::vector<PolicyHash> out(scripts_.begin(), scripts_.end());
  if (const PageHashes* own = pages_.find(page)) {
    out.insert(out.end(), own->hashes.begin(), own->hashes.end());
  }
  return out;
}

}  // namespace ostrel::config

#include "tools/zip/decoder.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "tools/zip/bzip2.h"
#include "tools/zip/deflate64.h"
#include "tools/zip/ppmd.h"

namespace ostrel::zip {

namespace {

constexpr const char* kTruncated = "unexpected end of compressed data";

// Drives one library step function until out is full or the stream ends.
// step(in, out) returns: consumed, produced, ended, or an error.
struct Step {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool ended = false;
};

template <class F>
Result<std::size_t> pump(CompressedInput& in, std::span<std::uint8_t> out, bool& ended, F&& step) {
  std::size_t total = 0;
  while (total < out.size() && !ended) {
    auto avail = in.fill();
    if (!avail) return Err(std::move(avail).error());
    auto s = step(*avail, out.subspan(total));
    if (!s) return Err(std::move(s).error());
    in.consume(s->consumed);
    total += s->produced;
    ended = s->ended;
    if (!ended && s->consumed == 0 && s->produced == 0) {
      if (avail->empty()) return Err(std::string(kTruncated));
      // No progress with input at hand: the library needs more output room than is left.
      if (total > 0) break;
      return Err(std::string("decompressor made no progress"));
    }
  }
  return total;
}

class InflateDecoder final : public Decoder {
 public:
  InflateDecoder() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~InflateDecoder() override { inflateEnd(&z_); }
  Result<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    if (!ok_) return Err(std::string("out of memory"));
    return pump(in, out, ended_, [this](auto src, auto dst) -> Result<Step> {
      z_.next_in = const_cast<Bytef*>(src.data());
      z_.avail_in = static_cast<uInt>(src.size());
      z_.next_out = dst.data();
      z_.avail_out = static_cast<uInt>(dst.size());
      const int r = inflate(&z_, Z_NO_FLUSH);
      Step s{src.size() - z_.avail_in, dst.size() - z_.avail_out, r == Z_STREAM_END};
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
        return Err(std::string(z_.msg ? z_.msg : "invalid deflate data"));
      return s;
    });
  }

 private:
  z_stream z_{};
  bool ok_ = false;
  bool ended_ = false;
};

const char* lzma_message(lzma_ret r) {
  switch (r) {
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
      return "LZMA memory limit reached";
    case LZMA_FORMAT_ERROR:
      return "not an XZ stream";
    case LZMA_OPTIONS_ERROR:
      return "unsupported LZMA options";
    case LZMA_DATA_ERROR:
      return "LZMA data is corrupt";
    case LZMA_BUF_ERROR:
      return kTruncated;
    default:
      return "LZMA decompression failed";
  }
}

// Method 14 carries a 4-byte version/size header and the 5 property bytes before the raw
// stream; method 95 is a complete XZ stream.
class LzmaDecoder final : public Decoder {
 public:
  LzmaDecoder(bool xz, std::uint64_t size) : xz_(xz), size_(size) {}
  ~LzmaDecoder() override {
    lzma_end(&s_);
    if (options_) free(options_);
  }
  // Setting the stream up again reuses what liblzma allocated for it, the dictionary included
  // when it has the same size.
  bool restart(std::uint64_t size) override {
    size_ = size;
    started_ = false;
    ended_ = false;
    if (options_) free(std::exchange(options_, nullptr));
    return true;
  }
  Result<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    if (!started_) {
      if (auto r = start(in); !r) return Err(r.error());
      started_ = true;
    }
    return pump(in, out, ended_, [this](auto src, auto dst) -> Result<Step> {
      s_.next_in = src.data();
      s_.avail_in = src.size();
      s_.next_out = dst.data();
      s_.avail_out = dst.size();
      const lzma_ret r = lzma_code(&s_, src.empty() ? LZMA_FINISH : LZMA_RUN);
      if (r != LZMA_OK && r != LZMA_STREAM_END) return Err(std::string(lzma_message(r)));
      return Step{src.size() - s_.avail_in, dst.size() - s_.avail_out, r == LZMA_STREAM_END};
    });
  }

 private:
  Result<void> start(CompressedInput& in) {
    if (xz_) {
      const lzma_ret r = lzma_stream_decoder(&s_, kXzMemoryLimit, 0);
      if (r != LZMA_OK) return Err(std::string(lzma_message(r)));
      return {};
    }
    std::uint8_t head[9];
    std::size_t have = 0;
    while (have < sizeof head) {
      auto avail = in.fill();
      if (!avail) return Err(std::move(avail).error());
      if (avail->empty()) return Err(std::string(kTruncated));
      const std::size_t n = std::min(avail->size(), sizeof head - have);
      std::copy_n(avail->data(), n, head + have);
      in.consume(n);
      have += n;
    }
    if ((head[2] | (head[3] << 8)) != 5) return Err(std::string("unsupported LZMA properties"));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret r = lzma_properties_decode(&filters[0], nullptr, head + 4, 5);
    if (r != LZMA_OK) return Err(std::string(lzma_message(r)));
    options_ = filters[0].options;
    // The decoder never looks back past what it has produced, so a dictionary larger than the
    // entry only costs memory that a hostile header could make huge.
    auto* lzma1 = static_cast<lzma_options_lzma*>(options_);
    const std::uint64_t needed = std::max<std::uint64_t>(size_, LZMA_DICT_SIZE_MIN);
    if (lzma1->dict_size > needed) lzma1->dict_size = static_cast<std::uint32_t>(needed);
    r = lzma_raw_decoder(&s_, filters);
    if (r != LZMA_OK) return Err(std::string(lzma_message(r)));
    return {};
  }

  static constexpr std::uint64_t kXzMemoryLimit = std::uint64_t{1} << 30;
  bool xz_;
  std::uint64_t size_;
  bool started_ = false;
  bool ended_ = false;
  lzma_stream s_ = LZMA_STREAM_INIT;
  void* options_ = nullptr;
};

class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : d_(ZSTD_createDStream()) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(d_); }
  // The context and its window buffers stay; only the frame being read is dropped, also one
  // that an error or a short entry left half-read.
  bool restart(std::uint64_t /*size*/) override {
    if (!d_ || ZSTD_isError(ZSTD_DCtx_reset(d_, ZSTD_reset_session_only))) return false;
    ended_ = false;
    return true;
  }
  Result<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    if (!d_) return Err(std::string("out of memory"));
    return pump(in, out, ended_, [this, &in](auto src, auto dst) -> Result<Step> {
      ZSTD_inBuffer ib{src.data(), src.size(), 0};
      ZSTD_outBuffer ob{dst.data(), dst.size(), 0};
      const std::size_t r = ZSTD_decompressStream(d_, &ob, &ib);
      if (ZSTD_isError(r)) return Err(std::string(ZSTD_getErrorName(r)));
      // A finished frame ends the stream once the stored data is used up; frames may follow.
      const bool ended = r == 0 && ib.pos == src.size() && in_is_last(in, ib.pos, src.size());
      return Step{ib.pos, ob.pos, ended};
    });
  }

 private:
  static bool in_is_last(CompressedInput& in, std::size_t pos, std::size_t len) {
    return pos == len && in.remaining_after_buffer() == 0;
  }
  ZSTD_DStream* d_;
  bool ended_ = false;
};

}  // namespace

bool method_supported(std::uint16_t method) {
  switch (method) {
    case 0:
    case 8:
    case 9:
    case 12:
    case 14:
    case 93:
    case 95:
    case 98:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<Decoder> make_decoder(std::uint16_t method, std::uint64_t size) {
  switch (method) {
    case 8:
      return std::make_unique<InflateDecoder>();
    case 9:
      return make_deflate64_decoder();
    case 12:
      return make_bzip2_decoder();
    case 14:
      return std::make_unique<LzmaDecoder>(false, size);
    case 93:
      return std::make_unique<ZstdDecoder>();
    case 95:
      return std::make_unique<LzmaDecoder>(true, size);
    case 98:
      return make_ppmd_decoder(size);
    default:
      return nullptr;
  }
}

}  // namespace ostrel::zip

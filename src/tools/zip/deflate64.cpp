#include "tools/zip/deflate64.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::zip {

namespace {

constexpr std::size_t kWindow = 1 << 16;
constexpr int kMaxBits = 15;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::array<std::uint32_t, 32> kDistBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistExtra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                     4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                     10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Failure {
  const char* message;
};

// A canonical Huffman code, decoded a bit at a time by length.
struct Huffman {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::vector<std::uint16_t> symbol;

  void build(const std::uint8_t* lengths, std::size_t n) {
    count.fill(0);
    for (std::size_t i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) throw Failure{"invalid Deflate64 Huffman code lengths"};
    }
    std::array<std::uint16_t, kMaxBits + 2> offset{};
    for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = offset[len] + count[len];
    symbol.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i)
      if (lengths[i] != 0) symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
  }
};

class Deflate64Decoder final : public Decoder {
 public:
  Deflate64Decoder() : window_(kWindow) {}

  Result<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    in_ = &in;
    std::size_t produced = 0;
    try {
      produced = run(out);
    } catch (const Failure& f) {
      release();
      return Err(std::string(f.message));
    } catch (const std::string& io) {
      release();
      return Err(io);
    }
    release();
    return produced;
  }

 private:
  enum class State { Header, Stored, Codes, Done };

  std::size_t run(std::span<std::uint8_t> out) {
    std::size_t produced = 0;
    while (produced < out.size()) {
      if (copy_len_ > 0) {
        while (copy_len_ > 0 && produced < out.size()) {
          const std::uint8_t b = window_[(wpos_ - copy_dist_) & (kWindow - 1)];
          put(b, out, produced);
          --copy_len_;
        }
        continue;
      }
      switch (state_) {
        case State::Done:
          return produced;
        case State::Header:
          if (last_) {
            state_ = State::Done;
            break;
          }
          begin_block();
          break;
        case State::Stored:
          if (stored_left_ == 0) {
            state_ = State::Header;
            break;
          }
          put(byte(), out, produced);
          --stored_left_;
          break;
        case State::Codes: {
          const int sym = decode_symbol(lit_);
          if (sym < 256) {
            put(static_cast<std::uint8_t>(sym), out, produced);
          } else if (sym == 256) {
            state_ = State::Header;
          } else {
            const int li = sym - 257;
            if (li >= static_cast<int>(kLengthBase.size()))
              throw Failure{"invalid Deflate64 length code"};
            copy_len_ = kLengthBase[li] + bits(kLengthExtra[li]);
            const int di = decode_symbol(dist_);
            if (di >= static_cast<int>(kDistBase.size()))
              throw Failure{"invalid Deflate64 distance code"};
            copy_dist_ = kDistBase[di] + bits(kDistExtra[di]);
            if (copy_dist_ > total_) throw Failure{"Deflate64 distance too far back"};
          }
          break;
        }
      }
    }
    return produced;
  }

  void put(std::uint8_t b, std::span<std::uint8_t> out, std::size_t& produced) {
    window_[wpos_ & (kWindow - 1)] = b;
    ++wpos_;
    if (total_ < kWindow) ++total_;
    out[produced++] = b;
  }

  void begin_block() {
    last_ = bits(1) != 0;
    const unsigned type = bits(2);
    if (type == 0) {
      bitbuf_ = 0;
      bitcount_ = 0;
      const unsigned len = bits(16);
      const unsigned nlen = bits(16);
      if (len != (~nlen & 0xFFFF)) throw Failure{"invalid Deflate64 stored block length"};
      stored_left_ = len;
      state_ = State::Stored;
    } else if (type == 1) {
      fixed_tables();
      state_ = State::Codes;
    } else if (type == 2) {
      dynamic_tables();
      state_ = State::Codes;
    } else {
      throw Failure{"invalid Deflate64 block type"};
    }
  }

  void fixed_tables() {
    std::uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    lit_.build(lengths, 288);
    for (int i = 0; i < 32; ++i) lengths[i] = 5;
    dist_.build(lengths, 32);
  }

  void dynamic_tables() {
    const unsigned nlen = bits(5) + 257;
    const unsigned ndist = bits(5) + 1;
    const unsigned ncode = bits(4) + 4;
    if (nlen > 286) throw Failure{"too many Deflate64 length codes"};
    std::uint8_t lengths[320] = {};
    for (unsigned i = 0; i < ncode; ++i)
      lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits(3));
    Huffman lencode;
    lencode.build(lengths, 19);
    unsigned i = 0;
    while (i < nlen + ndist) {
      const int sym = decode_symbol(lencode);
      if (sym < 16) {
        lengths[i++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      std::uint8_t value = 0;
      unsigned repeat = 0;
      if (sym == 16) {
        if (i == 0) throw Failure{"Deflate64 length repeat with no previous length"};
        value = lengths[i - 1];
        repeat = 3 + bits(2);
      } else if (sym == 17) {
        repeat = 3 + bits(3);
      } else {
        repeat = 11 + bits(7);
      }
      if (i + repeat > nlen + ndist) throw Failure{"too many Deflate64 code lengths"};
      while (repeat-- > 0) lengths[i++] = value;
    }
    if (lengths[256] == 0) throw Failure{"Deflate64 block has no end code"};
    lit_.build(lengths, nlen);
    dist_.build(lengths + nlen, ndist);
  }

  int decode_symbol(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(bits(1));
      const int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw Failure{"invalid Deflate64 Huffman code"};
  }

  unsigned bits(unsigned n) {
    while (bitcount_ < n) {
      bitbuf_ |= static_cast<std::uint32_t>(byte()) << bitcount_;
      bitcount_ += 8;
    }
    const unsigned v = static_cast<unsigned>(bitbuf_ & ((std::uint64_t{1} << n) - 1));
    bitbuf_ >>= n;
    bitcount_ -= n;
    return v;
  }

  std::uint8_t byte() {
    if (pos_ == cur_.size()) {
      in_->consume(pos_);
      pos_ = 0;
      auto avail = in_->fill();
      if (!avail) throw std::move(avail).error();
      cur_ = *avail;
      if (cur_.empty()) throw Failure{"unexpected end of Deflate64 data"};
    }
    return cur_[pos_++];
  }

  // Hands the bytes taken from the current span back to the input.
  void release() {
    in_->consume(pos_);
    pos_ = 0;
    cur_ = {};
  }

  std::vector<std::uint8_t> window_;
  std::size_t wpos_ = 0;
  std::size_t total_ = 0;  // bytes produced, capped at the window size
  CompressedInput* in_ = nullptr;
  std::span<const std::uint8_t> cur_;
  std::size_t pos_ = 0;
  std::uint64_t bitbuf_ = 0;
  unsigned bitcount_ = 0;
  State state_ = State::Header;
  bool last_ = false;
  std::size_t stored_left_ = 0;
  std::size_t copy_len_ = 0;
  std::size_t copy_dist_ = 0;
  Huffman lit_, dist_;
};

}  // namespace

std::unique_ptr<Decoder> make_deflate64_decoder() { return std::make_unique<Deflate64Decoder>(); }

}  // namespace ostrel::zip

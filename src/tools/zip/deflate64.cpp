#include "tools/zip/deflate64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/zip/bytes.h"
#include "tools/zip/stream_input.h"

namespace ostrel::zip {

namespace {

constexpr std::size_t kWindow = std::size_t{1} << 16;
constexpr std::size_t kOvercopy = 8;  // the fast match copy writes up to 7 bytes past its end
constexpr unsigned kMaxBits = 15;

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

// A table entry: value << 16 | extra bits << 8 | kind << 4 | code length. A link points to a
// second-level table for codes longer than the first level; its extra field is that table's
// index width.
enum Kind : std::uint32_t { kValue, kLength, kEnd, kLink, kInvalid, kBadLength };

constexpr std::uint32_t make_entry(Kind kind, std::uint32_t value, std::uint32_t extra) {
  return value << 16 | extra << 8 | kind << 4;
}
constexpr unsigned length_of(std::uint32_t e) { return e & 15; }
constexpr unsigned kind_of(std::uint32_t e) { return (e >> 4) & 15; }
constexpr unsigned extra_of(std::uint32_t e) { return (e >> 8) & 31; }
constexpr unsigned value_of(std::uint32_t e) { return e >> 16; }
constexpr std::uint32_t kInvalidEntry = make_entry(kInvalid, 0, 0);

// First-level width and worst-case size (every code past the first level in a table of its own).
template <unsigned Root, unsigned Symbols>
struct Table {
  static constexpr unsigned kRoot = Root;
  std::array<std::uint32_t, (1u << Root) + Symbols*(1u << (kMaxBits - Root))> entries;

  std::uint32_t lookup(std::uint64_t bits) const {
    std::uint32_t e = entries[bits & ((1u << Root) - 1)];
    if (kind_of(e) == kLink)
      e = entries[value_of(e) + ((bits >> Root) & ((1u << extra_of(e)) - 1))];
    return e;
  }

  // Canonical code from code lengths; an incomplete code leaves invalid entries.
  // `meaning(symbol)` gives the entry without its code length.
  template <class F>
  void build(const std::uint8_t* lengths, unsigned n, F&& meaning) {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) throw StreamFault{"invalid Deflate64 Huffman code lengths"};
    }
    // Symbols sorted by (length, symbol), with their codes bit-reversed into reading order.
    std::array<std::uint16_t, kMaxBits + 2> offset{};
    for (unsigned len = 1; len <= kMaxBits; ++len) offset[len + 1] = offset[len] + count[len];
    std::array<std::uint16_t, Symbols> sorted;
    for (unsigned i = 0; i < n; ++i)
      if (lengths[i] != 0) sorted[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
    const unsigned coded = offset[kMaxBits];  // offsets now point one past their length
    std::array<std::uint16_t, Symbols> reversed;
    std::uint32_t code = 0;
    for (unsigned k = 0, len = 1; k < coded; ++k) {
      while (len < lengths[sorted[k]]) {
        ++len;
        code <<= 1;
      }
      std::uint32_t r = 0;
      for (unsigned b = 0; b < len; ++b) r |= ((code >> b) & 1) << (len - 1 - b);
      reversed[k] = static_cast<std::uint16_t>(r);
      ++code;
    }

    std::fill_n(entries.begin(), 1u << Root, kInvalidEntry);
    std::size_t used = 1u << Root;
    for (unsigned k = 0; k < coded;) {
      const unsigned sym = sorted[k];
      const unsigned len = lengths[sym];
      if (len <= Root) {
        const std::uint32_t e = meaning(sym) | len;
        for (std::uint32_t i = reversed[k]; i < (1u << Root); i += 1u << len) entries[i] = e;
        ++k;
        continue;
      }
      // Codes sharing these first bits are adjacent in canonical order; the last is longest.
      const unsigned prefix = reversed[k] & ((1u << Root) - 1);
      unsigned last = k;
      while (last + 1 < coded && (reversed[last + 1] & ((1u << Root) - 1)) == prefix) ++last;
      const unsigned width = lengths[sorted[last]] - Root;
      entries[prefix] = make_entry(kLink, static_cast<std::uint32_t>(used), width);
      std::fill_n(entries.begin() + used, 1u << width, kInvalidEntry);
      for (; k <= last; ++k) {
        const unsigned s = sorted[k];
        const unsigned rest_bits = lengths[s] - Root;
        const std::uint32_t e = meaning(s) | lengths[s];
        for (std::uint32_t i = reversed[k] >> Root; i < (1u << width); i += 1u << rest_bits)
          entries[used + i] = e;
      }
      used += std::size_t{1} << width;
    }
  }
};

using LiteralTable = Table<10, 288>;
using DistanceTable = Table<8, 32>;
using CodeLengthTable = Table<7, 19>;

std::uint32_t literal_meaning(unsigned sym) {
  if (sym < 256) return make_entry(kValue, sym, 0);
  if (sym == 256) return make_entry(kEnd, 0, 0);
  const unsigned li = sym - 257;
  if (li >= kLengthBase.size()) return make_entry(kBadLength, 0, 0);
  return make_entry(kLength, kLengthBase[li], kLengthExtra[li]);
}
std::uint32_t distance_meaning(unsigned sym) {
  return make_entry(kValue, kDistBase[sym], kDistExtra[sym]);
}
std::uint32_t plain_meaning(unsigned sym) { return make_entry(kValue, sym, 0); }

// Output is decoded straight into the caller's buffer. Matches that reach back past its start
// take their bytes from the history: a ring holding the last window of earlier calls' output,
// filled at the end of each call that leaves the stream unfinished.
class Deflate64Decoder final : public Decoder {
 public:
  Deflate64Decoder() : history_(std::make_unique_for_overwrite<std::uint8_t[]>(kWindow)) {}

  bool restart(std::uint64_t) override {
    history_len_ = 0;
    history_end_ = 0;
    bitbuf_ = 0;
    bitcount_ = 0;
    state_ = State::Header;
    last_ = false;
    stored_left_ = 0;
    copy_len_ = 0;
    copy_dist_ = 0;
    return true;
  }

  Result<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    return decode_step(input_, in, [&] {
      std::uint8_t* const start = out.data();
      const auto produced = static_cast<std::size_t>(run(start, start, start + out.size()) - start);
      if (state_ != State::Done) keep_history(out.first(produced));
      return produced;
    });
  }

 private:
  enum class State { Header, Stored, Codes, Done };

  // Decodes into [op, end) of the call's output, which starts at `start`; stops early only at
  // the end of the stream.
  std::uint8_t* run(std::uint8_t* const start, std::uint8_t* op, std::uint8_t* const end) {
    while (op < end && state_ != State::Done) {
      if (copy_len_ > 0) {
        const std::size_t n = std::min<std::size_t>(copy_len_, end - op);
        op = copy_match(start, op, copy_dist_, n);
        copy_len_ -= n;
        continue;
      }
      switch (state_) {
        case State::Done:
          break;
        case State::Header:
          if (last_) {
            state_ = State::Done;
            break;
          }
          begin_block();
          break;
        case State::Stored:
          op = stored(op, end);
          break;
        case State::Codes:
          op = fast_codes(start, op, end);
          if (state_ == State::Codes && op < end && copy_len_ == 0) op = slow_symbol(start, op);
          break;
      }
    }
    return op;
  }

  // Whether a match `dist` back from op has its bytes in this call's output or the history.
  void check_distance(const std::uint8_t* start, const std::uint8_t* op, std::size_t dist) const {
    if (dist > static_cast<std::size_t>(op - start) + history_len_)
      throw StreamFault{"Deflate64 distance too far back"};
  }

  // Copies `n` bytes of a match exactly, from the history as far as it reaches back there.
  std::uint8_t* copy_match(std::uint8_t* start, std::uint8_t* op, std::size_t dist, std::size_t n) {
    const auto back = static_cast<std::size_t>(op - start);
    if (dist > back) {
      const std::size_t behind = dist - back;  // how far into the history it starts
      const std::size_t from = (history_end_ + kWindow - behind) % kWindow;
      const std::size_t k = std::min(n, behind);
      const std::size_t first = std::min(k, kWindow - from);
      std::memcpy(op, history_.get() + from, first);
      std::memcpy(op + first, history_.get(), k - first);
      op += k;
      n -= k;
    }
    const std::uint8_t* src = op - dist;
    if (dist >= n) {
      std::memcpy(op, src, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) op[i] = src[i];
    }
    return op + n;
  }

  // The last window of output so far: the history before this call, then what it produced.
  void keep_history(std::span<const std::uint8_t> produced) {
    if (produced.size() >= kWindow) {
      std::memcpy(history_.get(), produced.data() + produced.size() - kWindow, kWindow);
      history_end_ = 0;
      history_len_ = kWindow;
      return;
    }
    const std::size_t first = std::min(produced.size(), kWindow - history_end_);
    std::memcpy(history_.get() + history_end_, produced.data(), first);
    std::memcpy(history_.get(), produced.data() + first, produced.size() - first);
    history_end_ = (history_end_ + produced.size()) % kWindow;
    history_len_ = std::min(kWindow, history_len_ + produced.size());
  }

  std::uint8_t* stored(std::uint8_t* op, std::uint8_t* end) {
    if (stored_left_ == 0) {
      state_ = State::Header;
      return op;
    }
    // Whole bytes already taken into the bit buffer come first.
    if (bitcount_ >= 8) {
      *op++ = static_cast<std::uint8_t>(bits(8));
      --stored_left_;
      return op;
    }
    if (input_.pos == input_.span.size()) next_span();
    const std::size_t n = std::min(
        {stored_left_, static_cast<std::size_t>(end - op), input_.span.size() - input_.pos});
    std::memcpy(op, input_.span.data() + input_.pos, n);
    input_.pos += n;
    stored_left_ -= n;
    return op + n;
  }

  // The common case: whole symbols while at least 16 input bytes and some output room are
  // left, with the bit buffer refilled eight bytes at a time.
  std::uint8_t* fast_codes(std::uint8_t* const start, std::uint8_t* op, std::uint8_t* const end) {
    if (input_.span.size() - input_.pos < 16) return op;
    const std::uint8_t* ip = input_.span.data() + input_.pos;
    const std::uint8_t* const ip_last = input_.span.data() + input_.span.size() - 16;
    std::uint64_t bb = bitbuf_;
    unsigned bc = bitcount_;
    // Adds whole bytes until at least 56 bits are held; bits above the count are the next
    // input bits, so the OR of a later refill leaves them unchanged.
    const auto refill = [&] {
      bb |= load_le64(ip) << bc;
      const unsigned n = (63 - bc) >> 3;
      ip += n;
      bc += n << 3;
    };
    while (ip <= ip_last && op < end) {
      refill();
      std::uint32_t e = lit_.lookup(bb);
      bb >>= length_of(e);
      bc -= length_of(e);
      const unsigned kind = kind_of(e);
      if (kind == kValue) {
        *op++ = static_cast<std::uint8_t>(value_of(e));
        continue;
      }
      if (kind != kLength) {
        if (kind == kEnd) {
          state_ = State::Header;
          break;
        }
        throw StreamFault{kind == kBadLength ? "invalid Deflate64 length code"
                                             : "invalid Deflate64 Huffman code"};
      }
      std::size_t len = value_of(e) + (bb & ((std::uint64_t{1} << extra_of(e)) - 1));
      bb >>= extra_of(e);
      bc -= extra_of(e);
      // Up to 31 bits are used so far, the distance needs up to 29 more.
      refill();
      e = dist_.lookup(bb);
      if (kind_of(e) != kValue) throw StreamFault{"invalid Deflate64 Huffman code"};
      bb >>= length_of(e);
      bc -= length_of(e);
      const std::size_t dist = value_of(e) + (bb & ((std::uint64_t{1} << extra_of(e)) - 1));
      bb >>= extra_of(e);
      bc -= extra_of(e);
      check_distance(start, op, dist);
      const auto room = static_cast<std::size_t>(end - op);
      if (len > room) {
        copy_len_ = len;
        copy_dist_ = dist;
        break;
      }
      // Near the start of the output the match may lie in the history, near its end the fast
      // copy would run past it.
      if (dist > static_cast<std::size_t>(op - start) || len + kOvercopy > room) {
        op = copy_match(start, op, dist, len);
        continue;
      }
      const std::uint8_t* src = op - dist;
      if (dist >= 8) {
        for (std::size_t i = 0; i < len; i += 8) std::memcpy(op + i, src + i, 8);
      } else if (dist == 1) {
        std::memset(op, *src, len);
      } else {
        for (std::size_t i = 0; i < len; ++i) op[i] = src[i];
      }
      op += len;
    }
    // The slow path ORs single bytes in above the count, so clear what lies there.
    bitbuf_ = bb & ((std::uint64_t{1} << bc) - 1);
    bitcount_ = bc;
    input_.pos = static_cast<std::size_t>(ip - input_.span.data());
    return op;
  }

  // One symbol, taking input a byte at a time: near the end of the input or of a span.
  std::uint8_t* slow_symbol(const std::uint8_t* start, std::uint8_t* op) {
    const std::uint32_t e = decode_slow(lit_);
    switch (kind_of(e)) {
      case kValue:
        *op++ = static_cast<std::uint8_t>(value_of(e));
        return op;
      case kEnd:
        state_ = State::Header;
        return op;
      case kBadLength:
        throw StreamFault{"invalid Deflate64 length code"};
      default:
        break;
    }
    copy_len_ = value_of(e) + bits(extra_of(e));
    const std::uint32_t d = decode_slow(dist_);
    copy_dist_ = value_of(d) + bits(extra_of(d));
    check_distance(start, op, copy_dist_);
    return op;
  }

  // A code is decided once its bits are in hand; one that matches nothing in 15 bits is
  // invalid, and input that ends before either is short.
  template <class T>
  std::uint32_t decode_slow(const T& table) {
    for (;;) {
      const std::uint32_t e = table.lookup(bitbuf_);
      if (kind_of(e) != kInvalid && length_of(e) <= bitcount_) {
        bitbuf_ >>= length_of(e);
        bitcount_ -= length_of(e);
        return e;
      }
      if (bitcount_ >= kMaxBits) throw StreamFault{"invalid Deflate64 Huffman code"};
      bitbuf_ |= static_cast<std::uint64_t>(byte()) << bitcount_;
      bitcount_ += 8;
    }
  }

  void begin_block() {
    last_ = bits(1) != 0;
    const unsigned type = bits(2);
    if (type == 0) {
      const unsigned skip = bitcount_ & 7;
      bitbuf_ >>= skip;
      bitcount_ -= skip;
      const unsigned len = bits(16);
      const unsigned nlen = bits(16);
      if (len != (~nlen & 0xFFFF)) throw StreamFault{"invalid Deflate64 stored block length"};
      stored_left_ = len;
      state_ = State::Stored;
    } else if (type == 1) {
      fixed_tables();
      state_ = State::Codes;
    } else if (type == 2) {
      dynamic_tables();
      state_ = State::Codes;
    } else {
      throw StreamFault{"invalid Deflate64 block type"};
    }
  }

  void fixed_tables() {
    std::uint8_t lengths[288];
    std::fill_n(lengths, 144, 8);
    std::fill_n(lengths + 144, 112, 9);
    std::fill_n(lengths + 256, 24, 7);
    std::fill_n(lengths + 280, 8, 8);
    lit_.build(lengths, 288, literal_meaning);
    std::fill_n(lengths, 32, 5);
    dist_.build(lengths, 32, distance_meaning);
  }

  void dynamic_tables() {
    const unsigned nlen = bits(5) + 257;
    const unsigned ndist = bits(5) + 1;
    const unsigned ncode = bits(4) + 4;
    if (nlen > 286) throw StreamFault{"too many Deflate64 length codes"};
    std::uint8_t lengths[320] = {};
    for (unsigned i = 0; i < ncode; ++i)
      lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits(3));
    CodeLengthTable lencode;
    lencode.build(lengths, 19, plain_meaning);
    unsigned i = 0;
    while (i < nlen + ndist) {
      const unsigned sym = value_of(decode_slow(lencode));
      if (sym < 16) {
        lengths[i++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      std::uint8_t value = 0;
      unsigned repeat = 0;
      if (sym == 16) {
        if (i == 0) throw StreamFault{"Deflate64 length repeat with no previous length"};
        value = lengths[i - 1];
        repeat = 3 + bits(2);
      } else if (sym == 17) {
        repeat = 3 + bits(3);
      } else {
        repeat = 11 + bits(7);
      }
      if (i + repeat > nlen + ndist) throw StreamFault{"too many Deflate64 code lengths"};
      while (repeat-- > 0) lengths[i++] = value;
    }
    if (lengths[256] == 0) throw StreamFault{"Deflate64 block has no end code"};
    lit_.build(lengths, nlen, literal_meaning);
    dist_.build(lengths + nlen, ndist, distance_meaning);
  }

  unsigned bits(unsigned n) {
    while (bitcount_ < n) {
      bitbuf_ |= static_cast<std::uint64_t>(byte()) << bitcount_;
      bitcount_ += 8;
    }
    const auto v = static_cast<unsigned>(bitbuf_ & ((std::uint64_t{1} << n) - 1));
    bitbuf_ >>= n;
    bitcount_ -= n;
    return v;
  }

  std::uint8_t byte() {
    if (input_.pos == input_.span.size()) next_span();
    return input_.span[input_.pos++];
  }

  void next_span() {
    if (!input_.next_span()) throw StreamFault{"unexpected end of Deflate64 data"};
  }

  std::unique_ptr<std::uint8_t[]> history_;
  std::size_t history_len_ = 0;  // valid bytes, ending just before history_end_
  std::size_t history_end_ = 0;
  StreamInput input_;
  std::uint64_t bitbuf_ = 0;
  unsigned bitcount_ = 0;
  State state_ = State::Header;
  bool last_ = false;
  std::size_t stored_left_ = 0;
  std::size_t copy_len_ = 0;
  std::size_t copy_dist_ = 0;
  LiteralTable lit_;
  DistanceTable dist_;
};

}  // namespace

std::unique_ptr<Decoder> make_deflate64_decoder() { return std::make_unique<Deflate64Decoder>(); }

}  // namespace ostrel::zip

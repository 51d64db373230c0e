#include "tools/zip/bzip2.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/zip/bytes.h"
#include "tools/zip/stream_input.h"

namespace ostrel::zip {

namespace {

constexpr const char* kCorrupt = "bzip2 data is corrupt";
constexpr const char* kBadSignature = "bzip2 stream has a bad signature";
constexpr const char* kTruncated = "unexpected end of compressed data";

constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;
constexpr unsigned kMaxCodeLength = 20;
constexpr unsigned kFastBits = 10;  // codes this long or shorter take one table look-up
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kMaxAlphabet = 258;
constexpr unsigned kGroupSize = 50;
// Enough selectors for the largest block; a stream may code more, the rest go unused.
constexpr unsigned kMaxSelectors = 18002;

// Old encoders could flip the low bit of some bytes of a block ("randomised" blocks); the gaps
// between flipped bytes come from this table.
constexpr std::uint16_t kRandomGaps[512] = {
    619, 720, 127, 481, 931, 816, 813, 233, 566, 247, 985, 724, 205, 454, 863, 491, 741, 242, 949,
    214, 733, 859, 335, 708, 621, 574, 73,  654, 730, 472, 419, 436, 278, 496, 867, 210, 399, 680,
    480, 51,  878, 465, 811, 169, 869, 675, 611, 697, 867, 561, 862, 687, 507, 283, 482, 129, 807,
    591, 733, 623, 150, 238, 59,  379, 684, 877, 625, 169, 643, 105, 170, 607, 520, 932, 727, 476,
    693, 425, 174, 647, 73,  122, 335, 530, 442, 853, 695, 249, 445, 515, 909, 545, 703, 919, 874,
    474, 882, 500, 594, 612, 641, 801, 220, 162, 819, 984, 589, 513, 495, 799, 161, 604, 958, 533,
    221, 400, 386, 867, 600, 782, 382, 596, 414, 171, 516, 375, 682, 485, 911, 276, 98,  553, 163,
    354, 666, 933, 424, 341, 533, 870, 227, 730, 475, 186, 263, 647, 537, 686, 600, 224, 469, 68,
    770, 919, 190, 373, 294, 822, 808, 206, 184, 943, 795, 384, 383, 461, 404, 758, 839, 887, 715,
    67,  618, 276, 204, 918, 873, 777, 604, 560, 951, 160, 578, 722, 79,  804, 96,  409, 713, 940,
    652, 934, 970, 447, 318, 353, 859, 672, 112, 785, 645, 863, 803, 350, 139, 93,  354, 99,  820,
    908, 609, 772, 154, 274, 580, 184, 79,  626, 630, 742, 653, 282, 762, 623, 680, 81,  927, 626,
    789, 125, 411, 521, 938, 300, 821, 78,  343, 175, 128, 250, 170, 774, 972, 275, 999, 639, 495,
    78,  352, 126, 857, 956, 358, 619, 580, 124, 737, 594, 701, 612, 669, 112, 134, 694, 363, 992,
    809, 743, 168, 974, 944, 375, 748, 52,  600, 747, 642, 182, 862, 81,  344, 805, 988, 739, 511,
    655, 814, 334, 249, 515, 897, 955, 664, 981, 649, 113, 974, 459, 893, 228, 433, 837, 553, 268,
    926, 240, 102, 654, 459, 51,  686, 754, 806, 760, 493, 403, 415, 394, 687, 700, 946, 670, 656,
    610, 738, 392, 760, 799, 887, 653, 978, 321, 576, 617, 626, 502, 894, 679, 243, 440, 680, 879,
    194, 572, 640, 724, 926, 56,  204, 700, 707, 151, 457, 449, 797, 195, 791, 558, 945, 679, 297,
    59,  87,  824, 713, 663, 412, 693, 342, 606, 134, 108, 571, 364, 631, 212, 174, 643, 304, 329,
    343, 97,  430, 751, 497, 314, 983, 374, 822, 928, 140, 206, 73,  263, 980, 736, 876, 478, 430,
    305, 170, 514, 364, 692, 829, 82,  855, 953, 676, 246, 369, 970, 294, 750, 807, 827, 150, 790,
    288, 923, 804, 378, 215, 828, 592, 281, 565, 555, 710, 82,  896, 831, 547, 261, 524, 462, 293,
    465, 502, 56,  661, 821, 976, 991, 658, 869, 905, 758, 745, 193, 768, 550, 608, 933, 378, 286,
    215, 979, 792, 961, 61,  688, 793, 644, 986, 403, 106, 366, 905, 644, 372, 567, 466, 434, 645,
    210, 389, 550, 919, 135, 780, 773, 635, 389, 707, 100, 626, 958, 165, 504, 920, 176, 193, 713,
    857, 265, 203, 50,  668, 108, 645, 990, 626, 197, 510, 357, 358, 850, 858, 364, 936, 638,
};

// CRC-32 with the polynomial taken most significant bit first, eight bytes per step.
struct CrcTables {
  std::uint32_t t[8][256];
  constexpr CrcTables() : t{} {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (std::uint32_t i = 0; i < 256; ++i)
        t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  }
};
constexpr CrcTables kCrc;

std::uint32_t crc_update(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  const auto& t = kCrc.t;
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t a = crc ^ (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                   std::uint32_t{p[2]} << 8 | p[3]);
    crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
  return crc;
}

// One group's canonical code. Codes up to kFastBits long are found with one look-up of the
// next bits; longer ones by comparing against the first code of each length.
struct Code {
  std::array<std::uint16_t, 1u << kFastBits> fast;      // symbol << 5 | length; 0: longer or none
  std::array<std::uint32_t, kMaxCodeLength + 2> first;  // first code of each length
  std::array<std::uint16_t, kMaxCodeLength + 2> count;
  std::array<std::uint16_t, kMaxCodeLength + 2> offset;  // of each length in `sorted`
  std::array<std::uint16_t, kMaxAlphabet> sorted;        // symbols by (length, symbol)
  unsigned max_length;

  void build(const std::uint8_t* lengths, unsigned n) {
    count.fill(0);
    max_length = 0;
    for (unsigned s = 0; s < n; ++s) {
      ++count[lengths[s]];
      max_length = std::max<unsigned>(max_length, lengths[s]);
    }
    std::uint32_t space = 0;  // in units of the longest possible code
    for (unsigned len = 1; len <= kMaxCodeLength; ++len)
      space += std::uint32_t{count[len]} << (kMaxCodeLength - len);
    if (space > (1u << kMaxCodeLength)) throw StreamFault{kCorrupt};
    std::uint32_t code = 0;
    unsigned at = 0;
    for (unsigned len = 1; len <= kMaxCodeLength + 1; ++len) {
      first[len] = code;
      offset[len] = static_cast<std::uint16_t>(at);
      code = (code + count[len]) << 1;
      at += count[len];
    }
    std::array<std::uint16_t, kMaxCodeLength + 2> next = offset;
    for (unsigned s = 0; s < n; ++s) sorted[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
    fast.fill(0);
    for (unsigned len = 1; len <= kFastBits && len <= max_length; ++len) {
      for (unsigned k = 0; k < count[len]; ++k) {
        const std::uint32_t c = (first[len] + k) << (kFastBits - len);
        const auto e = static_cast<std::uint16_t>(sorted[offset[len] + k] << 5 | len);
        std::fill_n(fast.begin() + c, 1u << (kFastBits - len), e);
      }
    }
  }

  // A code longer than kFastBits, from the bits at the top of `bits`: symbol << 5 | length, or
  // 0 when no code matches.
  std::uint32_t decode_long(std::uint64_t bits) const {
    for (unsigned len = kFastBits + 1; len <= max_length; ++len) {
      const auto v = static_cast<std::uint32_t>(bits >> (64 - len));
      if (v - first[len] < count[len])
        return std::uint32_t{sorted[offset[len] + v - first[len]]} << 5 | len;
    }
    return 0;
  }
};

class Bzip2Decoder final : public Decoder {
 public:
  // Everything of the last stream is dropped, also what a fault or a short entry left behind;
  // the block memory stays for the next stream.
  bool restart(std::uint64_t /*size*/) override {
    bitbuf_ = 0;
    bitcount_ = 0;
    started_ = false;
    ended_ = false;
    cut_short_ = false;
    max_block_ = 0;
    combined_crc_ = 0;
    in_block_ = false;
    randomised_ = false;
    stored_crc_ = 0;
    block_crc_ = 0;
    position_ = 0;
    left_ = 0;
    run_ = 0;
    repeat_ = 0;
    last_ = 0;
    gap_ = 0;
    gap_index_ = 0;
    return true;
  }

  Result<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    return decode_step(input_, in, [&] {
      std::size_t produced = 0;
      if (!started_) {
        read_stream_header();
        started_ = true;
      }
      // A block is checked as soon as its last byte is out, and what follows is read, so that
      // the stream's end and its CRCs are checked even when the wanted output ends with a
      // block. Input that ends there is only an error if more output is wanted.
      while (!ended_ && !cut_short_) {
        if (left_ == 0 && repeat_ == 0) {
          if (in_block_) finish_block();
          if (produced < out.size()) {
            next_block();
            continue;
          }
          try {
            next_block();
          } catch (const StreamFault& f) {
            if (f.message != kTruncated) throw;
            cut_short_ = true;
          }
          continue;
        }
        if (produced == out.size()) break;
        produced += emit(out.subspan(produced));
      }
      if (cut_short_ && produced < out.size()) throw StreamFault{kTruncated};
      return produced;
    });
  }

 private:
  // --- input ----------------------------------------------------------------------------------
  // Bits wait at the top of bitbuf_; below the count lie the next input bits or zeros.

  // Holds at least 57 bits afterwards unless the input has ended.
  void refill() {
    if (input_.span.size() - input_.pos >= 8) {
      bitbuf_ |= load_be64(input_.span.data() + input_.pos) >> bitcount_;
      const unsigned n = (63 - bitcount_) >> 3;
      input_.pos += n;
      bitcount_ += n << 3;
      return;
    }
    while (bitcount_ <= 56) {
      if (input_.pos == input_.span.size() && !input_.next_span()) return;
      bitbuf_ |= std::uint64_t{input_.span[input_.pos++]} << (56 - bitcount_);
      bitcount_ += 8;
    }
  }

  std::uint32_t bits(unsigned n) {
    if (bitcount_ < n) {
      refill();
      if (bitcount_ < n) throw StreamFault{kTruncated};
    }
    const auto v = static_cast<std::uint32_t>(bitbuf_ >> (64 - n));
    bitbuf_ <<= n;
    bitcount_ -= n;
    return v;
  }

  // --- stream and blocks ----------------------------------------------------------------------

  void read_stream_header() {
    const std::uint32_t head = bits(32);
    const unsigned level = head & 0xFF;
    if ((head >> 8) != 0x425A68 || level < '1' || level > '9') throw StreamFault{kBadSignature};
    max_block_ = (level - '0') * 100'000;
    if (max_block_ > tt_size_) {
      tt_.reset();
      tt_ = std::make_unique_for_overwrite<std::uint32_t[]>(max_block_);
      tt_size_ = max_block_;
    }
  }

  void next_block() {
    const std::uint64_t magic = std::uint64_t{bits(24)} << 24 | bits(24);
    if (magic == kEndMagic) {
      if (bits(32) != combined_crc_) throw StreamFault{kCorrupt};
      ended_ = true;
      return;
    }
    if (magic != kBlockMagic) throw StreamFault{kCorrupt};
    stored_crc_ = bits(32);
    randomised_ = bits(1) != 0;
    const std::uint32_t orig_ptr = bits(24);
    read_block();
    if (orig_ptr >= left_) throw StreamFault{kCorrupt};
    // Each entry of tt_ gets the position that follows it in the original order.
    std::array<std::uint32_t, 256> next{};
    for (unsigned b = 0, sum = 0; b < 256; ++b) {
      next[b] = sum;
      sum += byte_count_[b];
    }
    std::uint32_t* const tt = tt_.get();
    for (std::uint32_t i = 0; i < left_; ++i) tt[next[tt[i] & 0xFF]++] |= i << 8;
    position_ = tt[orig_ptr] >> 8;
    in_block_ = true;
    run_ = 0;
    block_crc_ = 0xFFFFFFFF;
    gap_ = 0;
    gap_index_ = 0;
  }

  void finish_block() {
    in_block_ = false;
    if (~block_crc_ != stored_crc_) throw StreamFault{kCorrupt};
    combined_crc_ = std::rotl(combined_crc_, 1) ^ stored_crc_;
  }

  // Reads the block's tables and symbols: the move-to-front decoded bytes land in the low
  // bytes of tt_, their number in left_.
  void read_block() {
    std::uint8_t seq[256];
    unsigned in_use = 0;
    const std::uint32_t used16 = bits(16);
    for (unsigned i = 0; i < 16; ++i) {
      if ((used16 & (0x8000u >> i)) == 0) continue;
      const std::uint32_t used = bits(16);
      for (unsigned j = 0; j < 16; ++j)
        if (used & (0x8000u >> j)) seq[in_use++] = static_cast<std::uint8_t>(i * 16 + j);
    }
    if (in_use == 0) throw StreamFault{kCorrupt};
    const unsigned alphabet = in_use + 2;

    const unsigned groups = bits(3);
    if (groups < 2 || groups > kMaxGroups) throw StreamFault{kCorrupt};
    unsigned selectors = bits(15);
    if (selectors < 1) throw StreamFault{kCorrupt};
    std::uint8_t order[kMaxGroups] = {0, 1, 2, 3, 4, 5};
    for (unsigned i = 0; i < selectors; ++i) {
      unsigned j = 0;
      while (bits(1)) {
        if (++j >= groups) throw StreamFault{kCorrupt};
      }
      const std::uint8_t g = order[j];
      for (; j > 0; --j) order[j] = order[j - 1];
      order[0] = g;
      if (i < kMaxSelectors) selector_[i] = g;
    }
    selectors = std::min(selectors, kMaxSelectors);

    for (unsigned g = 0; g < groups; ++g) {
      std::uint8_t lengths[kMaxAlphabet];
      unsigned len = bits(5);
      for (unsigned s = 0; s < alphabet; ++s) {
        for (;;) {
          if (len < 1 || len > kMaxCodeLength) throw StreamFault{kCorrupt};
          if (!bits(1)) break;
          if (bits(1))
            --len;
          else
            ++len;
        }
        lengths[s] = static_cast<std::uint8_t>(len);
      }
      code_[g].build(lengths, alphabet);
    }
    read_symbols(seq, in_use, alphabet - 1, selectors);
  }

  void read_symbols(const std::uint8_t* seq, unsigned in_use, unsigned end_symbol,
                    unsigned selectors) {
    std::uint8_t mtf[256];
    std::memcpy(mtf, seq, in_use);
    std::uint32_t counts[256] = {};
    std::uint32_t* const tt = tt_.get();
    const std::uint32_t max = max_block_;
    std::uint32_t n = 0;
    std::uint32_t run = 0;  // a pending run of the front byte, coded in base 2 with digits 1 and 2
    unsigned run_digit = 0;
    unsigned group = 0;
    unsigned group_left = 0;
    const Code* code = nullptr;
    // The bit buffer lives in locals here; members are only used around a slow refill.
    std::uint64_t bb = bitbuf_;
    unsigned bc = bitcount_;
    const std::uint8_t* ip = input_.span.data() + input_.pos;
    const std::uint8_t* ip_end = input_.span.data() + input_.span.size();
    for (;;) {
      if (group_left == 0) {
        if (group >= selectors) throw StreamFault{kCorrupt};
        code = &code_[selector_[group++]];
        group_left = kGroupSize;
      }
      --group_left;
      if (bc < kMaxCodeLength) {
        if (ip_end - ip >= 8) {
          bb |= load_be64(ip) >> bc;
          const unsigned k = (63 - bc) >> 3;
          ip += k;
          bc += k << 3;
        } else {
          bitbuf_ = bb;
          bitcount_ = bc;
          input_.pos = static_cast<std::size_t>(ip - input_.span.data());
          refill();
          bb = bitbuf_;
          bc = bitcount_;
          ip = input_.span.data() + input_.pos;
          ip_end = input_.span.data() + input_.span.size();
        }
      }
      std::uint32_t e = code->fast[bb >> (64 - kFastBits)];
      if (e == 0) {
        e = code->decode_long(bb);
        if (e == 0) throw StreamFault{bc < kMaxCodeLength ? kTruncated : kCorrupt};
      }
      const unsigned len = e & 31;
      if (len > bc) throw StreamFault{kTruncated};
      bb <<= len;
      bc -= len;
      const unsigned sym = e >> 5;

      if (sym <= 1) {
        run += (sym + 1) << run_digit++;
        if (run > max) throw StreamFault{kCorrupt};
        continue;
      }
      if (run != 0) {
        if (run > max - n) throw StreamFault{kCorrupt};
        const std::uint8_t b = mtf[0];
        counts[b] += run;
        std::fill_n(tt + n, run, b);
        n += run;
        run = 0;
        run_digit = 0;
      }
      if (sym == end_symbol) break;
      const std::uint8_t b = move_to_front(mtf, sym - 1);
      if (n == max) throw StreamFault{kCorrupt};
      ++counts[b];
      tt[n++] = b;
    }
    bitbuf_ = bb;
    bitcount_ = bc;
    input_.pos = static_cast<std::size_t>(ip - input_.span.data());
    std::copy_n(counts, 256, byte_count_.begin());
    left_ = n;
  }

  // Takes the byte at index j to the front. Most indices are small: those move within one
  // 64-bit word.
  static std::uint8_t move_to_front(std::uint8_t* mtf, unsigned j) {
    if (j < 8) {
      std::uint64_t v = load_le64(mtf);
      const auto b = static_cast<std::uint8_t>(v >> (8 * j));
      const std::uint64_t keep = j == 7 ? 0 : ~std::uint64_t{0} << (8 * (j + 1));
      v = (v & keep) | ((v << 8) & ~keep) | b;
      store_le64(mtf, v);
      return b;
    }
    const std::uint8_t b = mtf[j];
    std::memmove(mtf + 1, mtf, j);
    mtf[0] = b;
    return b;
  }

  // --- output ---------------------------------------------------------------------------------

  // Follows the block's chain of positions and undoes the first run-length stage: four equal
  // bytes are followed by a count of further copies.
  std::size_t emit(std::span<std::uint8_t> out) {
    std::uint8_t* op = out.data();
    std::uint8_t* const end = op + out.size();
    const std::uint32_t* const tt = tt_.get();
    std::uint32_t pos = position_;
    std::uint32_t left = left_;
    unsigned run = run_;
    std::uint8_t last = last_;
    while (op < end) {
      if (repeat_ > 0) {
        const std::size_t n = std::min<std::size_t>(repeat_, end - op);
        std::memset(op, last, n);
        op += n;
        repeat_ -= static_cast<unsigned>(n);
        continue;
      }
      if (left == 0) break;
      pos = tt[pos];
      auto b = static_cast<std::uint8_t>(pos);
      pos >>= 8;
      --left;
      if (randomised_) b ^= random_bit();
      if (run == 4) {
        repeat_ = b;
        run = 0;
        continue;
      }
      if (run != 0 && b == last) {
        ++run;
      } else {
        last = b;
        run = 1;
      }
      *op++ = b;
    }
    position_ = pos;
    left_ = left;
    run_ = run;
    last_ = last;
    const auto n = static_cast<std::size_t>(op - out.data());
    block_crc_ = crc_update(block_crc_, out.data(), n);
    return n;
  }

  std::uint8_t random_bit() {
    if (gap_ == 0) {
      gap_ = kRandomGaps[gap_index_];
      gap_index_ = (gap_index_ + 1) % 512;
    }
    return --gap_ == 1 ? 1 : 0;
  }

  StreamInput input_;
  std::uint64_t bitbuf_ = 0;
  unsigned bitcount_ = 0;

  bool started_ = false;
  bool ended_ = false;
  bool cut_short_ = false;  // the input ended after the wanted output
  std::uint32_t max_block_ = 0;
  std::uint32_t combined_crc_ = 0;
  std::unique_ptr<std::uint32_t[]> tt_;  // kept from stream to stream
  std::uint32_t tt_size_ = 0;
  std::array<std::uint32_t, 256> byte_count_{};
  std::array<Code, kMaxGroups> code_;
  std::array<std::uint8_t, kMaxSelectors> selector_;

  // The block being written out.
  bool in_block_ = false;
  bool randomised_ = false;
  std::uint32_t stored_crc_ = 0;
  std::uint32_t block_crc_ = 0;
  std::uint32_t position_ = 0;
  std::uint32_t left_ = 0;  // bytes of the chain not yet followed
  unsigned run_ = 0;        // equal bytes just written, up to four
  unsigned repeat_ = 0;     // copies of last_ still to write
  std::uint8_t last_ = 0;
  unsigned gap_ = 0;
  unsigned gap_index_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> make_bzip2_decoder() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace ostrel::zip

/*
 * Decodes PPMd streams by predicting each byte from the bytes before it. PpmdDecoder reads the
 * two-byte header, builds or reuses a Model and asks it for one symbol at a time.
 * Model::decode_symbol finds the symbol in the current context, or escapes to shorter ones, and
 * then one of the update methods adapts the counts and picks the context for the next symbol.
 * Contexts, symbol lists and the text of recent bytes share one memory arena; when it runs out,
 * restore_model prunes or restarts. Every step of the adaptation must match the encoder's exactly,
 * or all later symbols decode wrongly.
 */
#include "tools/zip/ppmd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "tools/zip/ppmd_memory.h"

// The model: contexts of up to the header's order, each with its symbols and counts, escape
// estimation for unseen symbols, and the range decoder. Its records live in ppmd::Memory.

namespace ostrel::zip {

namespace {

using ppmd::Context;
using ppmd::Failure;
using ppmd::State;

constexpr unsigned kMaxOrder = 64;
constexpr unsigned kMinOrder = 2;
// Frequencies in symbol lists are at most this between symbols. An update adds 4 and rescale 4
// more, so the peak is 132, which still fits the byte.
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScale = 1u << (kIntBits + kPeriodBits);
constexpr std::uint32_t kTop = 1u << 24;
constexpr std::uint32_t kBot = 1u << 15;

constexpr std::uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                          0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Adaptive estimate of an escape frequency: summ >> shift is the current mean. Doubling summ while
// raising shift leaves the mean alone but makes later changes count for less. From shift 3 and
// count 7, the seventh update gives shift 4 and count 24; at kPeriodBits the shift stops growing.
struct See {
  std::uint16_t summ;
  std::uint8_t shift;
  std::uint8_t count;
  void update() {
    if (shift < kPeriodBits && --count == 0) {
      summ = static_cast<std::uint16_t>(summ << 1);
      count = static_cast<std::uint8_t>(3 << shift++);
    }
  }
};

std::uint32_t successor(const State* s) {
  return static_cast<std::uint32_t>(s->successor_low) |
         (static_cast<std::uint32_t>(s->successor_high) << 16);
}
void set_successor(State* s, std::uint32_t v) {
  s->successor_low = static_cast<std::uint16_t>(v);
  s->successor_high = static_cast<std::uint16_t>(v >> 16);
}
// A context with a single symbol has no list. Its state lies over the context's own fields from
// summ_freq on, so summ_freq and stats mean nothing while num_stats is 0.
State* one_state(Context* c) { return reinterpret_cast<State*>(&c->summ_freq); }
void swap_states(State* a, State* b) { std::swap(*a, *b); }

class Model {
 public:
  Model(std::uint32_t size, unsigned max_order, unsigned restore_method, CompressedInput& in)
      : in_(&in), mem_(size), max_order_(max_order), restore_method_(restore_method) {
    // Indexed by num_stats, which is the symbol count less one. The values are even to leave the
    // lowest bit free for prev_success_ in the bin_summ_ index.
    ns2bsindx_[0] = 0 << 1;
    ns2bsindx_[1] = 1 << 1;
    std::fill(ns2bsindx_.begin() + 2, ns2bsindx_.begin() + 11, 2 << 1);
    std::fill(ns2bsindx_.begin() + 11, ns2bsindx_.end(), 3 << 1);
    unsigned i = 0;
    // Values up to 4 have a class each, then the classes widen by one at a time: 5 alone, 6 to 7,
    // 8 to 10, 11 to 14 and so on.
    for (; i < 5; ++i) ns2indx_[i] = static_cast<std::uint8_t>(i);
    for (unsigned m = i, k = 1; i < 260; ++i) {
      ns2indx_[i] = static_cast<std::uint8_t>(m);
      if (--k == 0) k = (++m) - 4;
    }
    // restart reads ns2indx_ to fill the estimate tables, so the class tables above must be
    // complete first.
    restart();
    // With its shift at the limit, update leaves this one unchanged.
    dummy_see_ = See{0, kPeriodBits, 64};
  }

  std::uint32_t memory_size() const { return mem_.size(); }

  // Ready for another stream with the same memory size, as if newly made: what the memory
  // still holds of the last stream is never read, as when the model restarts inside a stream.
  void reuse(unsigned max_order, unsigned restore_method, CompressedInput& in) {
    in_ = &in;
    cur_ = {};
    pos_ = 0;
    zeros_past_end_ = 0;
    // restart does not touch init_esc_, so a value from the last stream would otherwise carry over
    // into the new contexts' escape counts.
    init_esc_ = 0;
    max_order_ = max_order;
    restore_method_ = restore_method;
    restart();
    dummy_see_ = See{0, kPeriodBits, 64};
  }

  void start_decoder() {
    low_ = 0;
    range_ = 0xFFFFFFFF;
    code_ = 0;
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next_byte();
    // The code must lie below low_ + range_, which is 0xFFFFFFFF at the start, so this one value
    // cannot come from an encoder.
    if (code_ == 0xFFFFFFFF) throw Failure{"PPMd data is corrupt"};
  }

  int decode_symbol();
  // Tells the input how many bytes were really used and drops the view of its buffer. Without this
  // the next reader of the input would see bytes the model has already taken.
  void release_input() {
    in_->consume(pos_);
    pos_ = 0;
    cur_ = {};
  }
  void set_input(CompressedInput& in) { in_ = &in; }

 private:
  // --- arena ------------------------------------------------------------------------------
  std::uint8_t* ptr(std::uint32_t ref) { return mem_.ptr(ref); }
  std::uint32_t ref(const void* p) const { return mem_.ref(p); }
  Context* ctx(std::uint32_t r) { return reinterpret_cast<Context*>(mem_.ptr(r)); }
  State* stats(Context* c) { return reinterpret_cast<State*>(mem_.ptr(c->stats)); }
  Context* suffix(Context* c) { return ctx(c->suffix); }

  // --- model ------------------------------------------------------------------------------
  void restart() {
    mem_.reset();

    order_fall_ = max_order_;
    // Starts below zero, at -7 for order 6 and at -13 for order 12 or more. decode_symbol uses the
    // sign to choose between two halves of bin_summ_.
    run_length_ = init_rl_ = -static_cast<std::int32_t>(max_order_ < 12 ? max_order_ : 12) - 1;
    prev_success_ = 0;

    // The root: its context in the top unit, its 256 symbols at the bottom of the units.
    mem_.hi_unit -= ppmd::kUnitSize;
    Context* mc = reinterpret_cast<Context*>(mem_.hi_unit);
    State* s = reinterpret_cast<State*>(mem_.lo_unit);
    mem_.lo_unit += mem_.u2b(256 / 2);
    max_context_ = min_context_ = mc;
    found_state_ = s;
    mc->flags = 0;
    mc->num_stats = 255;
    // One for each of the 256 symbols and one for the escape.
    mc->summ_freq = 256 + 1;
    mc->stats = ref(s);
    mc->suffix = 0;
    for (unsigned i = 0; i < 256; ++i, ++s) {
      s->symbol = static_cast<std::uint8_t>(i);
      s->freq = 1;
      set_successor(s, 0);
    }
    // Rows are frequency (or symbol count) classes; each starts from the first value past its
    // class.
    for (unsigned i = 0, row = 0; row < 25; ++row) {
      while (ns2indx_[i] == row) ++i;
      for (unsigned k = 0; k < 8; ++k) {
        const auto val = static_cast<std::uint16_t>(kBinScale - kInitBinEsc[k] / (i + 1));
        // Only the low three index bits affect the starting value; the flag and run length bits
        // above them begin alike.
        for (unsigned m = 0; m < 64; m += 8) bin_summ_[row][k + m] = val;
      }
    }
    for (unsigned i = 0, row = 0; row < 24; ++row) {
      while (ns2indx_[i + 3] == row + 3) ++i;
      for (unsigned k = 0; k < 32; ++k) {
        See& e = see_[row][k];
        e.shift = kPeriodBits - 4;
        // The starting estimate is 2 * i + 5. Row 0 stops at i = 1, so its summ is 7 << 3 = 56 and
        // its mean 7.
        e.summ = static_cast<std::uint16_t>((2 * i + 5) << e.shift);
        e.count = 7;
      }
    }
  }

  // The model ran out of memory while adding the current symbol to the contexts from
  // max_context_ down to (not including) c1: undo those additions, age the rest, then
  // start afresh or prune the tree.
  void restore_model(Context* c1) {
    Context* c;
    // The text is given up at once. Either restart discards the whole tree, or cut_off clears the
    // successors that still point into the text.
    mem_.text = mem_.text_start();
    for (c = max_context_; c != c1; c = suffix(c)) {
      // The new symbol was appended last, so lowering the count removes it. Reaching 0 means the
      // context had one symbol before, and its state moves back inside the context.
      if (--c->num_stats == 0) {
        State* s = stats(c);
        c->flags = static_cast<std::uint8_t>((c->flags & 0x10) + 0x08 * (s->symbol >= 0x40));
        *one_state(c) = *s;
        mem_.special_free_unit(s);
        // Roughly undoes the raise made when the list was created: 10 becomes 2 and 120 becomes
        // 16.
        one_state(c)->freq = static_cast<std::uint8_t>((one_state(c)->freq + 11u) >> 3);
      } else {
        // num_stats is already one lower, so adding 3 rather than 2 gives the units held with the
        // removed symbol.
        refresh(c, (c->num_stats + 3u) >> 1, false);
      }
    }
    // These contexts had not received the symbol yet. They are only aged: a lone frequency of 5
    // drops to 3, and lists are halved once their total is large.
    for (; c != min_context_; c = suffix(c)) {
      if (c->num_stats == 0) {
        one_state(c)->freq =
            static_cast<std::uint8_t>(one_state(c)->freq - (one_state(c)->freq >> 1));
      } else if ((c->summ_freq += 4) > 128 + 4u * c->num_stats) {
        refresh(c, (c->num_stats + 2u) >> 1, true);
      }
    }
    // Method 0 restarts each time. The other method prunes, but only when at least half of the
    // memory is in use.
    if (restore_method_ == 0 || mem_.used_memory() < (mem_.size() >> 1)) {
      restart();
      return;
    }
    while (max_context_->suffix) max_context_ = suffix(max_context_);
    // A pass can leave contexts with no successors, which the next pass may then free, so passes
    // repeat until at most three quarters of the memory is used.
    do {
      cut_off(max_context_, 0);
      mem_.expand_text_area();
    } while (mem_.used_memory() > 3 * (mem_.size() >> 2));
    mem_.glue_count = 0;
    order_fall_ = max_order_;
  }

  // Rescales a context's frequencies after its symbol list shrank from old_nu units.
  void refresh(Context* c, unsigned old_nu, bool scale) {
    unsigned i = c->num_stats;
    auto* s = static_cast<State*>(mem_.shrink_units(stats(c), old_nu, (i + 2) >> 1));
    c->stats = ref(s);
    const unsigned sc = scale ? 1 : 0;
    unsigned flags = (c->flags & (0x10 + 0x04 * sc)) + 0x08 * (s->symbol >= 0x40);
    // What remains of summ_freq after every listed symbol is subtracted is the escape share. The
    // weight of symbols already removed from the list ends up here too.
    unsigned esc_freq = c->summ_freq - s->freq;
    unsigned sum_freq = s->freq = static_cast<std::uint8_t>((s->freq + sc) >> sc);
    do {
      esc_freq -= (++s)->freq;
      sum_freq += s->freq = static_cast<std::uint8_t>((s->freq + sc) >> sc);
      flags |= 0x08 * (s->symbol >= 0x40);
    } while (--i);
    // With scaling the escape share is halved and rounded up like the frequencies, so 5 becomes 3.
    c->summ_freq = static_cast<std::uint16_t>(sum_freq + ((esc_freq + sc) >> sc));
    c->flags = static_cast<std::uint8_t>(flags);
  }

  // Drops successors that point into the text area and contexts beyond the model order;
  // returns the context's new reference, 0 when it went away.
  std::uint32_t cut_off(Context* c, unsigned order) {
    if (c->num_stats == 0) {
      State* s = one_state(c);
      // A successor at or above units_start is a context; below it is a text position, or 0 for
      // none.
      if (ptr(successor(s)) >= mem_.units_start) {
        if (order < max_order_)
          set_successor(s, cut_off(ctx(successor(s)), order + 1));
        else
          set_successor(s, 0);
        // A context left without a successor is still kept up to order 9; beyond that it is freed
        // and the caller stores 0 in its place.
        if (successor(s) || order <= 9) return ref(c);
      }
      mem_.special_free_unit(c);
      return 0;
    }
    const unsigned nu = (c->num_stats + 2u) >> 1;
    // The list may move, so state pointers are taken from stats(c) only after this.
    c->stats = ref(mem_.move_units_up(stats(c), nu));
    int i = c->num_stats;
    // Going from the end, each dropped state is swapped with the last one kept. That one has
    // already been visited, so none is skipped, and i ends as the index of the last kept state, or
    // -1.
    for (State* s = stats(c) + i; s >= stats(c); --s) {
      if (ptr(successor(s)) < mem_.units_start) {
        State* last = stats(c) + i--;
        set_successor(s, 0);
        swap_states(s, last);
      } else if (order < max_order_) {
        set_successor(s, cut_off(ctx(successor(s)), order + 1));
      } else {
        set_successor(s, 0);
      }
    }
    // At order 0 the list keeps its full length, so the root can still code any symbol.
    if (i != c->num_stats && order != 0) {
      c->num_stats = static_cast<std::uint8_t>(i);
      State* s = stats(c);
      if (i < 0) {
        mem_.free_units(s, nu);
        mem_.special_free_unit(c);
        return 0;
      }
      if (i == 0) {
        c->flags = static_cast<std::uint8_t>((c->flags & 0x10) + 0x08 * (s->symbol >= 0x40));
        *one_state(c) = *s;
        mem_.free_units(s, nu);
        one_state(c)->freq = static_cast<std::uint8_t>((one_state(c)->freq + 11u) >> 3);
      } else {
        refresh(c, nu, c->summ_freq > 16 * i);
      }
    }
    return ref(c);
  }

  // Turns a text position into real contexts, one for each context along the suffix chain whose
  // state for the symbol still points at that position. With skip set, the caller links
  // found_state_ itself. s1, when given, is the state in the first suffix, whose count
  // update_model has already raised. Returns the longest new context, or null when memory runs
  // out.
  Context* create_successors(bool skip, State* s1, Context* c) {
    const std::uint32_t up_branch = successor(found_state_);
    State* ps[kMaxOrder + 1];
    unsigned num_ps = 0;
    if (!skip) ps[num_ps++] = found_state_;
    while (c->suffix) {
      State* s;
      c = suffix(c);
      if (s1) {
        s = s1;
        s1 = nullptr;
      } else if (c->num_stats != 0) {
        for (s = stats(c); s->symbol != found_state_->symbol; ++s) {
        }
        if (s->freq < kMaxFreq - 9) {
          ++s->freq;
          ++c->summ_freq;
        }
      } else {
        s = one_state(c);
        s->freq = static_cast<std::uint8_t>(s->freq + ((!suffix(c)->num_stats) & (s->freq < 24)));
      }
      const std::uint32_t succ = successor(s);
      // This shorter context already has a real successor. It becomes the suffix of the new
      // contexts, or the result itself when none are needed.
      if (succ != up_branch) {
        c = ctx(succ);
        if (num_ps == 0) return c;
        break;
      }
      ps[num_ps++] = s;
    }

    State up{};
    // The text byte at the position is the symbol that followed last time. It becomes the only
    // symbol of each new context, with the next text position as its successor.
    up.symbol = *ptr(up_branch);
    set_successor(&up, up_branch + 1);
    const auto flags = static_cast<std::uint8_t>(0x10 * (found_state_->symbol >= 0x40) +
                                                 0x08 * (up.symbol >= 0x40));
    if (c->num_stats == 0) {
      up.freq = one_state(c)->freq;
    } else {
      State* s;
      for (s = stats(c); s->symbol != up.symbol; ++s) {
      }
      // The starting frequency follows the symbol's weight in the shorter context. With cf 10 and
      // s0 20 it is 2; with cf 30 and s0 20 it is 1 + 67 / 20 = 4.
      const std::uint32_t cf = s->freq - 1u;
      const std::uint32_t s0 = c->summ_freq - c->num_stats - cf;
      up.freq = static_cast<std::uint8_t>(
          1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((cf + 2 * s0 - 3) / s0)));
    }

    // Built from the shortest to the longest, because each new context needs the one before it as
    // its suffix.
    do {
      Context* c1;
      c1 = mem_.alloc_context();
      if (!c1) return nullptr;
      c1->num_stats = 0;
      c1->flags = flags;
      *one_state(c1) = up;
      c1->suffix = ref(c);
      set_successor(ps[--num_ps], ref(c1));
      c = c1;
    } while (num_ps != 0);
    return c;
  }

  // Handles a symbol that has no successor yet. It and its counterparts in shorter contexts are
  // pointed at the end of the text until one with a successor turns up, and order_fall_ grows by
  // one for each. Returns the context to go on from: the root if none had a successor, or null if
  // memory ran out.
  Context* reduce_order(State* s1, Context* c) {
    State* s = nullptr;
    Context* c1 = c;
    const std::uint32_t up_branch = ref(mem_.text);
    set_successor(found_state_, up_branch);
    ++order_fall_;
    for (;;) {
      if (s1) {
        c = suffix(c);
        s = s1;
        s1 = nullptr;
      } else {
        if (!c->suffix) return c;
        c = suffix(c);
        if (c->num_stats) {
          s = stats(c);
          if (s->symbol != found_state_->symbol) {
            do {
              ++s;
            } while (s->symbol != found_state_->symbol);
          }
          if (s->freq < kMaxFreq - 9) {
            s->freq += 2;
            c->summ_freq += 2;
          }
        } else {
          s = one_state(c);
          s->freq = static_cast<std::uint8_t>(s->freq + (s->freq < 32));
        }
      }
      if (successor(s)) break;
      set_successor(s, up_branch);
      ++order_fall_;
    }
    // The successor is still a text position, so contexts are built for it. create_successors
    // takes the symbol and position from found_state_, which is therefore lent out and put back.
    if (successor(s) <= up_branch) {
      State* s2 = found_state_;
      found_state_ = s;
      Context* cs = create_successors(false, nullptr, c);
      set_successor(s, cs ? ref(cs) : 0);
      found_state_ = s2;
    }
    // Only found_state_ was pointed at the new text position, and it now gets a real context, so
    // the byte update_model stored can be taken back.
    if (order_fall_ == 1 && c1 == max_context_) {
      set_successor(found_state_, successor(s));
      --mem_.text;
    }
    if (successor(s) == 0) return nullptr;
    return ctx(successor(s));
  }

  // Teaches the model the symbol just decoded. It first finds or builds the context to continue
  // from, then adds the symbol to every context from max_context_ down to min_context_, which
  // lacked it. On each failed allocation restore_model gets the first context not yet extended, so
  // that exactly the finished additions are undone.
  void update_model() {
    std::uint32_t f_successor = successor(found_state_);
    const unsigned f_freq = found_state_->freq;
    const std::uint8_t f_symbol = found_state_->symbol;
    State* s = nullptr;

    if (found_state_->freq < kMaxFreq / 4 && min_context_->suffix != 0) {
      Context* c = suffix(min_context_);
      if (c->num_stats == 0) {
        s = one_state(c);
        if (s->freq < 32) ++s->freq;
      } else {
        s = stats(c);
        if (s->symbol != f_symbol) {
          do {
            ++s;
          } while (s->symbol != f_symbol);
          // Moves the state ahead of its neighbour when it is as frequent, before the count is
          // raised. s must follow the swap, since it is passed on as the state already updated.
          if (s[0].freq >= s[-1].freq) {
            swap_states(&s[0], &s[-1]);
            --s;
          }
        }
        if (s->freq < kMaxFreq - 9) {
          s->freq += 2;
          c->summ_freq += 2;
        }
      }
    }

    Context* c = max_context_;
    if (order_fall_ == 0 && f_successor) {
      Context* cs = create_successors(true, s, min_context_);
      if (!cs) {
        set_successor(found_state_, 0);
        restore_model(c);
      } else {
        set_successor(found_state_, ref(cs));
        max_context_ = cs;
      }
      return;
    }

    *mem_.text++ = f_symbol;
    std::uint32_t succ = ref(mem_.text);
    // The text has grown into the units, so there is no room left for another position.
    if (mem_.text >= mem_.units_start) {
      restore_model(c);
      return;
    }

    if (!f_successor) {
      Context* cs = reduce_order(s, min_context_);
      if (!cs) {
        restore_model(c);
        return;
      }
      f_successor = ref(cs);
    } else if (ptr(f_successor) < mem_.units_start) {
      Context* cs = create_successors(false, s, min_context_);
      if (!cs) {
        restore_model(c);
        return;
      }
      f_successor = ref(cs);
    }

    // At full order the new states can point straight at the next context and need no text byte.
    // When max_context_ is min_context_, reduce_order does its own removal, so nothing is
    // subtracted here.
    if (--order_fall_ == 0) {
      succ = f_successor;
      mem_.text -= (max_context_ != min_context_);
    }

    const unsigned ns = min_context_->num_stats;
    const std::uint32_t s0 = min_context_->summ_freq - ns - f_freq;
    const auto flag = static_cast<std::uint8_t>(0x08 * (f_symbol >= 0x40));

    for (; c != min_context_; c = suffix(c)) {
      const unsigned ns1 = c->num_stats;
      if (ns1 != 0) {
        // A unit holds two states, so an odd num_stats means a full list. It moves only if the
        // next size falls in a larger block class; otherwise the present block already has room.
        if ((ns1 & 1) != 0) {
          const unsigned old_nu = (ns1 + 1) >> 1;
          const unsigned i = mem_.u2i(old_nu);
          if (i != mem_.u2i(old_nu + 1)) {
            void* p = mem_.alloc_units(i + 1);
            if (!p) {
              restore_model(c);
              return;
            }
            void* old = stats(c);
            std::memcpy(p, old, mem_.u2b(old_nu));
            mem_.insert_node(old, i);
            c->stats = ref(p);
          }
        }
        c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + (3 * ns1 + 1 < ns));
      } else {
        auto* s2 = static_cast<State*>(mem_.alloc_units(0));
        if (!s2) {
          restore_model(c);
          return;
        }
        *s2 = *one_state(c);
        // The state had to be copied out first, because stats and summ_freq share its storage.
        c->stats = ref(s2);
        // Below 30 the frequency doubles, so 5 becomes 10; from 30 up it becomes 120.
        if (s2->freq < kMaxFreq / 4 - 1)
          s2->freq = static_cast<std::uint8_t>(s2->freq << 1);
        else
          s2->freq = kMaxFreq - 4;
        c->summ_freq = static_cast<std::uint16_t>(s2->freq + init_esc_ + (ns > 2));
      }
      // The new symbol's frequency follows its weight where it was found. With f_freq 3, summ_freq
      // 20 and s0 10, cf is 156 and sf 30; 156 is under 180 but over 120, so the frequency is 3
      // and summ_freq rises to 24.
      std::uint32_t cf = 2 * f_freq * (c->summ_freq + 6u);
      const std::uint32_t sf = s0 + c->summ_freq;
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + 4);
      } else {
        cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
        c->summ_freq = static_cast<std::uint16_t>(c->summ_freq + cf);
      }
      State* s2 = stats(c) + ns1 + 1;
      set_successor(s2, succ);
      s2->symbol = f_symbol;
      s2->freq = static_cast<std::uint8_t>(cf);
      c->flags |= flag;
      c->num_stats = static_cast<std::uint8_t>(ns1 + 1);
    }
    max_context_ = min_context_ = ctx(f_successor);
  }

  // Halves the frequencies of min_context_ once one passes kMaxFreq. The found symbol goes to the
  // front and the rest are sorted again by falling frequency as they are halved.
  void rescale() {
    State* st = stats(min_context_);
    State* s = found_state_;
    if (s != st) {
      const State tmp = *s;
      do {
        s[0] = s[-1];
      } while (--s != st);
      *s = tmp;
    }
    unsigned esc_freq = min_context_->summ_freq - s->freq;
    s->freq += 4;
    // Away from full order the halving rounds up, so a frequency of 1 survives. At full order it
    // becomes 0 and the symbol is dropped below. A frequency of 125 gives 129, then 65 or 64.
    const unsigned adder = order_fall_ != 0;
    s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
    unsigned sum_freq = s->freq;

    unsigned i = min_context_->num_stats;
    do {
      esc_freq -= (++s)->freq;
      s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
      sum_freq += s->freq;
      if (s[0].freq > s[-1].freq) {
        State* s1 = s;
        const State tmp = *s1;
        do {
          s1[0] = s1[-1];
        } while (--s1 != st && tmp.freq > s1[-1].freq);
        *s1 = tmp;
      }
    } while (--i);

    // Sorting has put the zero frequencies last. Each one dropped adds 1 to the escape share, and
    // i is 0 here because the loop above ran it down.
    if (s->freq == 0) {
      const unsigned num_stats = min_context_->num_stats;
      do {
        ++i;
      } while ((--s)->freq == 0);
      esc_freq += i;
      min_context_->num_stats = static_cast<std::uint8_t>(min_context_->num_stats - i);
      if (min_context_->num_stats == 0) {
        State tmp = *st;
        // The survivor's frequency is scaled against the escape share: 64 with an escape share of
        // 5 gives 132 / 5 = 26, under the cap of 41.
        tmp.freq = static_cast<std::uint8_t>((2 * tmp.freq + esc_freq - 1) / esc_freq);
        if (tmp.freq > kMaxFreq / 3) tmp.freq = kMaxFreq / 3;
        mem_.insert_node(st, mem_.u2i((num_stats + 2) >> 1));
        min_context_->flags =
            static_cast<std::uint8_t>((min_context_->flags & 0x10) + 0x08 * (tmp.symbol >= 0x40));
        *(found_state_ = one_state(min_context_)) = tmp;
        return;
      }
      const unsigned n0 = (num_stats + 2) >> 1;
      const unsigned n1 = (min_context_->num_stats + 2) >> 1;
      if (n0 != n1) min_context_->stats = ref(mem_.shrink_units(st, n0, n1));
      min_context_->flags &= static_cast<std::uint8_t>(~0x08);
      s = stats(min_context_);
      min_context_->flags |= static_cast<std::uint8_t>(0x08 * (s->symbol >= 0x40));
      i = min_context_->num_stats;
      do {
        min_context_->flags |= static_cast<std::uint8_t>(0x08 * ((++s)->symbol >= 0x40));
      } while (--i);
    }
    min_context_->summ_freq = static_cast<std::uint16_t>(sum_freq + esc_freq - (esc_freq >> 1));
    min_context_->flags |= 0x04;
    // The list may have moved. The found symbol is still first, as its frequency was above all the
    // others.
    found_state_ = stats(min_context_);
  }

  // At full order with a real context as successor, the model just steps to it. Otherwise
  // update_model has to extend the tree first.
  void next_context() {
    Context* c = ctx(successor(found_state_));
    if (order_fall_ == 0 && reinterpret_cast<std::uint8_t*>(c) >= mem_.units_start) {
      min_context_ = max_context_ = c;
    } else {
      update_model();
      min_context_ = max_context_;
    }
  }

  void update1() {
    State* s = found_state_;
    s->freq += 4;
    min_context_->summ_freq += 4;
    if (s[0].freq > s[-1].freq) {
      swap_states(&s[0], &s[-1]);
      found_state_ = --s;
      // A frequency above kMaxFreq must exceed its neighbour's, which is within the limit, so
      // testing inside the swap is enough.
      if (s->freq > kMaxFreq) rescale();
    }
    next_context();
  }

  void update1_0() {
    // Must be worked out before the counts are raised. It records whether the first symbol held at
    // least half of the total.
    prev_success_ = (2u * found_state_->freq >= min_context_->summ_freq);
    run_length_ += prev_success_;
    min_context_->summ_freq += 4;
    if ((found_state_->freq += 4) > kMaxFreq) rescale();
    next_context();
  }

  void update_bin() {
    // The cap of 196 keeps freq - 1 at 195 or less, which is class 24, the last row of bin_summ_.
    found_state_->freq = static_cast<std::uint8_t>(found_state_->freq + (found_state_->freq < 196));
    prev_success_ = 1;
    ++run_length_;
    next_context();
  }

  // Used after at least one escape, so order_fall_ is above 0 and the shortcut in next_context
  // could not apply.
  void update2() {
    min_context_->summ_freq += 4;
    if ((found_state_->freq += 4) > kMaxFreq) rescale();
    run_length_ = init_rl_;
    update_model();
    min_context_ = max_context_;
  }

  // Picks the escape estimate for the symbols not yet masked, and takes the mean out of summ. If
  // the escape is then coded, decode_symbol adds the whole total back, so escapes raise the
  // estimate and hits lower it.
  See* make_esc_freq(unsigned num_masked, std::uint32_t& esc_freq) {
    Context* mc = min_context_;
    const unsigned num_stats = mc->num_stats;
    // A full list of 256 symbols uses a fixed escape frequency, and returns before the suffix is
    // read, as the root has none.
    if (num_stats == 0xFF) {
      esc_freq = 1;
      return &dummy_see_;
    }
    // Two comparisons give 0 to 3 and the flags add 0x04, 0x08 and 0x10, so the column stays below
    // 32.
    See* see = &see_[ns2indx_[num_stats + 2] - 3]
                    [(mc->summ_freq > 11 * (num_stats + 1)) +
                     2 * (2 * num_stats < suffix(mc)->num_stats + num_masked) + mc->flags];
    const unsigned r = see->summ >> see->shift;
    see->summ = static_cast<std::uint16_t>(see->summ - r);
    esc_freq = r + (r == 0);
    return see;
  }

  // --- range decoder ----------------------------------------------------------------------
  std::uint32_t next_byte() {
    if (pos_ == cur_.size()) {
      in_->consume(pos_);
      pos_ = 0;
      auto avail = in_->fill();
      // Input errors travel as strings and format errors as Failure; PpmdDecoder::decode catches
      // both.
      if (!avail) throw std::move(avail).error();
      cur_ = *avail;
      // The coder reads no further than the encoder's final flush; allow a few zeros past
      // the stored data for a shorter flush, then call the stream short.
      if (cur_.empty()) {
        // Four zeros are supplied over the whole stream, and the fifth read past the end fails.
        if (++zeros_past_end_ > 4) throw Failure{"PPMd data ends before the entry's size"};
        return 0;
      }
    }
    return cur_[pos_++];
  }

  // Leaves range_ divided by total, and decode relies on that, so each call must be followed by
  // decode with parts of the same total. The result can reach total or more on damaged data, which
  // callers have to check.
  std::uint32_t threshold(std::uint32_t total) {
    range_ /= total;
    if (range_ == 0) throw Failure{"PPMd data is corrupt"};
    return code_ / range_;
  }

  // Narrows the range to the chosen part, then shifts bytes in. code_ is kept relative to low_, so
  // both move by start.
  void decode(std::uint32_t start, std::uint32_t size) {
    start *= range_;
    low_ += start;
    code_ -= start;
    range_ *= size;
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBot) break;
        // The range is small but straddles a change of the top byte, so it is cut at the boundary.
        // With low_ 0x12FFF000 and range_ 0x2000 it becomes 0x1000, ending at 0x13000000.
        range_ = (0u - low_) & (kBot - 1);
      }
      code_ = (code_ << 8) | next_byte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

  CompressedInput* in_;
  std::span<const std::uint8_t> cur_;
  std::size_t pos_ = 0;

  std::uint32_t range_ = 0, code_ = 0, low_ = 0;

  unsigned zeros_past_end_ = 0;

  ppmd::Memory mem_;
  std::array<std::uint8_t, 256> ns2bsindx_{};
  std::array<std::uint8_t, 260> ns2indx_{};

  // min_context_ is where the current symbol is being decoded and max_context_ the longest context
  // for this position. They are equal when a symbol starts, and escapes move only min_context_
  // down.
  Context* min_context_ = nullptr;
  Context* max_context_ = nullptr;
  State* found_state_ = nullptr;
  // How far the current context is below the full order; 0 means full order.
  unsigned order_fall_ = 0;
  unsigned init_esc_ = 0;
  unsigned prev_success_ = 0;
  unsigned max_order_;
  unsigned restore_method_;
  std::int32_t run_length_ = 0;
  std::int32_t init_rl_ = 0;
  See dummy_see_{};
  See see_[24][32]{};
  std::uint16_t bin_summ_[25][64]{};
};

// Returns the next byte, -1 when an escape leaves the root, or -2 when the code matches no symbol
// or escape.
int Model::decode_symbol() {
  std::uint8_t char_mask[256];  // 0xFF while the symbol may still be coded here, 0 once masked
  if (min_context_->num_stats != 0) {
    State* s = stats(min_context_);
    std::uint32_t count = threshold(min_context_->summ_freq);
    std::uint32_t hi_cnt = s->freq;
    if (count < hi_cnt) {
      decode(0, s->freq);
      found_state_ = s;
      const std::uint8_t symbol = s->symbol;
      update1_0();
      return symbol;
    }
    prev_success_ = 0;
    unsigned i = min_context_->num_stats;
    do {
      if ((hi_cnt += (++s)->freq) > count) {
        decode(hi_cnt - s->freq, s->freq);
        found_state_ = s;
        const std::uint8_t symbol = s->symbol;
        update1();
        return symbol;
      }
    } while (--i);
    if (count >= min_context_->summ_freq) return -2;
    // The escape takes the part of the total above all the symbols.
    decode(hi_cnt, min_context_->summ_freq - hi_cnt);
    std::memset(char_mask, 0xFF, sizeof char_mask);
    char_mask[s->symbol] = 0;
    i = min_context_->num_stats;
    do {
      char_mask[(--s)->symbol] = 0;
    } while (--i);
  } else {
    State* one = one_state(min_context_);
    // The suffix class and prev_success_ give 0 to 7, the flags add up to 0x18, and a negative run
    // length adds 0x20, so the column is at most 63.
    std::uint16_t* prob = &bin_summ_[ns2indx_[one->freq - 1]]
                                    [ns2bsindx_[suffix(min_context_)->num_stats] + prev_success_ +
                                     min_context_->flags + ((run_length_ >> 26) & 0x20)];
    range_ >>= 14;  // total kBinScale: a product instead of a division
    // *prob is the symbol's share of kBinScale and moves by about 1/128 each time: 8192 becomes
    // 8256 after a hit and 8128 after a miss.
    if (code_ < range_ * *prob) {
      decode(0, *prob);
      *prob = static_cast<std::uint16_t>(*prob + (1 << kIntBits) - ((*prob + (1 << 5)) >> 7));
      found_state_ = one;
      const std::uint8_t symbol = one->symbol;
      update_bin();
      return symbol;
    }
    decode(*prob, kBinScale - *prob);
    *prob = static_cast<std::uint16_t>(*prob - ((*prob + (1 << 5)) >> 7));
    // init_esc_ is the escape count update_model gives a context that grows to two symbols. A
    // share of 8128 selects entry 7.
    init_esc_ = kExpEscape[*prob >> 10];
    std::memset(char_mask, 0xFF, sizeof char_mask);
    char_mask[one->symbol] = 0;
    prev_success_ = 0;
  }
  for (;;) {
    const unsigned num_masked = min_context_->num_stats;
    // A shorter context holds at least the symbols of the longer one, so an equal count means all
    // of them are masked and there is nothing to code there. A smaller count can only come from
    // damaged data.
    do {
      ++order_fall_;
      if (!min_context_->suffix) return -1;
      min_context_ = suffix(min_context_);
    } while (min_context_->num_stats == num_masked);
    if (min_context_->num_stats < num_masked) throw Failure{"PPMd data is corrupt"};
    // Masked symbols count for nothing: their mask byte is 0, the others' 0xFF.
    State* const first = stats(min_context_);
    State* const end = first + min_context_->num_stats + 1;
    // Running totals at the end of each group of 16 states narrow the search for the coded one.
    std::uint32_t group_total[16];
    std::uint32_t hi_cnt = 0;
    unsigned groups = 0;
    for (State* s = first; s != end;) {
      State* const stop = end - s > 16 ? s + 16 : end;
      for (; s != stop; ++s) hi_cnt += s->freq & char_mask[s->symbol];
      group_total[groups++] = hi_cnt;
    }

    std::uint32_t freq_sum = 0;
    See* see = make_esc_freq(num_masked, freq_sum);
    freq_sum += hi_cnt;
    const std::uint32_t count = threshold(freq_sum);
    if (count < hi_cnt) {
      // Finds the first group whose running total exceeds count, then steps through its states.
      // With totals 40 and 75 and a count of 50, the search starts at state 16 from 40. Masked
      // states add nothing, so it cannot stop on one.
      unsigned g = 0;
      while (group_total[g] <= count) ++g;
      State* s = first + 16 * g;
      hi_cnt = g == 0 ? 0 : group_total[g - 1];
      while ((hi_cnt += s->freq & char_mask[s->symbol]) <= count) ++s;
      decode(hi_cnt - s->freq, s->freq);
      see->update();
      found_state_ = s;
      const std::uint8_t symbol = s->symbol;
      update2();
      return symbol;
    }
    if (count >= freq_sum) return -2;
    decode(hi_cnt, freq_sum - hi_cnt);
    see->summ = static_cast<std::uint16_t>(see->summ + freq_sum);
    for (State* s = first; s != end; ++s) char_mask[s->symbol] = 0;
  }
}

class PpmdDecoder final : public Decoder {
 public:
  explicit PpmdDecoder(std::uint64_t size) : left_(size) {}

  // The model's memory is kept for the next stream when that asks for the same size.
  bool restart(std::uint64_t size) override {
    // The next decode reads a new header. model_ stays, so that start can reuse its memory.
    left_ = size;
    started_ = false;
    attached_ = false;
    error_.reset();
    return true;
  }

  Result<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    // After a failure the model may be half-started; it is not used again in this stream.
    if (error_) return Err(*error_);
    std::size_t produced = 0;
    try {
      if (!started_) {
        start(in);
        started_ = true;
      }
      model_->set_input(in);
      while (produced < out.size() && left_ > 0) {
        const int sym = model_->decode_symbol();
        // -1 is the end mark, -2 an impossible code: both mean the data does not fit the size.
        if (sym == -1) throw Failure{"PPMd data ends before the entry's size"};
        if (sym < 0) throw Failure{"PPMd data is corrupt"};
        out[produced++] = static_cast<std::uint8_t>(sym);
        --left_;
      }
    } catch (const Failure& f) {
      error_ = f.message;
    } catch (const std::string& io) {
      error_ = io;
    }
    if (error_) {
      // Before start has attached the model, it may be null or still point at the previous
      // stream's input.
      if (attached_) model_->release_input();
      return Err(*error_);
    }
    model_->release_input();
    return produced;
  }

 private:
  void start(CompressedInput& in) {
    std::uint8_t head[2];
    // Reads byte by byte, because fill may offer only one byte at a time.
    for (auto& b : head) {
      auto avail = in.fill();
      if (!avail) throw std::move(avail).error();
      if (avail->empty()) throw Failure{"PPMd data ends before the entry's size"};
      b = (*avail)[0];
      in.consume(1);
    }
    // A word of 0x1315 gives order 6, 0x31 + 1 = 50 MiB of memory and restoration method 1.
    const unsigned word = head[0] | (head[1] << 8);
    const unsigned order = (word & 0x0F) + 1;
    const std::uint32_t memory = ((word >> 4) & 0xFF) + 1;
    const unsigned restore = word >> 12;
    if (order < kMinOrder) throw Failure{"invalid PPMd header: model order below 2"};
    if (restore > 2) throw Failure{"invalid PPMd header: unknown model restoration method"};
    if (restore == 2) throw Failure{"unsupported PPMd model restoration method (freeze)"};
    if (model_ && model_->memory_size() == memory << 20) {
      model_->reuse(order, restore, in);
    } else {
      // Frees the old model first, so that two arenas are not held at once.
      model_.reset();
      model_ = std::make_unique<Model>(memory << 20, order, restore, in);
    }
    attached_ = true;
    model_->start_decoder();
  }

  std::uint64_t left_;
  bool started_ = false;
  bool attached_ = false;  // the model reads this stream's input
  std::unique_ptr<Model> model_;
  std::optional<std::string> error_;
};

}  // namespace

std::unique_ptr<Decoder> make_ppmd_decoder(std::uint64_t size) {
  return std::make_unique<PpmdDecoder>(size);
}

}  // namespace ostrel::zip

#pragma once
// The PPMd model's memory: one byte arena holding the text area (recent symbols, growing up
// from the bottom) and 12-byte units for contexts and symbol lists (from the top down, with
// free lists by block size). The model's decisions depend on when and how this memory runs
// out, so it must behave exactly as the encoder's: same block classes, splitting, gluing and
// text-area growth. Records overlay the arena (built without strict aliasing).

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ostrel::zip::ppmd {

constexpr unsigned kUnitSize = 12;
constexpr unsigned kNumIndexes = 38;  // block classes, 1 to 128 units

// Thrown inside the decoder for a stream or parameter fault; the message is the error text.
struct Failure {
  const char* message;
};

#pragma pack(push, 1)
struct State {
  std::uint8_t symbol;
  std::uint8_t freq;
  std::uint16_t successor_low;
  std::uint16_t successor_high;
};
struct Context {
  std::uint8_t num_stats;  // symbols minus one
  std::uint8_t flags;
  std::uint16_t summ_freq;  // a one-symbol context keeps its State here instead
  std::uint32_t stats;
  std::uint32_t suffix;
};
#pragma pack(pop)
static_assert(sizeof(State) == 6 && sizeof(Context) == 12);

class Memory {
 public:
  // `size` bytes of model memory, taken from the system only as the model grows into it.
  explicit Memory(std::uint32_t size);

  // Empties the units and the text area.
  void reset();

  std::uint8_t* ptr(std::uint32_t ref) { return base_ + ref; }
  std::uint32_t ref(const void* p) const {
    return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - base_);
  }
  std::uint32_t size() const { return size_; }
  std::uint8_t* text_start() { return base_ + align_offset_; }

  unsigned i2u(unsigned indx) const { return indx2units_[indx]; }
  unsigned u2i(unsigned nu) const { return units2indx_[nu - 1]; }
  static std::uint32_t u2b(unsigned nu) { return nu * kUnitSize; }

  // Null when memory has run out.
  void* alloc_units(unsigned indx);
  Context* alloc_context();
  void insert_node(void* p, unsigned indx);
  void free_units(void* p, unsigned nu) { insert_node(p, u2i(nu)); }
  // A unit at the bottom of the units area goes back to the text area instead.
  void special_free_unit(void* p);
  void* shrink_units(void* old, unsigned old_nu, unsigned new_nu);
  // Moves a block near the bottom of the units area to a lower free block, so the text area
  // can later grow over the gap.
  void* move_units_up(void* old, unsigned nu);
  // Free blocks at the bottom of the units area join the text area.
  void expand_text_area();
  std::uint32_t used_memory() const;

  // The areas, moved by the model as it writes text and places its root.
  std::uint8_t* text = nullptr;  // next free byte of the text area
  std::uint8_t* units_start = nullptr;
  std::uint8_t* lo_unit = nullptr;  // the unallocated gap between the two unit areas
  std::uint8_t* hi_unit = nullptr;
  std::uint32_t glue_count = 0;  // allocations from the gap left before free blocks are glued

 private:
  struct Node;
  Node* node(std::uint32_t r);
  void* remove_node(unsigned indx);
  void split_block(void* p, unsigned old_indx, unsigned new_indx);
  void glue_free_blocks();
  void* alloc_units_rare(unsigned indx);

  struct FreeArena {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], FreeArena> arena_;
  std::uint8_t* base_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t align_offset_ = 0;
  std::array<std::uint32_t, kNumIndexes> free_list_{};
  std::array<std::uint32_t, kNumIndexes> stamps_{};  // blocks on each free list
  std::array<std::uint8_t, kNumIndexes> indx2units_{};
  std::array<std::uint8_t, 128> units2indx_{};
};

}  // namespace ostrel::zip::ppmd

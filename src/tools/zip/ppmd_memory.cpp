/*
 * Carves one arena into a text area at the bottom and 12-byte units above it, linking free blocks
 * by offsets from base_ with 0 as null. alloc_units tries the free list of the wanted class, then
 * the gap between lo_unit and hi_unit, then alloc_units_rare, which glues, splits a larger block
 * or takes space above the text. Freed blocks return to the lists, or to the text area when they
 * lie at units_start.
 */
#include "tools/zip/ppmd_memory.h"

#include <cstring>

namespace ostrel::zip::ppmd {

namespace {
// Gluing and expand_text_area tell a free block from a live one by these first four bytes alone,
// so live records must not begin with four 0xFF bytes.
constexpr std::uint32_t kEmptyNode = 0xFFFFFFFF;
}  // namespace

// A free block: the stamp marks it free for gluing, nu is its length in units.
struct Memory::Node {
  std::uint32_t stamp;
  std::uint32_t next;
  std::uint32_t nu;
};
static_assert(sizeof(std::uint32_t) * 3 == kUnitSize);

// The offset is 1 to 4, so no block has reference 0, and the top of the units falls on a multiple
// of 4.
Memory::Memory(std::uint32_t size) : size_(size), align_offset_(4 - (size & 3)) {
  for (unsigned i = 0, k = 0; i < kNumIndexes; ++i) {
    // Class sizes rise by 1 up to 4 units, by 2 up to 12, by 3 up to 24 and by 4 up to 128. A
    // request for 5 units maps to index 4, a block of 6.
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    do {
      units2indx_[k++] = static_cast<std::uint8_t>(i);
    } while (--step);
    indx2units_[i] = static_cast<std::uint8_t>(k);
  }
  // Zeroed lazily by the system: only the part the model grows into takes memory.
  arena_.reset(static_cast<std::uint8_t*>(std::calloc(align_offset_ + size + 2 * kUnitSize, 1)));
  if (!arena_) throw Failure{"not enough memory for the PPMd model"};
  base_ = arena_.get();
  reset();
}

void Memory::reset() {
  free_list_.fill(0);
  stamps_.fill(0);
  text = text_start();
  hi_unit = text + size_;
  // Units get about seven eighths, in whole units: of 960 bytes, 840 go to units and 120 to text.
  lo_unit = units_start = hi_unit - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count = 0;
}

Memory::Node* Memory::node(std::uint32_t r) { return reinterpret_cast<Node*>(base_ + r); }

void Memory::insert_node(void* p, unsigned indx) {
  auto* n = static_cast<Node*>(p);
  n->stamp = kEmptyNode;
  n->next = free_list_[indx];
  n->nu = i2u(indx);
  free_list_[indx] = ref(p);
  ++stamps_[indx];
}

void* Memory::remove_node(unsigned indx) {
  Node* n = node(free_list_[indx]);
  free_list_[indx] = n->next;
  --stamps_[indx];
  return n;
}

void Memory::split_block(void* p, unsigned old_indx, unsigned new_indx) {
  const unsigned nu = i2u(old_indx) - i2u(new_indx);
  auto* rest = static_cast<std::uint8_t*>(p) + u2b(i2u(new_indx));
  unsigned i = u2i(nu);
  // The rest may match no class: 15 units cut to 4 leave 11, filed as 10 plus 1. That last piece
  // has 1 to 3 units, where the class index is the size minus one.
  if (i2u(i) != nu) {
    const unsigned k = i2u(--i);
    insert_node(rest + u2b(k), nu - k - 1);
  }
  insert_node(rest, i);
}

// Joins adjacent free blocks and refiles them; the unit at lo_unit stops a run (the root
// context at the very top stops the last one).
void Memory::glue_free_blocks() {
  std::uint32_t head = 0;
  std::uint32_t* prev = &head;
  glue_count = 1 << 13;
  stamps_.fill(0);
  // The gap may still hold an old stamp, since reset clears no arena bytes.
  if (lo_unit != hi_unit) reinterpret_cast<Node*>(lo_unit)->stamp = 0;
  for (unsigned i = 0; i < kNumIndexes; ++i) {
    std::uint32_t next = free_list_[i];
    free_list_[i] = 0;
    while (next != 0) {
      Node* n = node(next);
      if (n->nu != 0) {
        *prev = next;
        prev = &n->next;
        for (;;) {
          Node* n2 = n + n->nu;
          if (n2->stamp != kEmptyNode) break;
          n->nu += n2->nu;
          // A swallowed block keeps its next link, so the list running through it stays whole;
          // length 0 makes both passes skip it.
          n2->nu = 0;
        }
      }
      next = n->next;
    }
  }
  *prev = 0;
  while (head != 0) {
    Node* n = node(head);
    head = n->next;
    unsigned nu = n->nu;
    if (nu == 0) continue;
    for (; nu > 128; nu -= 128, n += 128) insert_node(n, kNumIndexes - 1);
    unsigned i = u2i(nu);
    if (i2u(i) != nu) {
      const unsigned k = i2u(--i);
      insert_node(n + k, nu - k - 1);
    }
    insert_node(n, i);
  }
}

void* Memory::alloc_units_rare(unsigned indx) {
  if (glue_count == 0) {
    glue_free_blocks();
    if (free_list_[indx] != 0) return remove_node(indx);
  }
  unsigned i = indx;
  do {
    // No larger block is free, so the units area grows down towards the text; the strict
    // comparison leaves at least one byte between them.
    if (++i == kNumIndexes) {
      const std::uint32_t bytes = u2b(i2u(indx));
      --glue_count;
      if (static_cast<std::uint32_t>(units_start - text) > bytes) {
        units_start -= bytes;
        return units_start;
      }
      return nullptr;
    }
  } while (free_list_[i] == 0);
  void* p = remove_node(i);
  split_block(p, i, indx);
  return p;
}

void* Memory::alloc_units(unsigned indx) {
  if (free_list_[indx] != 0) return remove_node(indx);
  const std::uint32_t bytes = u2b(i2u(indx));
  if (bytes <= static_cast<std::uint32_t>(hi_unit - lo_unit)) {
    void* p = lo_unit;
    lo_unit += bytes;
    return p;
  }
  return alloc_units_rare(indx);
}

Context* Memory::alloc_context() {
  if (hi_unit != lo_unit) return reinterpret_cast<Context*>(hi_unit -= kUnitSize);
  if (free_list_[0] != 0) return static_cast<Context*>(remove_node(0));
  return static_cast<Context*>(alloc_units_rare(0));
}

void* Memory::shrink_units(void* old, unsigned old_nu, unsigned new_nu) {
  const unsigned i0 = u2i(old_nu);
  const unsigned i1 = u2i(new_nu);
  if (i0 == i1) return old;
  if (free_list_[i1] != 0) {
    void* p = remove_node(i1);
    std::memmove(p, old, u2b(new_nu));
    insert_node(old, i0);
    return p;
  }
  split_block(old, i0, i1);
  return old;
}

std::uint32_t Memory::used_memory() const {
  std::uint32_t free_units = 0;
  for (unsigned i = 0; i < kNumIndexes; ++i) free_units += stamps_[i] * indx2units_[i];
  return size_ - static_cast<std::uint32_t>(hi_unit - lo_unit) -
         static_cast<std::uint32_t>(units_start - text) - u2b(free_units);
}

void Memory::special_free_unit(void* p) {
  if (p != units_start)
    insert_node(p, 0);
  else
    units_start += kUnitSize;
}

void* Memory::move_units_up(void* old, unsigned nu) {
  const unsigned indx = u2i(nu);
  // An empty list has head 0, below any block, so this test also keeps remove_node off empty
  // lists. A block moves only to a higher address.
  if (static_cast<std::uint8_t*>(old) > units_start + 16 * 1024 || ref(old) > free_list_[indx])
    return old;
  void* p = remove_node(indx);
  std::memmove(p, old, u2b(nu));
  if (old != units_start)
    insert_node(old, indx);
  else
    units_start += u2b(i2u(indx));
  return p;
}

void Memory::expand_text_area() {
  std::array<std::uint32_t, kNumIndexes> count{};
  if (lo_unit != hi_unit) reinterpret_cast<Node*>(lo_unit)->stamp = 0;
  Node* n = reinterpret_cast<Node*>(units_start);
  for (; n->stamp == kEmptyNode; n += n->nu) {
    // Zero marks a block as absorbed; the counts let the unlinking below stop once a class has
    // lost all its marked blocks.
    n->stamp = 0;
    ++count[u2i(n->nu)];
  }
  units_start = reinterpret_cast<std::uint8_t*>(n);
  for (unsigned i = 0; i < kNumIndexes; ++i) {
    std::uint32_t* link = &free_list_[i];
    while (count[i] != 0 && *link != 0) {
      Node* f = node(*link);
      if (f->stamp == 0) {
        *link = f->next;
        --stamps_[i];
        --count[i];
      } else {
        link = &f->next;
      }
    }
  }
}

}  // namespace ostrel::zip::ppmd

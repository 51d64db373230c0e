/*
 * Finds the product version in a PE image through a read callback, fetching just the headers,
 * tables and data it needs. Image::open must succeed first: it records the resource range and the
 * sections, by which later reads turn relative virtual addresses into file offsets. The resource
 * tree then leads to the raw version data, whose nested blocks are followed down by key. A step
 * that fails ends the search with none. The result stays UTF-16; turning it into UTF-8 is a
 * separate call.
 */
#include "platform/pe_version.h"

#include <algorithm>
#include <vector>

namespace ostrel::platform {
namespace {

constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionId = 1;     // VS_VERSION_INFO
constexpr std::uint32_t kHighBit = 0x80000000u;
// A version block states its length in 16 bits, so the whole resource fits in 64 KiB.
constexpr std::size_t kMaxVersionData = 0xFFFF;

// Little-endian: the bytes 34 12 give 0x1234. Nothing is checked here, so the caller must know
// that `at` + 1 lies inside `b`.
std::uint16_t u16_at(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32_at(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16_at(b, at)) | static_cast<std::uint32_t>(u16_at(b, at + 2))
                                                         << 16;
}

// Maps addresses to the file: virtual_address + n is found at file_offset + n, for n below extent.
struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t extent = 0;  // mapped bytes backed by the file
  std::uint32_t file_offset = 0;
};

// Keeps only a reference to the callback, which must outlive the object. Reads by address find
// nothing until open() has filled in the sections.
class Image {
 public:
  explicit Image(const ImageBytes& read) : read_(read) {}

  // The size is checked again after the callback, because callers index into `out` up to `size`
  // without further tests.
  bool read(std::uint64_t offset, std::size_t size, std::string& out) const {
    out.clear();
    return read_(offset, size, out) && out.size() == size;
  }

  // Reads the PE headers and section table; false for anything that is not a PE image.
  bool open() {
    std::string b;
    // The DOS header is 64 bytes long and holds the offset of the PE header at 0x3C.
    if (!read(0, 64, b) || b[0] != 'M' || b[1] != 'Z') return false;
    const std::uint64_t pe = u32_at(b, 0x3C);
    // Four signature bytes and the 20-byte file header. The signature's length is given because it
    // contains NULs.
    if (!read(pe, 24, b) || b.substr(0, 4) != std::string_view("PE\0\0", 4)) return false;
    const std::uint16_t sections = u16_at(b, 6);
    const std::uint16_t optional_size = u16_at(b, 20);
    const std::uint64_t optional = pe + 24;

    std::string opt;
    // At least two bytes are needed for the format number read next.
    if (!read(optional, optional_size, opt) || optional_size < 2) return false;
    std::size_t count_at = 0;
    switch (u16_at(opt, 0)) {
      case 0x10B:  // PE32
        count_at = 92;
        break;
      case 0x20B:  // PE32+
        count_at = 108;
        break;
      default:
        return false;
    }
    // The directory entries, 8 bytes each, follow the 4-byte count. For PE32 they start at 96, so
    // the resource entry is at 96 + 16 = 112 and the header must have at least 120 bytes.
    const std::size_t dirs_at = count_at + 4;
    const std::size_t entry_at = dirs_at + 8 * kResourceDirectoryIndex;
    if (opt.size() < entry_at + 8 || u32_at(opt, count_at) <= kResourceDirectoryIndex) {
      return false;
    }
    resource_rva_ = u32_at(opt, entry_at);
    resource_size_ = u32_at(opt, entry_at + 4);
    if (resource_rva_ == 0 || resource_size_ == 0) return false;

    std::string table;
    // The section table starts where the optional header ends by its stated size, with 40 bytes
    // for each section.
    if (!read(optional + optional_size, std::size_t{40} * sections, table)) return false;
    for (std::size_t i = 0; i < sections; ++i) {
      const std::string_view s(table.data() + 40 * i, 40);
      const std::uint32_t virtual_size = u32_at(s, 8);
      const std::uint32_t raw_size = u32_at(s, 16);
      // Raw data may be padded past the real content: virtual size 0x1234 with raw size 0x1400
      // gives 0x1234. A virtual size of 0 leaves the raw size in force.
      sections_.push_back({u32_at(s, 12),
                           virtual_size != 0 && virtual_size < raw_size ? virtual_size : raw_size,
                           u32_at(s, 20)});
    }
    return true;
  }

  // Reads `size` bytes at a relative virtual address; the range must lie in one section's data.
  bool read_rva(std::uint64_t rva, std::size_t size, std::string& out) const {
    for (const auto& s : sections_) {
      // The sums are 64-bit, so addresses near the top of the 32-bit range cannot wrap round and
      // pass the test.
      if (rva >= s.virtual_address && rva + size <= std::uint64_t{s.virtual_address} + s.extent) {
        return read(s.file_offset + (rva - s.virtual_address), size, out);
      }
    }
    return false;
  }

  // Reads `size` bytes at `offset` inside the resource data.
  bool read_resource(std::uint64_t offset, std::size_t size, std::string& out) const {
    if (offset + size > resource_size_) return false;
    return read_rva(resource_rva_ + offset, size, out);
  }

  // The entry of the resource directory at `offset` whose numeric id is `id` (or the first entry
  // when `id` is none): its target offset, with the sub-directory bit.
  std::optional<std::uint32_t> directory_entry(std::uint32_t offset,
                                               std::optional<std::uint32_t> id) const {
    std::string b;
    if (!read_resource(offset, 16, b)) return std::nullopt;
    const std::size_t named = u16_at(b, 12);
    // Both counts are 16-bit, so a damaged directory can ask for just under 1 MiB of entries at
    // most.
    const std::size_t total = named + u16_at(b, 14);
    std::string entries;
    if (!read_resource(offset + 16, 8 * total, entries)) return std::nullopt;
    // Named entries come first; an id is only looked for among the numbered ones.
    for (std::size_t i = id ? named : 0; i < total; ++i) {
      const std::uint32_t name = u32_at(entries, 8 * i);
      if (!id || ((name & kHighBit) == 0 && name == *id)) return u32_at(entries, 8 * i + 4);
    }
    return std::nullopt;
  }

  // The bytes of the version resource: type RT_VERSION, id 1, its first language.
  std::optional<std::string> version_data() const {
    // The levels are type, name and language. The first two must lead to a sub-directory (high bit
    // set), the last to a data entry (high bit clear). As the depth is fixed, a directory that
    // points back to itself cannot cause a loop.
    const auto type = directory_entry(0, kVersionType);
    if (!type || !(*type & kHighBit)) return std::nullopt;
    const auto name = directory_entry(*type & ~kHighBit, kVersionId);
    if (!name || !(*name & kHighBit)) return std::nullopt;
    const auto language = directory_entry(*name & ~kHighBit, std::nullopt);
    if (!language || (*language & kHighBit)) return std::nullopt;
    std::string entry;
    if (!read_resource(*language, 16, entry)) return std::nullopt;
    // Directory offsets count from the start of the resource data, but this is an address in the
    // image, hence read_rva.
    const std::uint32_t data_rva = u32_at(entry, 0);
    const std::size_t size = std::min<std::size_t>(u32_at(entry, 4), kMaxVersionData);
    std::string data;
    if (!read_rva(data_rva, size, data)) return std::nullopt;
    return data;
  }

 private:
  const ImageBytes& read_;
  std::uint32_t resource_rva_ = 0;
  std::uint32_t resource_size_ = 0;
  std::vector<Section> sections_;
};

std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// One block of the version data: length, value length, type, key, value, then child blocks, each
// starting on a 32-bit boundary of the data.
struct Block {
  std::u16string key;
  // Offsets count from the start of the version data, not of the block.
  std::size_t value_at = 0;
  std::size_t value_units = 0;  // text blocks: UTF-16 units the value states
  std::size_t value_bytes = 0;  // bytes of the value actually inside the block
  std::size_t children_at = 0;
  std::size_t end = 0;
};

// `limit` is the end of the parent block or of the data, and must not exceed the data's size. A
// block that reaches past it is refused.
std::optional<Block> block_at(std::string_view data, std::size_t at, std::size_t limit) {
  if (at + 6 > limit) return std::nullopt;
  const std::size_t length = u16_at(data, at);
  if (length < 6 || at + length > limit) return std::nullopt;
  Block b;
  b.end = at + length;
  const std::size_t value_length = u16_at(data, at + 2);
  const bool text = u16_at(data, at + 4) == 1;
  std::size_t p = at + 6;
  for (;; p += 2) {
    // A key without its ending NUL inside the block makes the block invalid.
    if (p + 2 > b.end) return std::nullopt;
    const char16_t c = u16_at(data, p);
    if (c == 0) break;
    b.key.push_back(c);
  }
  // A block may end right after its key, where rounding up would step past the end.
  b.value_at = std::min(align4(p + 2), b.end);
  // Text values state their length in UTF-16 units, others in bytes: a stated 6 means 12 bytes of
  // text but 6 of binary data.
  const std::size_t stated = text ? 2 * value_length : value_length;
  b.value_units = text ? value_length : value_length / 2;
  b.value_bytes = std::min(stated, b.end - b.value_at);
  // A stated length that overshoots the block puts this at `end`, which leaves no children to
  // visit.
  b.children_at = std::min(align4(b.value_at + stated), b.end);
  return b;
}

// Keys compare as the Windows functions compare them: ASCII letters without regard to case.
bool same_key(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Steps through the siblings by their lengths, so a damaged one ends the search: the next cannot
// be found without it. A valid block has at least 6 bytes, so `at` moves forward on each pass.
std::optional<Block> child(std::string_view data, const Block& parent, std::u16string_view key) {
  for (std::size_t at = parent.children_at; at + 6 <= parent.end;) {
    const auto b = block_at(data, at, parent.end);
    if (!b) return std::nullopt;
    if (same_key(b->key, key)) return b;
    at = align4(b->end);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> pe_product_version(const ImageBytes& bytes) {
  Image image(bytes);
  if (!image.open()) return std::nullopt;
  const auto data = image.version_data();
  if (!data) return std::nullopt;
  auto block = block_at(*data, 0, data->size());
  if (!block || !same_key(block->key, u"VS_VERSION_INFO")) return std::nullopt;
  // Each pass goes one level down, with the block just found as the next parent.
  for (const std::u16string_view key : {u"StringFileInfo", u"040904b0", u"ProductVersion"}) {
    block = child(*data, *block, key);
    if (!block) return std::nullopt;
  }
  // A value that states no units counts as missing, while one that states some but starts with a
  // NUL gives an empty text.
  if (block->value_units == 0) return std::nullopt;
  std::u16string value;
  // A value stating 8 units with only 10 bytes left in its block gives at most 5.
  const std::size_t units = std::min(block->value_units, block->value_bytes / 2);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = u16_at(*data, block->value_at + 2 * i);
    if (c == 0) break;
    value.push_back(c);
  }
  return value;
}

std::optional<std::u16string> pe_product_version(std::string_view image) {
  const ImageBytes bytes = [image](std::uint64_t offset, std::size_t size, std::string& out) {
    // Subtracted rather than added, since offset + size could wrap round.
    if (offset > image.size() || size > image.size() - offset) return false;
    out.assign(image.substr(offset, size));
    return true;
  };
  return pe_product_version(bytes);
}

std::string utf16_text_lossy(std::u16string_view text) {
  std::string out;
  // Appends one code point in one to four bytes: U+20AC becomes E2 82 AC.
  auto put = [&out](char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The second
      // half is then skipped.
      put(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Just this unit is replaced; the one after it is still read on its own.
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  return out;
}

}  // namespace ostrel::platform

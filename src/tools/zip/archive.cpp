/*
 * Turns the tail of a ZIP source into a checked list of entries. read_directory has find_end
 * locate the end record, or the ZIP64 record that overrides it, then loads the whole central
 * directory into memory and walks its records in order. Names are brought to UTF-8 and saturated
 * fields replaced through apply_zip64_extra before an entry joins the list. The first failure ends
 * the read with an error text, so a partial list is not returned.
 */
#include "tools/zip/archive.h"

#include <algorithm>
#include <string_view>

#include "tools/zip/bytes.h"
#include "tools/zip/cp437.h"

namespace ostrel::zip {

namespace {

// Signatures are written as le32 reads them: the bytes 50 4B 05 06 give 0x06054b50.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
// Fixed parts only; the end record's comment and a directory record's name, extra field and
// comment come on top.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kMaxComment = 0xFFFF;

Err<std::string> invalid(std::string_view reason) {
  return Err(std::string(kInvalidPrefix) + std::string(reason));
}
Err<std::string> multi_disk() {
  return Err(std::string(kUnsupportedPrefix) + "Support for multi-disk files is not implemented");
}

// Reads exactly out.size() bytes; a short read means the archive is cut off.
Result<void> read_exact(Source& src, std::uint64_t offset, std::span<std::uint8_t> out,
                        std::string_view what) {
  // Testing the offset first keeps the subtraction from wrapping; a sum of offset and length could
  // overflow with values taken from the archive.
  if (offset > src.size() || out.size() > src.size() - offset) return invalid(what);
  auto n = src.read_at(offset, out);
  if (!n) return Err(std::string(kIoError));
  if (*n != out.size()) return invalid(what);
  return {};
}

// The lead byte gives the sequence length and the top bits of the code point; each following byte
// adds six more. An empty string passes.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<std::uint8_t>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    // Refuses overlong forms, surrogates and values above the Unicode range. C0 AF decodes to
    // 0x2F, below the two-byte minimum of 0x80, so a slash has no second spelling.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

struct EndRecord {
  std::uint64_t position = 0;  // where the directory must end
  std::uint64_t entries = 0;
  std::uint64_t cd_size = 0;
  std::uint64_t cd_offset = 0;
};

// Looks at no more than the last 22 + 65535 = 65557 bytes for the end record, since its comment
// length is a 16-bit field. The directory's offset and size are returned unchecked; read_directory
// tests them against `position`.
Result<EndRecord> find_end(Source& src) {
  const std::uint64_t size = src.size();
  if (size < kEndSize) return invalid("could not find central directory end");
  const std::uint64_t tail_len = std::min<std::uint64_t>(size, kEndSize + kMaxComment);
  std::vector<std::uint8_t> tail(tail_len);
  const std::uint64_t tail_at = size - tail_len;
  if (auto r = read_exact(src, tail_at, tail, "could not find central directory end"); !r)
    return Err(r.error());

  // Search backwards for a signature whose comment fits the rest of the file.
  std::size_t at = tail_len - kEndSize + 1;
  bool found = false;
  // The test comes before the decrement, so the body starts at tail_len - 22, the last place a
  // whole record fits, and still visits 0. A 100-byte file is searched from 78 down to 0.
  while (at-- > 0) {
    if (le32(tail, at) != kEndSignature) continue;
    const std::size_t comment = le16(tail, at + 20);
    // The signature can also turn up inside other data, so a candidate whose comment would run
    // past the file is passed over. Bytes left after the comment are tolerated.
    if (at + kEndSize + comment <= tail_len) {
      found = true;
      break;
    }
  }
  if (!found) return invalid("could not find central directory end");

  const std::span<const std::uint8_t> rec(tail.data() + at, kEndSize);
  const std::uint16_t disk = le16(rec, 4);
  const std::uint16_t cd_disk = le16(rec, 6);
  const std::uint16_t disk_entries = le16(rec, 8);
  EndRecord end;
  end.position = tail_at + at;
  end.entries = le16(rec, 10);
  end.cd_size = le32(rec, 12);
  end.cd_offset = le32(rec, 16);

  // A ZIP64 locator sits right before the end record.
  bool zip64 = false;
  std::array<std::uint8_t, kZip64LocatorSize> loc{};
  if (end.position >= kZip64LocatorSize) {
    if (auto r = read_exact(src, end.position - kZip64LocatorSize, loc, "truncated"); !r)
      return Err(r.error());
    zip64 = le32(loc, 0) == kZip64LocatorSignature;
  }
  if (!zip64) {
    if (disk != 0 || cd_disk != 0 || disk_entries != end.entries) return multi_disk();
    return end;
  }

  // From here on the ZIP64 record supplies every value, even where the short fields are not
  // saturated. A disk total of 0 is accepted as well as 1.
  if (le32(loc, 4) != 0 || le32(loc, 16) > 1) return multi_disk();
  const std::uint64_t z64_at = le64(loc, 8);
  // The record must fit whole before the locator. With the end record at 1000 the locator is at
  // 980, so z64_at may be at most 980 - 56 = 924.
  if (z64_at > end.position - kZip64LocatorSize ||
      end.position - kZip64LocatorSize - z64_at < kZip64EndSize)
    return invalid("ZIP64 end record lies outside the archive");
  std::array<std::uint8_t, kZip64EndSize> z{};
  if (auto r = read_exact(src, z64_at, z, "truncated ZIP64 end record"); !r) return Err(r.error());
  if (le32(z, 0) != kZip64EndSignature) return invalid("bad ZIP64 end record signature");
  if (le32(z, 16) != 0 || le32(z, 20) != 0 || le64(z, 24) != le64(z, 32)) return multi_disk();
  end.position = z64_at;
  end.entries = le64(z, 32);
  end.cd_size = le64(z, 40);
  end.cd_offset = le64(z, 48);
  return end;
}

// Replaces saturated 32-bit fields with their values from the ZIP64 extra field.
Result<void> apply_zip64_extra(std::span<const std::uint8_t> extra, Entry& e, bool need_size,
                               bool need_csize, bool need_offset) {
  std::size_t i = 0;
  while (i + 4 <= extra.size()) {
    const std::uint16_t id = le16(extra, i);
    const std::uint16_t len = le16(extra, i + 2);
    // An overrunning field ends the walk quietly; it becomes an error below only if a value is
    // still needed.
    if (i + 4 + len > extra.size()) break;
    if (id == 0x0001) {
      const auto field = extra.subspan(i + 4, len);
      std::size_t at = 0;
      // The field holds just the saturated values, packed in the order size, compressed size,
      // offset. If only the offset is saturated it sits at byte 0, so taking an unneeded value
      // would shift the rest.
      auto take = [&](std::uint64_t& v) -> bool {
        if (at + 8 > field.size()) return false;
        v = le64(field, at);
        at += 8;
        return true;
      };
      if ((need_size && !take(e.size)) || (need_csize && !take(e.compressed_size)) ||
          (need_offset && !take(e.local_header_offset)))
        return invalid("ZIP64 extra field is too short");
      return {};
    }
    i += 4 + len;
  }
  if (need_size || need_csize || need_offset) return invalid("missing ZIP64 extra field");
  return {};
}

}  // namespace

// Gives a short count at the end and 0 beyond it: with 10 bytes, reading 4 at offset 8 returns 2.
Result<std::size_t> MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= bytes_.size()) return std::size_t{0};
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  std::copy_n(bytes_.data() + offset, n, out.data());
  return n;
}

Result<std::vector<Entry>> read_directory(Source& src) {
  auto end = find_end(src);
  if (!end) return Err(std::move(end).error());
  if (end->cd_offset > end->position || end->cd_size > end->position - end->cd_offset)
    return invalid("central directory lies outside the archive");
  // Each record takes at least 46 bytes, which bounds the count before anything is allocated.
  if (end->entries > end->cd_size / kCentralSize)
    return invalid("entry count does not fit the central directory");

  // The checks above keep this allocation below the size of the source itself.
  std::vector<std::uint8_t> cd(static_cast<std::size_t>(end->cd_size));
  if (auto r = read_exact(src, end->cd_offset, cd, "truncated central directory"); !r)
    return Err(r.error());

  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(end->entries));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < end->entries; ++i) {
    if (at + kCentralSize > cd.size() || le32(cd, at) != kCentralSignature)
      return invalid("bad central directory record");
    const std::span<const std::uint8_t> rec(cd.data() + at, kCentralSize);
    Entry e;
    e.flags = le16(rec, 8);
    e.method = le16(rec, 10);
    e.crc32 = le32(rec, 16);
    e.compressed_size = le32(rec, 20);
    e.size = le32(rec, 24);
    const std::size_t name_len = le16(rec, 28);
    const std::size_t extra_len = le16(rec, 30);
    const std::size_t comment_len = le16(rec, 32);
    const std::uint16_t start_disk = le16(rec, 34);
    e.local_header_offset = le32(rec, 42);
    const std::size_t var_len = name_len + extra_len + comment_len;
    // Must pass before the name and extra field are viewed, as those spans are built without a
    // check of their own.
    if (at + kCentralSize + var_len > cd.size()) return invalid("bad central directory record");

    const std::string_view raw(reinterpret_cast<const char*>(cd.data() + at + kCentralSize),
                               name_len);
    if (e.flags & 0x0800) {
      if (!valid_utf8(raw)) return invalid("entry name is not valid UTF-8");
      e.name = std::string(raw);
    } else {
      e.name = cp437_to_utf8(raw);
    }
    const std::span<const std::uint8_t> extra(cd.data() + at + kCentralSize + name_len, extra_len);
    if (auto r = apply_zip64_extra(extra, e, e.size == 0xFFFFFFFF, e.compressed_size == 0xFFFFFFFF,
                                   e.local_header_offset == 0xFFFFFFFF);
        !r)
      return Err(r.error());
    // 0xFFFF is the saturated form; it is let through because the disk number in the ZIP64 extra
    // field is not read.
    if (start_disk != 0 && start_disk != 0xFFFF) return multi_disk();
    entries.push_back(std::move(e));
    at += kCentralSize + var_len;
  }
  return entries;
}

}  // namespace ostrel::zip

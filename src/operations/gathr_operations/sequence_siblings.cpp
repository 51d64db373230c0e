#include "operations/gathr_operations/sequence_siblings.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "operations/gathr_operations/path_names.h"
#include "platform/entry_kind.h"
#include "platform/folder_entries.h"
#include "platform/path_text.h"
#include "platform/text_case.h"

namespace ostrel::operations {
namespace fs = std::filesystem;

namespace {

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A regular file, a link followed; one whose type cannot be read is not.
bool is_file(const platform::FolderEntry& entry, const fs::path& path) {
  using Type = platform::FolderEntry::Type;
  if (entry.type != Type::Unknown) return entry.type == Type::File;
  const auto kind = platform::target_kind(path);
  return kind && *kind == platform::EntryKind::File;
}

}  // namespace

std::vector<fs::path> find_sequence_siblings(const fs::path& frame) {
  std::vector<fs::path> out;
  const auto split = split_name(frame);
  if (!split) return out;
  const auto parts = name_parts(split->name);
  if (!parts.extension) return out;
  const auto ext = platform::path_text_exact(*parts.extension);
  if (!ext) return out;
  const std::string wanted_ext = platform::lowercase_text(*ext);
  auto stem = platform::path_text_exact(parts.stem);
  if (!stem) return out;
  const std::size_t digits_from = stem->find_last_not_of("0123456789") + 1;  // npos + 1 == 0
  if (digits_from == stem->size()) return out;
  const std::string prefix = stem->substr(0, digits_from);
  if (split->parent.empty()) return out;

  // An entry the listing cannot deliver is skipped; the rest of the folder still counts.
  auto entries = platform::folder_entries(split->parent);
  if (!entries) return out;
  for (const auto& entry : *entries) {
    // Same folder, so the entry is the frame itself exactly when the names are equal.
    if (entry.name == split->name) continue;
    const auto entry_parts = name_parts(entry.name);
    std::string entry_ext;
    if (entry_parts.extension) {
      entry_ext = platform::path_text_exact(*entry_parts.extension).value_or(std::string());
    }
    if (platform::lowercase_text(entry_ext) != wanted_ext) continue;
    const std::string entry_stem =
        platform::path_text_exact(entry_parts.stem).value_or(std::string());
    if (!entry_stem.starts_with(prefix)) continue;
    if (!all_digits(std::string_view(entry_stem).substr(prefix.size()))) continue;
    fs::path path = split->parent / entry.name;
    if (is_file(entry, path)) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace ostrel::operations

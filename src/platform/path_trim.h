#pragma once
// Trailing separators dropped, so that the last component is what the path names ("link/" is
// the link, not the folder it leads to). A root keeps its separator.

#include <filesystem>

namespace ostrel::platform {

inline std::filesystem::path without_trailing_separators(const std::filesystem::path& p) {
  using Char = std::filesystem::path::value_type;
  auto s = p.native();
  const std::size_t root = p.root_name().native().size() + p.root_directory().native().size();
  while (s.size() > root &&
         (s.back() == Char('/') || s.back() == std::filesystem::path::preferred_separator)) {
    s.pop_back();
  }
  return std::filesystem::path(std::move(s));
}

}  // namespace ostrel::platform

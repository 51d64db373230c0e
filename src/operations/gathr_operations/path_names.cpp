#include "operations/gathr_operations/path_names.h"

#include <algorithm>

#include "platform/entry_kind.h"

namespace ostrel::operations {
namespace fs = std::filesystem;

namespace {

using Char = fs::path::value_type;
using Native = fs::path::string_type;

bool is_separator(Char c) { return c == Char('/') || c == fs::path::preferred_separator; }

// Length of the root (drive or share prefix and root separator), which no trimming removes.
std::size_t root_length(const fs::path& p) {
  return p.root_name().native().size() + p.root_directory().native().size();
}

#ifdef _WIN32
// Windows drops trailing dots and spaces from names, so ". ." or ".. " may act as "..". Anything
// made of those alone is taken for whatever its dots could become.
int depth_change(const Native& segment) {
  if (segment.find_first_not_of(L". ") != Native::npos) return 1;
  const auto dots = std::count(segment.begin(), segment.end(), Char('.'));
  return dots >= 2 ? -1 : 0;
}
#else
int depth_change(const Native& segment) {
  if (segment.empty() || segment == ".") return 0;
  return segment == ".." ? -1 : 1;
}
#endif

}  // namespace

fs::path join_path(const fs::path& a, const fs::path& b) {
  Native s = a.native();
  // A bare drive prefix ("C:") takes B directly, as the platform does.
  const bool bare_prefix = a.has_root_name() && s.size() == a.root_name().native().size();
  if (!s.empty() && !is_separator(s.back()) && !bare_prefix)
    s.push_back(fs::path::preferred_separator);
  s += b.native();
  return fs::path(std::move(s));
}

std::optional<NameSplit> split_name(const fs::path& p) {
  Native s = p.native();
  const std::size_t root = root_length(p);
  while (s.size() > root) {
    if (is_separator(s.back())) {
      s.pop_back();
    } else if (s.back() == Char('.') && (s.size() - 1 == root || is_separator(s[s.size() - 2]))) {
      s.pop_back();
    } else {
      break;
    }
  }
  if (s.size() <= root) return std::nullopt;
  std::size_t start = s.size();
  while (start > root && !is_separator(s[start - 1])) --start;
  Native name = s.substr(start);
  if (name == Native{Char('.'), Char('.')}) return std::nullopt;
  Native parent = s.substr(0, start);
  while (parent.size() > root && is_separator(parent.back())) parent.pop_back();
  return NameSplit{fs::path(std::move(parent)), fs::path(std::move(name))};
}

NameParts name_parts(const fs::path& name) {
  const Native& s = name.native();
  const auto dot = s.rfind(Char('.'));
  if (dot == Native::npos || dot == 0) return {name, std::nullopt};
  return {fs::path(s.substr(0, dot)), fs::path(s.substr(dot + 1))};
}

bool stays_below(const fs::path& b) {
  const Native& s = b.native();
  if (s.find(Char('\0')) != Native::npos) return false;
  long depth = 0;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = start;
    while (end < s.size() && !is_separator(s[end])) ++end;
    depth += depth_change(s.substr(start, end - start));
    if (depth < 0) return false;
    start = end + 1;
  }
  return true;
}

bool path_exists(const fs::path& p) {
  const auto kind = platform::target_kind(p);
  return kind && *kind != platform::EntryKind::None;
}

}  // namespace ostrel::operations

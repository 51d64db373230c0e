#include "operations/gathr_operations/path_names.h"

#include <system_error>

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

bool path_exists(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

}  // namespace ostrel::operations

#pragma once
// Name handling on native paths, with the separators of the platform the program runs on
// (both slashes on Windows, where drive prefixes also count as a root).

#include <filesystem>
#include <optional>

namespace ostrel::operations {

// A joined with B: one separator goes in only when A does not already end in one; B keeps its
// own separators and is appended even when it is absolute.
std::filesystem::path join_path(const std::filesystem::path& a, const std::filesystem::path& b);

struct NameSplit {
  std::filesystem::path parent;  // empty for a bare name
  std::filesystem::path name;
};

// The final component and what stands before it. Trailing separators and "." components do not
// count; an empty path, a bare root and a path ending in ".." have no final component.
std::optional<NameSplit> split_name(const std::filesystem::path& p);

struct NameParts {
  std::filesystem::path stem;
  std::optional<std::filesystem::path> extension;  // text after the last dot, if any
};

// A name whose only dot is its first character has no extension.
NameParts name_parts(const std::filesystem::path& name);

// Whether B, joined below a folder, names something inside it: its ".." components never lead
// above that folder (after the join a leading separator is only a separator), and it holds no
// NUL, where the system would cut the path short.
bool stays_below(const std::filesystem::path& b);

// Something is there and its metadata can be read; a broken link counts as nothing.
bool path_exists(const std::filesystem::path& p);

}  // namespace ostrel::operations

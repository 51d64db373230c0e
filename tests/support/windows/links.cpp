#include "support/links.h"

#include <windows.h>

#include <stdexcept>

namespace ostrel::test {

namespace fs = std::filesystem;

namespace {

bool make_link(const fs::path& target, const fs::path& link, DWORD flags) {
  // Without developer mode, Windows lets only administrators make links.
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    throw std::runtime_error("cannot make the link " + link.string() + " (error " +
                             std::to_string(::GetLastError()) + ")");
  }
  return is_link(link);
}

}  // namespace

bool folder_link(const fs::path& target, const fs::path& link) {
  return make_link(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
}

bool file_link(const fs::path& target, const fs::path& link) { return make_link(target, link, 0); }

bool is_link(const fs::path& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool entry_exists(const fs::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace ostrel::test

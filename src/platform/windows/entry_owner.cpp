/*
 * Answers true for whatever exists at the path, a dangling link included, and false when nothing
 * is there.
 */
#include "platform/entry_owner.h"

#include <utility>

#include "platform/entry_kind.h"

namespace ostrel::platform {

Result<bool> is_own_entry(const std::filesystem::path& path) {
  auto kind = entry_kind(path);
  if (!kind) return Err(std::move(kind).error());
  return *kind != EntryKind::None;
}

}  // namespace ostrel::platform

/*
 * Deletes a file or a whole folder tree without following links; a missing path counts as success.
 */
#include "platform/remove_tree.h"

#include <system_error>

#include "platform/os_error.h"

namespace ostrel::platform {

Result<void> remove_tree(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return Err(os_error_text(ec));
  return {};
}

}  // namespace ostrel::platform

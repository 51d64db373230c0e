#include "platform/download_folder.h"

#include <string_view>

#include "platform/temp_folder.h"

namespace ostrel::platform {
namespace {
constexpr std::string_view kPrefix = "ostrel-download-";
}  // namespace

Result<PrivateFolder> new_download_folder() {
  auto temp = temp_folder();
  if (!temp) return Err(std::move(temp).error());
  return PrivateFolder::create(*temp, kPrefix);
}

void remove_abandoned_download_folders() {
  if (auto temp = temp_folder()) remove_abandoned_private_folders(*temp, kPrefix);
}

}  // namespace ostrel::platform

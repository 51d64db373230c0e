/*
 * Creates private download folders in the temporary folder and sweeps up abandoned ones; the sweep
 * finds them only because both sides use the same kPrefix.
 */
#include "platform/download_folder.h"

#include <string_view>
#include <thread>

#include "platform/temp_folder.h"

namespace ostrel::platform {
namespace {
constexpr std::string_view kPrefix = "ostrel-download-";
constexpr auto kRetry = std::chrono::seconds(1);
}  // namespace

Result<PrivateFolder> new_download_folder() {
  auto temp = temp_folder();
  if (!temp) return Err(std::move(temp).error());
  return PrivateFolder::create(*temp, kPrefix);
}

void remove_abandoned_download_folders(std::chrono::milliseconds patience) {
  auto temp = temp_folder();
  if (!temp) return;
  const auto until = std::chrono::steady_clock::now() + patience;
  // Removal is tried before the clock is read, so zero patience still makes one attempt.
  while (!remove_abandoned_private_folders(*temp, kPrefix) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(kRetry);
  }
}

}  // namespace ostrel::platform

#include "app/data_folder.h"

#include <system_error>

#include "platform/os_error.h"

namespace ostrel::app {

Result<std::filesystem::path> data_folder(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return Err(std::move(dir).error());
  if (!dir->has_relative_path()) return Err("Could not get parent of app data dir");
  auto folder = dir->parent_path() / "Ostrel" / "App";
  // Creating a folder that exists succeeds, so concurrent callers are harmless.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Err(platform::os_error_text(ec));
  return folder;
}

}  // namespace ostrel::app

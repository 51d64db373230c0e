#include "app/data_folder.h"

#include "platform/file_ops.h"
#include "platform/whole_file.h"

namespace ostrel::app {

Result<std::filesystem::path> data_folder_location(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return Err(std::move(dir).error());
  if (!dir->has_relative_path()) return Err("Could not get parent of app data dir");
  return dir->parent_path() / "Ostrel" / "App";
}

Result<std::filesystem::path> data_folder(const AppHandle& app) {
  auto folder = data_folder_location(app);
  if (!folder) return folder;
  // Creating a folder that exists succeeds, so concurrent callers are harmless. The identity in
  // it is nobody else's business.
  if (auto made = platform::create_private_folders(*folder); !made) {
    return Err(std::move(made).error());
  }
  platform::remove_stale_temporaries(*folder);
  return folder;
}

}  // namespace ostrel::app

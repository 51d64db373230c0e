#include "app/data_folder.h"

#include "platform/file_ops.h"

namespace ostrel::app {

Result<std::filesystem::path> data_folder(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return Err(std::move(dir).error());
  if (!dir->has_relative_path()) return Err("Could not get parent of app data dir");
  auto folder = dir->parent_path() / "Ostrel" / "App";
  // Creating a folder that exists succeeds, so concurrent callers are harmless.
  if (auto made = platform::create_folders(folder); !made) return Err(std::move(made).error());
  return folder;
}

}  // namespace ostrel::app

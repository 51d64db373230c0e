#include "app/first_start.h"

#include <filesystem>
#include <system_error>

#include "app/data_folder.h"

namespace ostrel::app {

bool take_first_start(const AppHandle& app) {
  auto location = data_folder_location(app);
  if (!location) return false;
  // Anything there, or a state that cannot be read, counts as an earlier start: what that start
  // left, an "off" the user chose included, must not be undone.
  std::error_code ec;
  if (std::filesystem::symlink_status(*location, ec).type() !=
      std::filesystem::file_type::not_found) {
    return false;
  }
  // Otherwise a folder that cannot be made would make every start the first.
  return data_folder(app).ok();
}

}  // namespace ostrel::app

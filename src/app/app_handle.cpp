#include "app/app_handle.h"

#include "platform/app_data.h"

namespace ostrel::app {

Result<std::filesystem::path> AppHandle::app_data_dir() const {
  return platform::app_data_folder(identifier_);
}

}  // namespace ostrel::app

/*
 * Looks up the data folder by the handle's own identifier, which may differ from the built-in one.
 */
#include "app/app_handle.h"

#include "config/build_settings.h"
#include "platform/app_data.h"

namespace ostrel::app {

std::string built_in_app_identifier() { return OSTREL_APP_ID; }

Result<std::filesystem::path> AppHandle::app_data_dir() const {
  return platform::app_data_folder(identifier_);
}

}  // namespace ostrel::app

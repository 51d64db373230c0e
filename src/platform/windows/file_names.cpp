/*
 * Judges a file name by handing it unchanged to windows_name_fault.
 */
#include "platform/file_names.h"

namespace ostrel::platform {

std::optional<std::string> file_name_fault(std::string_view name) {
  return windows_name_fault(name);
}

}  // namespace ostrel::platform

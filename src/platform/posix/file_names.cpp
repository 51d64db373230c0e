/*
 * Explains why a text cannot be a single file name, or returns nothing when no fault is found.
 */
#include "platform/file_names.h"

namespace ostrel::platform {

std::optional<std::string> file_name_fault(std::string_view name) {
  if (name.empty()) return std::string("an empty name is no file name");
  if (name == "." || name == "..") return "\"" + std::string(name) + "\" names a folder itself";
  // The explicit length keeps the NUL in the search set; without it the set would end after the
  // slash.
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return "\"" + std::string(name) + "\" holds a separator or a NUL";
  }
  return std::nullopt;
}

}  // namespace ostrel::platform

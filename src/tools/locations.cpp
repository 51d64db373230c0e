/*
 * Builds install paths from two environment variables and a checked name. cep_extension_folder
 * reports why its variable is unusable, while plugin_folder reduces this to none, which
 * require_plugin_folder turns into an error. The name check stands before the join, so a refused
 * name never becomes part of a path.
 */
#include "tools/locations.h"

#include <string>

#include "platform/environment.h"
#include "platform/file_names.h"
#include "platform/path_text.h"

namespace ostrel::tools {

namespace {
using platform::path_from_text;
}  // namespace

Result<std::filesystem::path> cep_extension_folder(std::string_view name) {
  // Read before the name is checked: with APPDATA unset, a bad name still gives the environment
  // error.
  const auto appdata = platform::environment_variable("APPDATA");
  switch (appdata.state) {
    case platform::EnvironmentValue::State::Missing:
      return Err("environment variable not found");
    case platform::EnvironmentValue::State::NotUnicode:
      return Err("environment variable was not valid unicode: " + appdata.text);
    case platform::EnvironmentValue::State::Present:
      break;
  }
  // The name comes from the server's tool list; a device name would make the folder a port.
  if (auto fault = platform::file_name_fault(name))
    return Err("Unusable tool folder name: " + *fault);
  return path_from_text(appdata.text) / "Adobe" / "CEP" / "extensions" / path_from_text(name);
}

std::optional<std::filesystem::path> plugin_folder() {
  const auto programs = platform::environment_variable("PROGRAMFILES");
  if (programs.state != platform::EnvironmentValue::State::Present) return std::nullopt;
  return path_from_text(programs.text) / "Adobe" / "Common" / "Plug-ins" / "7.0" / "MediaCore" /
         "Ostrel";
}

Result<std::filesystem::path> require_plugin_folder(std::string_view file_name) {
  auto folder = plugin_folder();
  if (!folder) return Err("Could not resolve the plug-in folder (PROGRAMFILES not set).");
  if (auto fault = platform::file_name_fault(file_name)) {
    return Err("Unusable plug-in file name: " + *fault);
  }
  // The file's own path, not its folder: "a.plugin" gives a path ending in
  // MediaCore\Ostrel\a.plugin.
  return *folder / path_from_text(file_name);
}

}  // namespace ostrel::tools

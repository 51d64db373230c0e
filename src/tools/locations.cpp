#include "tools/locations.h"

#include <string>

#include "platform/environment.h"

namespace ostrel::tools {

namespace {
std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace

Result<std::filesystem::path> cep_extension_folder(std::string_view name) {
  const auto appdata = platform::environment_variable("APPDATA");
  switch (appdata.state) {
    case platform::EnvironmentValue::State::Missing:
      return Err("environment variable not found");
    case platform::EnvironmentValue::State::NotUnicode:
      return Err("environment variable was not valid unicode: " + appdata.text);
    case platform::EnvironmentValue::State::Present:
      break;
  }
  return path_of(appdata.text) / "Adobe" / "CEP" / "extensions" / path_of(name);
}

std::optional<std::filesystem::path> plugin_folder() {
  const auto programs = platform::environment_variable("PROGRAMFILES");
  if (programs.state != platform::EnvironmentValue::State::Present) return std::nullopt;
  return path_of(programs.text) / "Adobe" / "Common" / "Plug-ins" / "7.0" / "MediaCore" / "Ostrel";
}

Result<std::filesystem::path> require_plugin_folder(std::string_view file_name) {
  auto folder = plugin_folder();
  if (!folder) return Err("Could not resolve the plug-in folder (PROGRAMFILES not set).");
  return *folder / path_of(file_name);
}

}  // namespace ostrel::tools

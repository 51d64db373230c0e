#include "platform/app_data.h"

#include <cstdlib>

#include "platform/home_folder.h"

namespace ostrel::platform {
namespace {

// A variable counts only when it holds an absolute path, as the XDG rules ask.
std::filesystem::path absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return {};
  std::filesystem::path p(v);
  return p.is_absolute() ? p : std::filesystem::path();
}

}  // namespace

Result<std::filesystem::path> app_data_folder(std::string_view identifier) {
  auto base = absolute_env("XDG_DATA_HOME");
  if (base.empty()) {
    auto home = home_folder();
    if (home.empty()) return Err("Could not find the home directory");
    base = home / ".local" / "share";
  }
  return base / std::filesystem::path(identifier);
}

Result<std::filesystem::path> local_app_data_folder(std::string_view identifier) {
  return app_data_folder(identifier);
}

}  // namespace ostrel::platform

#include "platform/app_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ostrel::platform {
namespace {

// A variable counts only when it holds an absolute path, as the XDG rules ask.
std::filesystem::path absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return {};
  std::filesystem::path p(v);
  return p.is_absolute() ? p : std::filesystem::path();
}

std::filesystem::path home_folder() {
  if (auto home = absolute_env("HOME"); !home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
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

}  // namespace ostrel::platform

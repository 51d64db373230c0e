#include "platform/autostart.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/os_error.h"

namespace fs = std::filesystem;

namespace ostrel::platform {
namespace {

// The XDG autostart folder of the current user.
Result<fs::path> autostart_folder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return fs::path(config) / "autostart";
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return Err(std::string("HOME is not set"));
  return fs::path(home) / ".config" / "autostart";
}

Result<fs::path> entry_path(const std::string& app_name) {
  auto folder = autostart_folder();
  if (!folder) return Err(folder.error());
  return *folder / (app_name + ".desktop");
}

// One argument of an Exec line: quoted when it holds anything but plain characters, with the
// desktop-entry escapes, and every backslash doubled once more for the key's string value.
std::string exec_argument(const std::string& arg) {
  bool plain = !arg.empty();
  for (char c : arg) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' ||
          c == '.' || c == '+' || c == ',' || c == ':' || c == '=' || c == '@')) {
      plain = false;
    }
  }
  std::string out;
  if (!plain) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
    } else if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += c == '\\' ? "\\\\\\\\" : std::string("\\\\") + c;
    } else {
      out += c;
    }
  }
  if (!plain) out += '"';
  return out;
}

}  // namespace

Result<bool> Autostart::is_enabled() const {
  auto path = entry_path(app_name_);
  if (!path) return Err(path.error());
  std::error_code ec;
  bool present = fs::is_regular_file(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Err(os_error_text(ec));
  return present;
}

Result<void> Autostart::enable(SwitchOff) const {
  auto path = entry_path(app_name_);
  if (!path) return Err(path.error());
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Err(os_error_text(ec));
  fs::create_directories(path->parent_path(), ec);
  if (ec) return Err(os_error_text(ec));

  std::string exec = exec_argument(exe.string());
  for (const auto& arg : args_) exec += " " + exec_argument(arg);
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + app_name_ +
                     "\nExec=" + exec + "\nTerminal=false\nStartupNotify=false\n";

  // Written beside the target and renamed over it, so a session start never reads half an entry.
  fs::path temp = *path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return Err(os_error_text(errno));
    out << text;
    out.close();
    if (!out) return Err(os_error_text(errno));
  }
  fs::rename(temp, *path, ec);
  if (ec) {
    fs::remove(temp);
    return Err(os_error_text(ec));
  }
  return {};
}

Result<void> Autostart::disable() const {
  auto path = entry_path(app_name_);
  if (!path) return Err(path.error());
  std::error_code ec;
  fs::remove(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Err(os_error_text(ec));
  return {};
}

}  // namespace ostrel::platform

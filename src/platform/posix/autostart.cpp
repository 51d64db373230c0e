#include "platform/autostart.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/os_error.h"
#include "platform/whole_file.h"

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

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Whether an entry's text keeps it from starting: desktops' startup settings switch an entry off
// with Hidden=true or X-GNOME-Autostart-enabled=false in its main group, and leave the file.
bool switched_off(std::string_view text) {
  bool main_group = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      main_group = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!main_group || line.starts_with('#') || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if ((key == "Hidden" && value == "true") ||
        (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      return true;
    }
  }
  return false;
}

// Whether the entry is there, and whether it is switched off; an error when it cannot be read.
struct EntryState {
  bool present = false;
  bool off = false;
};

Result<EntryState> entry_state(const fs::path& path) {
  std::error_code ec;
  const bool present = fs::is_regular_file(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Err(os_error_text(ec));
  if (!present) return EntryState{};
  auto text = read_whole_file(path);
  if (!text) return Err(text.error());
  return EntryState{true, switched_off(*text)};
}

}  // namespace

Result<bool> Autostart::is_enabled() const {
  auto path = entry_path(app_name_);
  if (!path) return Err(path.error());
  auto state = entry_state(*path);
  if (!state) return Err(state.error());
  return state->present && !state->off;
}

Result<void> Autostart::enable(SwitchOff switch_off) const {
  auto path = entry_path(app_name_);
  if (!path) return Err(path.error());
  if (switch_off == SwitchOff::Keep) {
    auto state = entry_state(*path);
    if (!state) return Err(state.error());
    if (state->off) return {};
  }
  // Written whole, so that no switch-off of the desktop's startup settings stays in it.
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

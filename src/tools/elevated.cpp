#include "tools/elevated.h"

#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

#include "platform/elevation.h"
#include "platform/file_copy.h"
#include "platform/file_names.h"
#include "platform/path_text.h"
#include "tools/locations.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;
using platform::path_from_text;

constexpr int kDone = 0;
constexpr int kFileError = 1;
constexpr int kMissingArgument = 2;
constexpr int kRefused = 3;
constexpr int kUnusableName = 4;

// The components that name something: repeated separators and "." components drop out.
std::vector<fs::path> named_components(const fs::path& p) {
  std::vector<fs::path> parts;
  for (const auto& c : p) {
    if (c.empty() || c == ".") continue;
    // Either separator may stand for the root folder on Windows; compare them as one.
    const bool root = c.has_root_directory() && !c.has_root_name() && !c.has_relative_path();
    parts.push_back(root ? fs::path(fs::path::string_type(1, fs::path::preferred_separator)) : c);
  }
  return parts;
}

bool has_aex_extension(const fs::path& name) {
  const auto text = name.native();
  const auto dot = text.rfind('.');
  if (dot == decltype(text)::npos || dot == 0) return false;
  return text.substr(dot + 1) == fs::path("aex").native();
}

int remove_target(const fs::path& target) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(target, ec))) return kFileError;
  fs::remove(target, ec);
  return ec ? kFileError : kDone;
}

int install_target(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return kFileError;
  return platform::copy_file(source, target) ? kDone : kFileError;
}

// The components of `target` below the plug-in folder; none when it does not lie below it.
std::optional<std::vector<fs::path>> below_plugin_folder(const fs::path& target) {
  const auto folder = plugin_folder();
  if (!folder) return std::nullopt;
  for (const auto& c : target) {
    if (c == "..") return std::nullopt;
  }
  const auto inside = named_components(*folder);
  auto parts = named_components(target);
  if (parts.size() <= inside.size()) return std::nullopt;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (parts[i].native() != inside[i].native()) return std::nullopt;
  }
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(inside.size()));
  return parts;
}

// The helper runs with administrator rights and checks what it is given itself: a target
// outside the folder is refused, and so is a name this system would not take for a file (on
// Windows "COM1.aex" or "NUL .aex" is a device, whatever the folder).
int check_target(const fs::path& target) {
  const auto below = below_plugin_folder(target);
  if (!below || !has_aex_extension(below->back())) return kRefused;
  for (const auto& name : *below) {
    const auto text = platform::path_text_exact(name);
    if (!text || platform::file_name_fault(*text)) return kUnusableName;
  }
  return kDone;
}

}  // namespace

bool is_allowed_plugin_path(const fs::path& target) {
  const auto below = below_plugin_folder(target);
  return below && has_aex_extension(below->back());
}

std::optional<int> run_helper_mode(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::nullopt;
  if (args[1] == kRemoveAexSwitch) {
    if (args.size() < 3) return kMissingArgument;
    const auto target = path_from_text(args[2]);
    if (const int refused = check_target(target); refused != kDone) return refused;
    return remove_target(target);
  }
  if (args[1] == kInstallAexSwitch) {
    if (args.size() < 4) return kMissingArgument;
    const auto target = path_from_text(args[3]);
    if (const int refused = check_target(target); refused != kDone) return refused;
    return install_target(path_from_text(args[2]), target);
  }
  return std::nullopt;
}

std::optional<int> run_elevated_helper_mode() {
  return run_helper_mode(platform::process_arguments());
}

std::optional<std::string> elevated_outcome_message(int exit_code, std::string_view standard_error,
                                                    bool prompt_dismissed) {
  if (exit_code == kDone) return std::nullopt;
  // Looking for ASCII words in the raw bytes finds what a lossy UTF-8 decoding would.
  if (prompt_dismissed || standard_error.find("canceled") != std::string_view::npos ||
      standard_error.find("cancelled") != std::string_view::npos) {
    return "This action needs administrator permission, and the permission prompt was declined.";
  }
  switch (exit_code) {
    case kFileError:
      return "The plug-in file could not be copied.";
    case kMissingArgument:
      return "The installer was started with missing arguments.";
    case kRefused:
      return "The plug-in path was outside the expected folder.";
    case kUnusableName:
      return "The plug-in path held a name this system cannot give a file, such as a device "
             "name.";
    default:
      return "Exit code " + std::to_string(exit_code) + ".";
  }
}

Result<void, std::string> run_elevated(std::string_view switch_name,
                                       const std::vector<fs::path>& paths) {
  auto run = platform::run_self_elevated(switch_name, paths);
  if (!run) return Err(std::move(run.error()));
  if (auto message =
          elevated_outcome_message(run->exit_code, run->standard_error, run->prompt_dismissed)) {
    return Err(std::move(*message));
  }
  return {};
}

Result<void, std::string> install_aex_elevated(const fs::path& source, const fs::path& target) {
  auto done = run_elevated(kInstallAexSwitch, {source, target});
  if (!done) return Err("Could not install the plug-in: " + done.error());
  return {};
}

}  // namespace ostrel::tools

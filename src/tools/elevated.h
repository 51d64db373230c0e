#pragma once
// The elevated plug-in file mode: a second instance of this executable, started with
// administrator rights, copies or removes one .aex file and reports the outcome as its exit code.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrel::tools {

inline constexpr std::string_view kInstallAexSwitch = "--elevated-install-aex";
inline constexpr std::string_view kRemoveAexSwitch = "--elevated-remove-aex";

// Serving side. Runs the mode named by the process's first argument, if any, and gives its exit
// code (0 done, 1 file error, 2 missing argument, 3 target outside the plug-in folder, 4 a name
// in the target that this system cannot give a file, such as a device); none when no mode applies.
std::optional<int> run_elevated_helper_mode();
// The same for a given argument vector (argument 0 is the program path).
std::optional<int> run_helper_mode(const std::vector<std::string>& args);

// Whether `target` is an .aex file inside the plug-in folder.
bool is_allowed_plugin_path(const std::filesystem::path& target);

// Requesting side. The message for an elevated run that ended with `exit_code`, or none for
// success. `prompt_dismissed` is the elevation program's own report of a declined prompt.
std::optional<std::string> elevated_outcome_message(int exit_code, std::string_view standard_error,
                                                    bool prompt_dismissed);

// Runs this executable elevated with `switch_name` and `paths` and waits for it, however long the
// user takes at the prompt.
Result<void, std::string> run_elevated(std::string_view switch_name,
                                       const std::vector<std::filesystem::path>& paths);
Result<void, std::string> install_aex_elevated(const std::filesystem::path& source,
                                               const std::filesystem::path& target);

}  // namespace ostrel::tools

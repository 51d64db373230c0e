#pragma once
// Starting this program's own executable with administrator rights for one file operation.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

// The arguments this process was started with, argument 0 included, as UTF-8 texts.
std::vector<std::string> process_arguments();

// Quotes a text for PowerShell: single quotes around it, and every character PowerShell reads as
// a single quote doubled inside it.
std::string powershell_quote(std::string_view text);

// The PowerShell command that starts `executable` elevated with `switch_name` and `paths`, waits
// for it and ends with its exit code.
std::string elevation_command_text(std::string_view executable, std::string_view switch_name,
                                   const std::vector<std::string>& paths);

struct ElevatedRun {
  int exit_code = 0;
  // Captured whole, as bytes.
  std::string standard_error;
  // The elevation program itself reported that the user dismissed its prompt.
  bool prompt_dismissed = false;
};

// Runs this executable elevated with `switch_name` followed by `paths`, waiting without limit
// (the consent prompt included). The error is the text of a failure to find the executable or to
// start or wait for the elevation program.
Result<ElevatedRun, std::string> run_self_elevated(std::string_view switch_name,
                                                   const std::vector<std::filesystem::path>& paths);

}  // namespace ostrel::platform

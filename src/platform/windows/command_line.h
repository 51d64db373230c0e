#pragma once
// Command lines as the C runtime (CommandLineToArgvW) splits them again.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrel::platform {

// `arg` in double quotes, with backslashes and quotes escaped.
std::wstring quoted_argument(std::wstring_view arg);
// `arg` as it is where nothing in it needs quoting, quoted otherwise.
std::wstring command_line_argument(std::wstring_view arg);
// The quoted program followed by its arguments.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& args);

// The full path of the running executable.
Result<std::wstring> executable_path_wide();

}  // namespace ostrel::platform

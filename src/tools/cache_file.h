#pragma once
// Stopgap whole-file helpers until the shared ones land.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrel::tools::detail {

Result<std::string> read_whole_file(const std::filesystem::path& path);
Result<void> replace_file(const std::filesystem::path& path, std::string_view content);
bool is_valid_utf8(std::string_view s);

}  // namespace ostrel::tools::detail

#pragma once
// The temporary files that replace_file writes beside its target:
// ".<target name>.<12 characters of 0-9 and a-z>.tmp".

#include <filesystem>

namespace ostrel::platform {

// A fresh random name for a temporary file of `target`.
std::filesystem::path temp_file_name(const std::filesystem::path& target);

// Whether a file name has the form of those names.
bool is_temp_file_name(const std::filesystem::path& name);

}  // namespace ostrel::platform

#pragma once
// Windows only: what a test needs to know about Wine when it runs there.

#include <filesystem>
#include <string>

namespace ostrel::test {

// Whether this program runs under Wine.
bool under_wine();

// The Unix path Wine gives a Windows path; empty outside Wine.
std::string wine_unix_path(const std::filesystem::path& path);

// The same file or folder named through Wine's drive Z:, which is the Unix root: another name
// for it, as a mapped drive is on Windows. Empty outside Wine.
std::filesystem::path wine_z_name(const std::filesystem::path& path);

}  // namespace ostrel::test

#pragma once
// What Wine tells a Windows program about the Unix side it runs on. Wine leaves its prefix (the
// folder of drive C: and the profiles on it) out of every folder listing and names one Unix folder
// by several drive letters, so a walk down a folder can pass the profile without meeting it; the
// Unix paths say where things really are. Outside Wine, POSIX builds included, there is none.

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::platform {

// Whether this program runs under Wine.
bool under_wine();

// The Unix path Wine gives `path` (its last component need not exist); none outside Wine, or when
// Wine gives none.
std::optional<std::string> wine_unix_path(const std::filesystem::path& path);

// Wine's prefix folder, named as a Windows program can open it; none outside Wine.
std::optional<std::filesystem::path> wine_prefix_folder();

}  // namespace ostrel::platform

/*
 * Gives constant answers on POSIX: never under Wine, and no path or prefix folder.
 */
#include "platform/wine_host.h"

namespace ostrel::platform {

bool under_wine() { return false; }

std::optional<std::string> wine_unix_path(const std::filesystem::path&) { return std::nullopt; }

std::optional<std::filesystem::path> wine_prefix_folder() { return std::nullopt; }

}  // namespace ostrel::platform

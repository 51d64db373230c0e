#pragma once
// The background the page last chose for each window ("#rrggbb", or none to follow the system),
// kept beside the web view's storage, where the page keeps its colour scheme: the next start
// reads it before a window exists, long before the page could say it again.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "shell/config.h"

namespace ostrel::app {

// Its name in the local application-data folder.
inline constexpr const char* kWindowBackgroundFile = "window_background.json";

// The colour kept for `label`; nothing when none is kept or the file is not usable.
std::optional<shell::Colour> load_window_background(const std::filesystem::path& file,
                                                    std::string_view label);

// Keeps `colour` for `label` (nothing: forgets it), leaving the other windows' entries as they
// are. The file is written only when what it holds changes.
Result<void> save_window_background(const std::filesystem::path& file, std::string_view label,
                                    std::optional<shell::Colour> colour);

}  // namespace ostrel::app

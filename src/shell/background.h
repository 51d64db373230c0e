#pragma once
// Which colour a window shows before its page has painted.

#include <optional>
#include <string>
#include <string_view>

#include "shell/config.h"

namespace ostrel::shell {

// The window's own background if it has one, else its scheme colour for the system's mode
// (`system_dark`), else nothing (the toolkit's).
std::optional<Colour> window_background(const WindowSpec& spec, bool system_dark);

// "#rrggbb" (either case); nothing for anything else.
std::optional<Colour> parse_colour(std::string_view text);
// "#rrggbb" in lower case.
std::string colour_text(Colour colour);

// Whether light text reads better than dark text on `colour`.
bool is_dark(Colour colour);

}  // namespace ostrel::shell

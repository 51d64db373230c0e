#pragma once
// Whether the system asks programs for their dark look, as the web view reads it: pages that
// follow the system take their dark scheme exactly then.

#include <string_view>

namespace ostrel::shell::gtk {

// From GTK's settings: the dark preference, a theme whose name ends in "-dark", or a GTK_THEME
// (`gtk_theme_variable`) that names a ":dark" variant.
bool prefers_dark(bool prefer_dark_setting, std::string_view theme_name,
                  std::string_view gtk_theme_variable);

// The same for the default screen's settings and this process's GTK_THEME; GTK must be set up.
bool system_prefers_dark();

}  // namespace ostrel::shell::gtk

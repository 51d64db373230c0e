/*
 * Gathers GTK's settings and the environment, and leaves the decision to a function that depends
 * on its arguments alone.
 */
#include "shell/gtk/system_scheme.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace ostrel::shell::gtk {

bool prefers_dark(bool prefer_dark_setting, std::string_view theme_name,
                  std::string_view gtk_theme_variable) {
  // Any one sign is enough: the name "Adwaita-dark" counts, and so does the variable
  // "Adwaita:dark".
  return prefer_dark_setting || theme_name.ends_with("-dark") ||
         gtk_theme_variable.ends_with(":dark");
}

bool system_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  // Without a default screen there are no settings, and the answer is light.
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  const std::string name = theme_name ? theme_name : "";
  g_free(theme_name);
  const char* variable = std::getenv("GTK_THEME");
  return prefers_dark(prefer_dark, name, variable ? variable : "");
}

}  // namespace ostrel::shell::gtk

#pragma once
// The setup step, the tray icon and menu, and how window `main` behaves: shown and hidden, never
// closed.

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace ostrel::app {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kAutostartArg = "--autostart";

Result<void> setup_application(const shell::AppHandle& app);
// A click on a check item sets the opposite of the mark it showed.
void on_menu_event(const shell::AppHandle& app, const shell::MenuChoice& choice);
// The state a check item of the tray menu shows: read each time the menu opens.
std::optional<bool> menu_check_state(const shell::AppHandle& app, const std::string& item_id);
void on_tray_icon_event(const shell::AppHandle& app, const shell::TrayEvent& event);
void handle_window_event(shell::Window& window, shell::WindowEvent& event);
// A second start handed over its arguments and working folder; neither is used.
void focus_main_window(const shell::AppHandle& app, const std::vector<std::string>& args,
                       const std::string& cwd);
// Shows and focuses window `main` when it exists, ignoring failures.
void show_main_window(const shell::AppHandle& app);

// The tray menu as built: check marks from the start-on-login state and the preference.
std::vector<shell::MenuItem> tray_menu(bool start_on_login, bool launch_in_background);

}  // namespace ostrel::app

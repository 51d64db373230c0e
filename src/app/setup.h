#pragma once
// The setup step, the tray icon and menu, and how window `main` behaves: shown and hidden, never
// closed.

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
void on_menu_event(const shell::AppHandle& app, const std::string& item_id);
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

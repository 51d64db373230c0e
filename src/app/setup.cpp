#include "app/setup.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>

#include "app/desktop.h"
#include "app/end_process.h"
#include "app/first_start.h"
#include "app/prefs.h"
#include "app/tray_image.h"
#include "config/build_settings.h"
#include "platform/download_folder.h"
#include "platform/thread.h"
#include "shell/autostart.h"
#include "shell/image.h"
#include "shell/opener.h"
#include "updater/updater.h"
#include "ws/ws_server.h"

namespace ostrel::app {
namespace {

constexpr const char* kDocumentationUrl = OSTREL_DOCS_ORIGIN "/";

std::optional<bool> start_on_login_state(const shell::AppHandle& app) {
  auto* autostart = app.facility<shell::AutostartFacility>();
  if (!autostart) return std::nullopt;
  auto enabled = autostart->is_enabled();
  if (!enabled) return std::nullopt;
  return *enabled;
}

shell::RgbaImage built_in_image(std::span<const std::uint8_t> png) {
  auto image = shell::decode_png(png);
  if (!image) {
    std::fprintf(stderr, "the built-in tray image cannot be decoded: %s\n", image.error().c_str());
    end_process(kFatalExit);
  }
  return std::move(*image);
}

}  // namespace

std::vector<shell::MenuItem> tray_menu(bool start_on_login, bool launch_in_background) {
  using Kind = shell::MenuItem::Kind;
  // Made in the order start on login, launch in background, updates, documentation, the
  // separators, quit; shown in the order below.
  shell::MenuItem start_item{Kind::Check, "start_on_login", "Start on login", true, start_on_login};
  shell::MenuItem background_item{Kind::Check, "launch_in_background", "Launch in background", true,
                                  launch_in_background};
  shell::MenuItem updates_item{Kind::Normal, "check_for_updates", "Check for Updates\u2026"};
  shell::MenuItem docs_item{Kind::Normal, "documentation", "Documentation"};
  shell::MenuItem separator{Kind::Separator, "", ""};
  shell::MenuItem quit_item{Kind::Normal, "quit", "Quit Ostrel"};
  return {updates_item, docs_item, separator, start_item, background_item, separator, quit_item};
}

void show_main_window(const shell::AppHandle& app) {
  shell::Window* window = app.window(kMainWindow);
  if (!window) return;
  (void)window->show();
  (void)window->set_focus();
}

void focus_main_window(const shell::AppHandle& app, const std::vector<std::string>&,
                       const std::string&) {
  show_main_window(app);
}

void on_tray_icon_event(const shell::AppHandle& app, const shell::TrayEvent& event) {
  if (event.kind == shell::TrayEvent::Kind::Click &&
      event.button == shell::TrayEvent::Button::Left &&
      event.state == shell::TrayEvent::ButtonState::Up) {
    show_main_window(app);
  }
}

void handle_window_event(shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::CloseRequested) return;
  event.prevent_close();
  (void)window.hide();
}

void on_menu_event(const shell::AppHandle& app, const shell::MenuChoice& choice) {
  const std::string& item_id = choice.id;
  if (item_id == "quit") {
    app.exit(0);
  } else if (item_id == "documentation") {
    if (auto* opener = app.facility<shell::OpenerFacility>())
      (void)opener->open_url(kDocumentationUrl);
  } else if (item_id == "start_on_login") {
    auto* autostart = app.facility<shell::AutostartFacility>();
    if (!autostart) return;
    // What the user saw decides: the mark was read as the menu opened.
    auto done =
        choice.checked ? autostart->disable() : autostart->enable(platform::SwitchOff::Lift);
    if (!done) std::fprintf(stderr, "start on login: %s\n", done.error().c_str());
  } else if (item_id == "check_for_updates") {
    if (!app.window(kMainWindow)) return;
    show_main_window(app);
    app.emit("check-for-updates", nullptr);
  } else if (item_id == "launch_in_background") {
    save_launch_in_background(app_handle_of(app), !choice.checked);
  }
}

std::optional<bool> menu_check_state(const shell::AppHandle& app, const std::string& item_id) {
  if (item_id == "start_on_login") return start_on_login_state(app);
  if (item_id == "launch_in_background") return load_launch_in_background(app_handle_of(app));
  return std::nullopt;
}

Result<void> setup_application(const shell::AppHandle& app) {
  const auto& args = app.args();
  const bool autostarted = std::find(args.begin(), args.end(), kAutostartArg) != args.end();

  if (shell::Window* window = app.window(kMainWindow)) (void)window->set_inner_size({640, 430});

  AppHandle handle = app_handle_of(app);
  // Only the first start turns start on login on: later ones keep what the user chose, and a
  // switch-off in the system's startup settings holds even then.
  if (take_first_start(handle)) {
    if (auto* autostart = app.facility<shell::AutostartFacility>()) {
      // The program runs on without it; the user can still turn it on from the tray menu.
      if (auto on = autostart->enable(platform::SwitchOff::Keep); !on) {
        std::fprintf(stderr, "start on login could not be turned on: %s\n", on.error().c_str());
      }
    }
  }

  const bool background = load_launch_in_background(handle);
  const bool start_on_login = start_on_login_state(app).value_or(false);

  shell::TraySpec tray;
  tray.icon = built_in_image(tray_image_png());
  tray.icon_is_template = true;
  tray.light_taskbar_icon = built_in_image(tray_dark_image_png());
  tray.menu = tray_menu(start_on_login, background);
  tray.menu_on_left_click = false;
  tray.on_menu = on_menu_event;
  tray.check_state = menu_check_state;
  tray.on_icon = on_tray_icon_event;
  if (auto built = app.create_tray(std::move(tray)); !built) return built;

  if (autostarted && load_launch_in_background(handle)) {
    if (shell::Window* window = app.window(kMainWindow)) (void)window->hide();
  }

  // What earlier runs left goes, without holding up the start: downloads that a killed run left,
  // empty or partial, setup programs of earlier updates once they end, and what killed updates
  // left beside the program.
  auto cleaning = platform::start_detached_thread([program = updater::running_executable()] {
    platform::remove_abandoned_download_folders(std::chrono::minutes(1));
    updater::remove_update_leftovers(program, std::chrono::minutes(1));
  });
  if (!cleaning) {
    std::fprintf(stderr, "unable to start the clean-up thread: %s\n", cleaning.error().c_str());
  }

  // The local tool service, on a thread of its own for the life of the process.
  if (auto serving = platform::start_detached_thread(ws::run_ws_server_thread); !serving) {
    std::fprintf(stderr, "unable to start the tool service thread: %s\n", serving.error().c_str());
    end_process(kFatalExit);
  }
  return {};
}

}  // namespace ostrel::app

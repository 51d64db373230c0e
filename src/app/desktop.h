#pragma once
// Between the application's own layer and the desktop framework: the framework's configuration
// made from the application context, and the application handle that command bodies receive.

#include <string>

#include "app/app_handle.h"
#include "config/application_context.h"
#include "shell/app.h"
#include "shell/config.h"

namespace ostrel::app {

// `context` must outlive the application.
shell::ShellConfig shell_config(const config::ApplicationContext& context);

// Earlier versions kept the web view's storage (the page's local storage, caches) in the roaming
// folder, where it travelled with the profile; it now lives in the local one. Moves it there once,
// before a window opens, so the page keeps what it stored; a move that fails leaves it behind.
void move_roaming_web_view_storage(const std::string& app_id);

// The handle command bodies and the data folder use, for a running application.
AppHandle app_handle_of(const shell::AppHandle& shell_app);

// What bodies reach of the running desktop application.
class DesktopServices : public AppServices {
 public:
  explicit DesktopServices(shell::AppHandle app) : app_(std::move(app)) {}
  const shell::AppHandle& shell() const { return app_; }

 private:
  shell::AppHandle app_;
};

}  // namespace ostrel::app

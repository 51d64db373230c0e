#pragma once
// Between the application's own layer and the desktop framework: the framework's configuration
// made from the application context, and the application handle that command bodies receive.

#include "app/app_handle.h"
#include "config/application_context.h"
#include "shell/app.h"
#include "shell/config.h"

namespace ostrel::app {

// `context` must outlive the application.
shell::ShellConfig shell_config(const config::ApplicationContext& context);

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

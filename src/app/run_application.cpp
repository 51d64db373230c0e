#include "app/run_application.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context_thread.h"
#include "app/desktop.h"
#include "app/dispatcher.h"
#include "app/end_process.h"
#include "app/runtime.h"
#include "app/server_bodies.h"
#include "app/setup.h"
#include "app/updater_facility.h"
#include "config/application_context.h"
#include "shell/autostart.h"
#include "shell/builder.h"
#include "shell/opener.h"
#include "shell/process.h"
#include "shell/single_instance.h"

namespace ostrel::config {
// Generated from the page's build (ostrel_ui_assets).
AssetStore embedded_assets();
}  // namespace ostrel::config

namespace ostrel::app {
namespace {

// The page's calls that are not facility commands, handed to the dispatcher.
bool dispatch(Dispatcher& dispatcher, shell::Invocation& call) {
  Invocation invocation;
  invocation.command = call.command;
  invocation.args = call.args;
  invocation.app = app_handle_of(call.app);
  shell::Responder page = call.responder;
  invocation.responder = Responder([page](Answer answer) {
    if (answer.ok) {
      page.resolve_json(std::move(answer.text));
    } else {
      page.reject(answer.text);
    }
  });
  return dispatcher.invoke_handler(invocation);
}

}  // namespace

void run_application(std::vector<std::string> args) {
  // Lives as long as the process: asynchronous commands run on it until the very end.
  static Runtime runtime;

  shell::Builder builder;
  // Facilities, in this order.
  builder.plugin(std::make_unique<shell::SingleInstanceFacility>(focus_main_window));
  builder.plugin(
      make_updater_facility([](std::function<void()> task) { runtime.spawn(std::move(task)); }));
  builder.plugin(std::make_unique<shell::ProcessFacility>());
  // The page's JSON store comes fourth; nothing uses it, so its granted commands answer that they
  // are not available.
  builder.plugin(std::make_unique<shell::OpenerFacility>(/*handle_links=*/true));
  // The page's HTTP facility comes sixth; no window is granted its commands.
  builder.plugin(
      std::make_unique<shell::AutostartFacility>(std::vector<std::string>{kAutostartArg}));

  static Dispatcher dispatcher(runtime, [] {
    Bodies bodies;
    add_server_bodies(bodies);
    return bodies;
  }());
  builder.setup(setup_application)
      .on_window_event(handle_window_event)
      .invoke_handler([](shell::Invocation& call) { return dispatch(dispatcher, call); });

  std::optional<config::ApplicationContext> context;
  run_context_thread([&context]() -> std::optional<std::string> {
    auto built = config::create_generated_context(config::embedded_assets());
    if (!built) return std::move(built).error();
    context.emplace(std::move(*built));
    return std::nullopt;
  });

  static const config::ApplicationContext app_context = std::move(*context);
  move_roaming_web_view_storage(app_context.configuration.app_id);
  auto ran = builder.run(shell_config(app_context), std::move(args));
  if (!ran) {
    std::fprintf(stderr, "running the application failed: %s\n", ran.error().c_str());
    end_process(kFatalExit);
  }
  end_process(*ran);
}

}  // namespace ostrel::app

// The application's update path on the desktop framework, with a test page in place of the
// embedded one: the real configuration (windows, permission table), the real facilities in their
// order, and an updater that reads a given manifest and trusts a given key. The page drives
// check, download, install and restart through the bridge and reports what it saw.
//
//   update_host <page folder> <data folder> <manifest url> <public-key file>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/desktop.h"
#include "app/runtime.h"
#include "app/updater_facility.h"
#include "config/application_context.h"
#include "json/writer.h"
#include "page_files.h"
#include "platform/thread.h"
#include "release_fixtures.h"
#include "shell/builder.h"
#include "shell/process.h"
#include "shell/single_instance.h"
#include "support/temp_dir.h"

namespace ostrel::config {
AssetStore embedded_assets();
}  // namespace ostrel::config

namespace fs = std::filesystem;
using namespace ostrel;

namespace {

constexpr const char* kPolicy = "default-src 'self'; script-src 'self'";

[[noreturn]] void end_process(int code) {
  // The runtime's workers still run: end without tearing down what they use.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: update_host <page folder> <data folder> <manifest url> <key>\n");
    return 2;
  }
  const fs::path page = argv[1];
  const fs::path data = argv[2];
  Result<updater::Settings> settings =
      updater::settings_from(test::updater_settings(argv[3], test::read_file(argv[4])));

  std::optional<config::ApplicationContext> context;
  auto started = platform::run_on_thread_and_wait("app-context", 8 * 1024 * 1024, [&context] {
    auto built = config::create_generated_context(config::embedded_assets());
    if (built) context.emplace(std::move(*built));
  });
  if (!started || !context) {
    std::fprintf(stderr, "no application context\n");
    end_process(101);
  }
  static const config::ApplicationContext app_context = std::move(*context);
  shell::ShellConfig config = app::shell_config(app_context);
  config.serve = [page](std::string_view path) {
    return test::serve_page_file(page, path, kPolicy);
  };
  config.webview_data_dir = data / "webview";
  config.webview_cache_dir = data / "webview-cache";

  static app::Runtime runtime(2);
  shell::Builder builder;
  builder.plugin(std::make_unique<shell::SingleInstanceFacility>(
      [](const shell::AppHandle&, const std::vector<std::string>&, const std::string&) {}));
  builder.plugin(app::make_updater_facility(
      [](std::function<void()> task) { runtime.spawn(std::move(task)); }, std::move(settings)));
  builder.plugin(std::make_unique<shell::ProcessFacility>());
  builder.invoke_handler([](shell::Invocation& call) {
    if (call.command != "report") return false;
    std::printf("REPORT %s\n", json::to_string(call.args).c_str());
    std::fflush(stdout);
    call.responder.resolve(nullptr);
    return true;
  });
  auto ran = builder.run(std::move(config), std::vector<std::string>(argv, argv + argc));
  if (!ran) {
    std::fprintf(stderr, "host failed: %s\n", ran.error().c_str());
    end_process(101);
  }
  end_process(*ran);
}

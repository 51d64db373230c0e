// A small program on the desktop framework that serves the test page from a folder, so tests can
// drive the bridge from a real page: its dispatcher echoes, fails and prints reports.

#include <cstdio>
#include <filesystem>

#include "json/writer.h"
#include "page_files.h"
#include "shell/background.h"
#include "shell/builder.h"
#include "shell/opener.h"
#include "shell/process.h"

namespace fs = std::filesystem;
using namespace ostrel;

namespace {

// Inline styles are let through but inline scripts are not, so the test page must load its scripts
// from files in its own folder.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks wrong usage, apart from the 101 given when the host cannot run.
  if (argc < 3) {
    std::fprintf(stderr, "usage: shell_host <page folder> <data folder>\n");
    return 2;
  }
  fs::path root = argv[1];
  fs::path data = argv[2];

  shell::ShellConfig config;
  config.product_name = "Probe";
  config.version = "9.8.7";
  config.identifier = "test.probe.main";
  shell::WindowSpec window;
  window.title = "Probe";
  window.width = 400;
  window.height = 300;
  window.resizable = false;
  // As the app's window: neither minimise nor maximise.
  window.minimizable = false;
  window.maximizable = false;
  config.windows.push_back(window);
  config.serve = [root](std::string_view path) {
    return test::serve_page_file(root, path, kPolicy);
  };
  config.check_permission = [](std::string_view key, std::string_view label,
                               bool local) -> std::optional<std::string> {
    // Entries tested with starts_with grant every command behind that prefix, those tested with ==
    // just the one. So "plugin:window|close" is granted, while "plugin:app|name" is refused with
    // "plugin:app|name not allowed".
    bool granted = key.starts_with("plugin:event|") || key.starts_with("plugin:window|") ||
                   key == "plugin:app|version" || key == "plugin:opener|open_url" ||
                   key.starts_with("plugin:process|") || key == "plugin:store|get";
    // An empty optional means granted and a text is the refusal. A listed key still fails when it
    // comes from another window than "main" or from a page that is not local.
    if (granted && label == "main" && local) return std::nullopt;
    return std::string(key) + " not allowed";
  };
  config.opener_allows = [](std::string_view url) {
    return url.starts_with("https://") || url.starts_with("http://") ||
           url.starts_with("mailto:") || url.starts_with("tel:");
  };
  config.background_chosen = [](std::string_view label, std::optional<shell::Colour> colour) {
    // A string_view need not end in a null, hence the explicit length. The temporary colour text
    // lives until printf returns.
    std::printf("BACKGROUND %.*s %s\n", static_cast<int>(label.size()), label.data(),
                colour ? shell::colour_text(*colour).c_str() : "none");
    // Standard output into a pipe is buffered in blocks, so without the flush a reading test would
    // see the line only much later.
    std::fflush(stdout);
  };
  config.webview_data_dir = data / "webview";
  config.webview_cache_dir = data / "cache";

  shell::Builder builder;
  builder.plugin(std::make_unique<shell::ProcessFacility>());
  builder.plugin(std::make_unique<shell::OpenerFacility>(true));
  builder.invoke_handler([](shell::Invocation& call) {
    if (call.command == "echo") {
      call.responder.resolve(call.args);
    } else if (call.command == "fail") {
      // The quotes in the text show whether an error reaches the page correctly escaped.
      call.responder.reject("it failed \"badly\"");
    } else if (call.command == "report") {
      std::printf("REPORT %s\n", json::to_string(call.args).c_str());
      std::fflush(stdout);
      call.responder.resolve(nullptr);
    } else {
      // False reports a command this dispatcher does not know; the responder is left unused in
      // that case.
      return false;
    }
    return true;
  });
  auto ran = builder.run(std::move(config), std::vector<std::string>(argv, argv + argc));
  if (!ran) {
    std::fprintf(stderr, "host failed: %s\n", ran.error().c_str());
    return 101;
  }
  return *ran;
}

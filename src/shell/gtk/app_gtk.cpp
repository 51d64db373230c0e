// The GTK event loop and the services the framework asks of its back end.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "shell/app_state.h"
#include "shell/gtk/web_window.h"

namespace ostrel::shell {
namespace {

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void backend_post(std::function<void()> work) {
  // Always queued for the loop: invoking would run it at once on a thread that finds the main
  // context free, such as any thread before the loop has started.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                  free_posted);
}

bool backend_quit() {
  if (gtk_main_level() == 0) return false;
  gtk_main_quit();
  return true;
}

Result<void> backend_run(const AppHandle& app, const std::shared_ptr<AppState>& state) {
  // Keeping above other windows and out of the taskbar needs X11 (also through XWayland).
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) {
    return Err(std::string("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)"));
  }
  WebKitWebContext* context = gtk::create_web_context(state);
  for (const WindowSpec& spec : state->config.windows) {
    if (!spec.create) continue;
    state->windows[spec.label] = std::make_unique<gtk::WebWindow>(app, state, context, spec);
  }
  for (auto& [label, window] : state->windows) {
    static_cast<gtk::WebWindow*>(window.get())->present_initially();
  }

  struct SetupRun {
    AppHandle app;
    std::shared_ptr<AppState> state;
    std::optional<std::string> error;
  } setup{app, state, std::nullopt};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* run = static_cast<SetupRun*>(data);
        if (run->state->setup) {
          auto done = run->state->setup(run->app);
          if (!done) {
            run->error = done.error();
            gtk_main_quit();
          }
        }
        return G_SOURCE_REMOVE;
      },
      &setup);

  state->loop_running = true;
  gtk_main();
  state->loop_running = false;

  // Closing the web views lets their storage reach the disk before the process ends.
  state->tray.reset();
  state->windows.clear();
  g_object_unref(context);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (setup.error) return Err(*setup.error);
  return {};
}

Result<void> backend_spawn(const std::vector<std::string>& args) {
  if (args.empty()) return Err(std::string("no program to start"));
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // The running executable, whatever name it was started by. After an update has replaced the
  // file, the link names the old, deleted file; the new one stands at the same path.
  gchar* link = g_file_read_link("/proc/self/exe", nullptr);
  std::string exe = link ? link : "";
  g_free(link);
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted))
    exe.resize(exe.size() - kDeleted.size());
  if (!exe.empty()) argv[0] = exe.data();
  gboolean ok = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                              nullptr, &error);
  if (!ok) {
    std::string message = error->message;
    g_error_free(error);
    return Err(message);
  }
  return {};
}

Result<void> backend_open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "cannot open " + url;
    if (error) g_error_free(error);
    return Err(message);
  }
  return {};
}

}  // namespace ostrel::shell

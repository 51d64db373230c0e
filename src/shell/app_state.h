#pragma once
// The running application's state behind every AppHandle (internal to the framework).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/config.h"
#include "shell/facility.h"
#include "shell/invocation.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace ostrel::shell {

struct AppState {
  ShellConfig config;
  std::vector<std::string> args;
  std::vector<std::unique_ptr<Facility>> facilities;
  std::function<Result<void>(const AppHandle&)> setup;
  std::function<void(Window&, WindowEvent&)> window_event;
  std::function<bool(Invocation&)> invoke;

  // Main thread only from here on.
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  // Per window label: the page's listener ids and the event each listens to.
  std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>> listeners;
  std::shared_ptr<void> tray;
  int exit_code = 0;
  std::atomic<bool> loop_running{false};
  // Set by the first exit request: a restart asked for afterwards starts nothing.
  std::atomic<bool> ending{false};
};

// Back end (one per platform).
void backend_post(std::function<void()> work);
// Ends the event loop if it runs; false when it does not.
bool backend_quit();
// Creates the windows, runs setup and the event loop; returns when the loop has ended.
Result<void> backend_run(const AppHandle& app, const std::shared_ptr<AppState>& state);
Result<std::shared_ptr<void>> backend_create_tray(const AppHandle& app, TraySpec spec);
Result<void> backend_spawn(const std::vector<std::string>& args);
// Hands a URL to the user's default handler (the browser for web links).
Result<void> backend_open_url(const std::string& url);

// Shared by the back ends (router.cpp).
// A message a page posted through the bridge.
void handle_page_message(const AppHandle& app, AppState& state, const std::string& window_label,
                         std::string_view text, bool local_origin);
// Window events: the hook first, then the page's focus listeners.
void dispatch_window_event(const AppHandle& app, AppState& state, Window& window,
                           WindowEvent& event);
// Delivers an event to one window's page or, without a label, to every page (main thread).
void emit_on_main(AppState& state, const std::optional<std::string>& label,
                  const std::string& event, const json::Value& payload);
// Takes a closed window out of the app from the event loop (the window's own handlers may be on
// the stack now): it gets its Destroyed event, then its page's listeners are gone.
void remove_window_later(const AppHandle& app, std::weak_ptr<AppState> state, std::string label);
// A new document in a window: its old listeners are gone.
void forget_listeners(AppState& state, const std::string& window_label);
// The script that defines the page side of the bridge and the facilities' scripts.
std::string page_start_script(const AppState& state);
// Script for the page's end of the message channel, whichever web view hosts it.
inline constexpr const char* kPageChannel =
    "((window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrel) || "
    "(window.chrome && window.chrome.webview))";

}  // namespace ostrel::shell

#pragma once
// The handle to the running application: cheap to copy and usable from any thread for posting
// work, events and exit; windows and facilities are reached on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/value.h"
#include "shell/config.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace ostrel::shell {

class Facility;
struct AppState;

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  // Runs `work` on the main thread, from the event loop.
  void post(std::function<void()> work) const;
  // Sends an event to every page that listens to `event`.
  void emit(const std::string& event, const json::Value& payload) const;
  // Sends an event to the page of one window.
  void emit_to(const std::string& window_label, const std::string& event,
               const json::Value& payload) const;
  // Ends the event loop; the process then ends with `code`.
  void exit(int code) const;
  // Starts the program anew with the same arguments, then exits with 0. Nothing starts once an
  // exit has been asked for.
  void restart() const;

  // Main thread only. Nothing when no window has that label.
  Window* window(std::string_view label) const;
  Result<void> create_tray(TraySpec spec) const;

  // Main thread only: the registered facility of that type, if any.
  template <class F>
  F* facility() const {
    for (Facility* f : facilities()) {
      if (auto* typed = dynamic_cast<F*>(f)) return typed;
    }
    return nullptr;
  }

  const ShellConfig& config() const;
  // The process's command line, program path first.
  const std::vector<std::string>& args() const;

 private:
  std::vector<Facility*> facilities() const;
  std::shared_ptr<AppState> state_;
};

}  // namespace ostrel::shell

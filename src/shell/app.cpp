/*
 * Carries out an AppHandle's requests on the shared AppState: work and events are queued to the
 * main thread through the back end, while windows, tray and config are reached directly. exit sets
 * the ending flag before it posts, and restart tests it both when called and when its queued work
 * runs.
 */
#include "shell/app.h"

#include <cstdio>
#include <cstdlib>

#include "shell/app_state.h"

namespace ostrel::shell {

void AppHandle::post(std::function<void()> work) const { backend_post(std::move(work)); }

void AppHandle::emit(const std::string& event, const json::Value& payload) const {
  // The queued work holds its own reference to the state, since it may run after this handle is
  // gone.
  auto state = state_;
  backend_post([state, event, payload] { emit_on_main(*state, std::nullopt, event, payload); });
}

void AppHandle::emit_to(const std::string& window_label, const std::string& event,
                        const json::Value& payload) const {
  auto state = state_;
  backend_post([state, window_label, event, payload] {
    emit_on_main(*state, window_label, event, payload);
  });
}

void AppHandle::exit(int code) const {
  auto state = state_;
  state->ending = true;
  // These hooks run on the calling thread, before the quit is queued, and again on each further
  // call.
  for (auto& f : state->facilities) f->on_exit_requested();
  if (!state->loop_running.load()) {
    // Nothing will take the request any more.
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers and may drop buffered output, hence the flush
    // before it.
    std::_Exit(code);
  }
  backend_post([state, code] {
    state->exit_code = code;
    if (!backend_quit()) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
  });
}

void AppHandle::restart() const {
  auto state = state_;
  if (state->ending) return;
  backend_post([state, handle = *this] {
    // An exit came first (a setup program that replaces this one is waiting for it to end).
    if (state->ending) return;
    for (auto& f : state->facilities) f->before_restart();
    auto spawned = backend_spawn(state->args);
    if (!spawned) std::fprintf(stderr, "restart failed: %s\n", spawned.error().c_str());
    // Reached even when the spawn failed. It sets the ending flag, so a second restart already in
    // the queue stops at the check above.
    handle.exit(0);
  });
}

Window* AppHandle::window(std::string_view label) const {
  auto found = state_->windows.find(label);
  return found == state_->windows.end() ? nullptr : found->second.get();
}

Result<void> AppHandle::create_tray(TraySpec spec) const {
  auto tray = backend_create_tray(*this, std::move(spec));
  if (!tray) return Err(tray.error());
  state_->tray = std::move(*tray);
  return {};
}

const ShellConfig& AppHandle::config() const { return state_->config; }

const std::vector<std::string>& AppHandle::args() const { return state_->args; }

std::vector<Facility*> AppHandle::facilities() const {
  std::vector<Facility*> out;
  for (auto& f : state_->facilities) out.push_back(f.get());
  return out;
}

}  // namespace ostrel::shell

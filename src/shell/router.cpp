// Carries page calls to the framework's own facilities, the registered facilities or the
// application's handler, and events back to the pages.

#include <cstdio>
#include <string>

#include "json/text_reader.h"
#include "json/writer.h"
#include "shell/app_state.h"
#include "shell/background.h"

namespace ostrel::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kFocusEvent = "window:focus-changed";

std::string not_available(std::string_view key) {
  return std::string(key) + " is not available on this platform";
}

// Event names are kept to a plain alphabet so they can be placed in script safely.
bool valid_event_name(std::string_view name) {
  // The loop below would accept an empty name, so it is refused here. `window:focus-changed`
  // passes; `a.b` fails at the dot.
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Gives nullptr when the arguments are not an object or lack `key`. A page may send an array or a
// number as its args, so the check comes before the lookup.
const json::Value* arg(const Invocation& inv, std::string_view key) {
  return inv.args.is_object() ? inv.args.find(key) : nullptr;
}

std::optional<std::string> string_arg(const Invocation& inv, std::string_view key) {
  const json::Value* v = arg(inv, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

// Accepts only a number held as unsigned: 5 is taken, while "5" and 1.5 give nothing and the
// caller rejects the call.
std::optional<std::uint64_t> id_arg(const Invocation& inv, std::string_view key) {
  const json::Value* v = arg(inv, key);
  if (!v || v->kind() != json::Kind::UInt) return std::nullopt;
  return v->as_uint();
}

// A window target given as a label or as {"label": ...}.
std::optional<std::string> target_label(const json::Value* target) {
  if (!target) return std::nullopt;
  if (target->is_string()) return target->as_string();
  if (target->is_object()) {
    if (const json::Value* label = target->find("label"); label && label->is_string()) {
      return label->as_string();
    }
  }
  return std::nullopt;
}

json::Value size_value(Size s) { return json::Object{{"width", s.width}, {"height", s.height}}; }
json::Value position_value(Position p) { return json::Object{{"x", p.x}, {"y", p.y}}; }

// The result of this and the other invoke_ functions says whether the command is known, not
// whether it succeeded. False leaves the call unanswered here, and run_facility_command then
// rejects it.
bool invoke_app(Invocation& inv, AppState& state) {
  const std::string& c = inv.command;
  if (c == "version") {
    inv.responder.resolve(state.config.version);
  } else if (c == "name") {
    inv.responder.resolve(state.config.product_name);
  } else if (c == "identifier") {
    inv.responder.resolve(state.config.identifier);
  } else {
    return false;
  }
  return true;
}

bool invoke_event(Invocation& inv, AppState& state) {
  const std::string& c = inv.command;
  if (c == "listen") {
    auto event = string_arg(inv, "event");
    auto handler = id_arg(inv, "handler");
    if (!event || !valid_event_name(*event) || !handler) {
      inv.responder.reject("invalid event listener");
      return true;
    }
    // A missing or malformed target means the calling window, whereas emit_to rejects one.
    // Listeners are kept by window label and then by handler id, so repeating an id under one
    // label replaces its event name.
    std::string label = target_label(arg(inv, "target")).value_or(inv.window_label);
    state.listeners[label][*handler] = *event;
    // The page gets its handler id back; unlisten expects such a number as `eventId`.
    inv.responder.resolve(*handler);
  } else if (c == "unlisten") {
    auto id = id_arg(inv, "eventId");
    if (!id) {
      inv.responder.reject("invalid event listener");
      return true;
    }
    // The call names no window, so the id is looked for under each label. An id that is not found
    // changes nothing and still resolves.
    for (auto& [label, ids] : state.listeners) ids.erase(*id);
    inv.responder.resolve(nullptr);
  } else if (c == "emit" || c == "emit_to") {
    auto event = string_arg(inv, "event");
    if (!event || !valid_event_name(*event)) {
      inv.responder.reject("invalid event name");
      return true;
    }
    const json::Value* payload = arg(inv, "payload");
    json::Value value = payload ? *payload : json::Value();
    if (c == "emit") {
      inv.app.emit(*event, value);
    } else {
      auto label = target_label(arg(inv, "target"));
      if (!label) {
        inv.responder.reject("invalid event target");
        return true;
      }
      inv.app.emit_to(*label, *event, value);
    }
    inv.responder.resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

bool invoke_window(Invocation& inv, AppState& state) {
  // Without a string `label` the command acts on the calling window. The window is looked up
  // before the command is examined, so an unknown label is reported as such even when the command
  // does not exist either.
  std::string label = string_arg(inv, "label").value_or(inv.window_label);
  auto found = state.windows.find(label);
  if (found == state.windows.end()) {
    inv.responder.reject("window not found: " + label);
    return true;
  }
  Window& w = *found->second;
  const std::string& c = inv.command;
  // Yes/no getters without arguments share one path through member pointers: `is_visible` finds
  // &Window::is_visible, which is called on w, and its bool is the answer. Another getter of this
  // shape needs just a row here.
  const std::map<std::string_view, bool (Window::*)() const> flags = {
      {"is_visible", &Window::is_visible},
      {"is_focused", &Window::is_focused},
      {"is_always_on_top", &Window::is_always_on_top},
      {"is_resizable", &Window::is_resizable},
      {"is_maximizable", &Window::is_maximizable},
      {"is_minimizable", &Window::is_minimizable},
      {"is_closable", &Window::is_closable},
      {"is_decorated", &Window::is_decorated},
      {"is_maximized", &Window::is_maximized},
      {"is_minimized", &Window::is_minimized},
      {"is_fullscreen", &Window::is_fullscreen},
  };
  if (auto flag = flags.find(c); flag != flags.end()) {
    inv.responder.resolve((w.*(flag->second))());
  } else if (c == "is_enabled") {
    inv.responder.resolve(true);
  } else if (c == "title") {
    inv.responder.resolve(w.title());
  } else if (c == "scale_factor") {
    inv.responder.resolve(w.scale_factor());
  } else if (c == "inner_size") {
    inv.responder.resolve(size_value(w.inner_size()));
  } else if (c == "outer_size") {
    inv.responder.resolve(size_value(w.outer_size()));
  } else if (c == "inner_position") {
    inv.responder.resolve(position_value(w.inner_position()));
  } else if (c == "outer_position") {
    inv.responder.resolve(position_value(w.outer_position()));
  } else if (c == "get_all_windows") {
    json::Array labels;
    for (const auto& [l, _] : state.windows) labels.emplace_back(l);
    inv.responder.resolve(labels);
  } else if (c == "set_background_color") {
    // "#rrggbb", or null for the system's light or dark colour.
    const json::Value* value = arg(inv, "value");
    // Stays empty for null or a missing value. A string that does not parse, or a value of another
    // type, is rejected before the window is touched.
    std::optional<Colour> colour;
    if (value && !value->is_null()) {
      colour = value->is_string() ? parse_colour(value->as_string()) : std::nullopt;
      if (!colour) {
        inv.responder.reject("invalid colour: expected \"#rrggbb\" or null");
        return true;
      }
    }
    auto set = w.set_background(colour);
    if (!set) {
      inv.responder.reject(set.error());
      return true;
    }
    // Called only once the window has taken the colour, so a failed change is not reported as
    // chosen.
    if (state.config.background_chosen) state.config.background_chosen(label, colour);
    inv.responder.resolve(nullptr);
  } else if (c == "close") {
    auto closed = w.close();
    if (closed) {
      inv.responder.resolve(nullptr);
    } else {
      inv.responder.reject(closed.error());
    }
  } else {
    return false;
  }
  return true;
}

void run_facility_command(Invocation& inv, AppState& state) {
  // The full name is kept because inv.command is cut down below, while the rejection at the end
  // still quotes what the page sent.
  std::string key = inv.command;
  auto bar = key.find('|');
  if (bar == std::string::npos) {
    inv.responder.reject(not_available(key));
    return;
  }
  // The caller has checked the prefix, which holds no bar, so the subtraction cannot go below
  // zero. In `plugin:opener|open_url` the bar is at 13: six characters from position 7 give
  // `opener`, and the command becomes `open_url`.
  std::string facility = key.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  inv.command = key.substr(bar + 1);

  bool taken = false;
  if (facility == "app") {
    taken = invoke_app(inv, state);
  } else if (facility == "event") {
    taken = invoke_event(inv, state);
  } else if (facility == "window") {
    taken = invoke_window(inv, state);
  } else {
    for (auto& f : state.facilities) {
      if (f->name() == facility) {
        taken = f->invoke(inv);
        break;
      }
    }
  }
  // Covers both a facility name that matches nothing and a facility that does not know the
  // command.
  if (!taken) inv.responder.reject(not_available(key));
}

// Runs a script such as window.__ostrel_ipc &&
// window.__ostrel_ipc.emit("window:focus-changed",true) in one window. The guard makes it do
// nothing in a document without the receiver, and an unknown label is ignored.
void deliver_to(AppState& state, const std::string& label, const std::string& event,
                const json::Value& payload) {
  auto window = state.windows.find(label);
  if (window == state.windows.end()) return;
  // Every page gets every event: its receiver picks what it listens to.
  std::string script = "window.__ostrel_ipc && window.__ostrel_ipc.emit(";
  json::append_quoted(script, event);
  script += "," + json::to_string(payload) + ")";
  window->second->run_script(script);
}

}  // namespace

void handle_page_message(const AppHandle& app, AppState& state, const std::string& window_label,
                         std::string_view text, bool local_origin) {
  // Only the app's own pages may call: a page from elsewhere gets no answer at all.
  if (!local_origin) {
    std::fprintf(stderr, "refused a command from a page outside the app's origin\n");
    return;
  }
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return;
  const json::Value* id = parsed->find("id");
  // An id of another type ends the call silently, since there is no usable number to address an
  // answer to.
  if (id && id->kind() != json::Kind::UInt) return;

  Invocation inv;
  inv.app = app;
  inv.window_label = window_label;
  if (!id) {
    // Nobody waits for the answer.
    inv.responder = Responder([](bool, std::string) {});
  } else {
    std::uint64_t call_id = id->as_uint();
    // Holds the window's label, not a pointer, because the answer may come long after the call.
    // The window is looked up again when the posted work runs, and if it is gone the answer is
    // dropped. Call 7 resolved with true runs window.__ostrel_ipc.resolve(7,true).
    inv.responder = Responder([app, window_label, call_id](bool ok, std::string json_text) {
      app.post([app, window_label, call_id, ok, json_text = std::move(json_text)] {
        Window* w = app.window(window_label);
        if (!w) return;
        w->run_script(std::string("window.__ostrel_ipc.") + (ok ? "resolve(" : "reject(") +
                      std::to_string(call_id) + "," + json_text + ")");
      });
    });
  }

  const json::Value* cmd = parsed->find("cmd");
  if (!cmd || !cmd->is_string()) {
    inv.responder.reject("invalid command message");
    return;
  }
  inv.command = cmd->as_string();
  const json::Value* args = parsed->find("args");
  // Missing and null args both become an empty object; other types pass through unchanged.
  inv.args = args && !args->is_null() ? *args : json::Value(json::Object{});

  if (inv.command.starts_with(kPluginPrefix)) {
    // check_permission returns the reason for a refusal, or nothing to let the call through. It
    // sees the full name, before the facility and command are split. Without the function,
    // facility commands are all refused.
    auto refusal = state.config.check_permission
                       ? state.config.check_permission(inv.command, window_label, local_origin)
                       : std::optional<std::string>("facility commands are not configured");
    if (refusal) {
      inv.responder.reject(*refusal);
      return;
    }
    run_facility_command(inv, state);
    return;
  }
  // Both are copied first because the application's handler gets inv by reference and may move
  // parts out of it, for instance to answer later. The copied responder shares the same call, so
  // it can still reject a command nobody took.
  std::string name = inv.command;
  Responder responder = inv.responder;
  bool taken = state.invoke && state.invoke(inv);
  if (!taken) responder.reject("Command " + name + " not found");
}

// The application's handler runs first and gets the event as mutable. Only focus changes go on to
// the page, and only to the window concerned, with true for focused and false for unfocused.
void dispatch_window_event(const AppHandle& app, AppState& state, Window& window,
                           WindowEvent& event) {
  if (state.window_event) state.window_event(window, event);
  if (event.kind == WindowEvent::Kind::Focused || event.kind == WindowEvent::Kind::Unfocused) {
    app.emit_to(window.label(), std::string(kFocusEvent), event.kind == WindowEvent::Kind::Focused);
  }
}

// Removal is posted, and the weak pointer makes it do nothing if the state is gone by then.
// Extracting the entry takes the window out of lookups but keeps it alive in `node`, so the
// Destroyed handler still gets a valid object; it is destroyed when the work ends. A second
// removal of the same label finds an empty node and sends no second event.
void remove_window_later(const AppHandle& app, std::weak_ptr<AppState> state, std::string label) {
  app.post([app, weak = std::move(state), label = std::move(label)] {
    auto state = weak.lock();
    if (!state) return;
    auto node = state->windows.extract(label);
    if (node.empty()) return;
    WindowEvent destroyed{WindowEvent::Kind::Destroyed};
    dispatch_window_event(app, *state, *node.mapped(), destroyed);
    forget_listeners(*state, label);
  });
}

// Keeps a later window with the same label from inheriting the old one's listeners.
void forget_listeners(AppState& state, const std::string& window_label) {
  state.listeners.erase(window_label);
}

// An empty `label` means all windows. The window map is read here without a lock, so call this on
// the main thread only.
void emit_on_main(AppState& state, const std::optional<std::string>& label,
                  const std::string& event, const json::Value& payload) {
  if (label) {
    deliver_to(state, *label, event, payload);
    return;
  }
  for (const auto& [l, _] : state.windows) deliver_to(state, l, event, payload);
}

}  // namespace ostrel::shell

#pragma once
// A window of the running application with its web view. Used on the main thread only.

#include <optional>
#include <string>

#include "base/result.h"
#include "shell/config.h"

namespace ostrel::shell {

struct Size {
  double width = 0;
  double height = 0;
};
struct Position {
  double x = 0;
  double y = 0;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
  // Logical pixels of the area the page fills.
  virtual Result<void> set_inner_size(Size size) = 0;
  // Asks the window to close, as its close button does.
  virtual Result<void> close() = 0;
  // The colour behind the page; nothing: the one for the system's light or dark mode.
  virtual Result<void> set_background(std::optional<Colour> colour) = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual std::string title() const = 0;
  virtual double scale_factor() const = 0;
  // Physical pixels, as the page's window queries report them.
  virtual Size inner_size() const = 0;
  virtual Size outer_size() const = 0;
  virtual Position inner_position() const = 0;
  virtual Position outer_position() const = 0;

  // Runs script in the window's page (answers and events of the bridge).
  virtual void run_script(const std::string& script) = 0;
};

// What happens to a window, as the window-event hook sees it.
struct WindowEvent {
  enum class Kind { CloseRequested, Focused, Unfocused, Destroyed };
  Kind kind;
  // For CloseRequested: keep the window instead of closing it.
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

}  // namespace ostrel::shell

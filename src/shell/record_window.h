#pragma once
// What every back end's window answers straight from the record it was made from.

#include <string>

#include "shell/config.h"
#include "shell/window.h"

namespace ostrel::shell {

class RecordWindow : public Window {
 public:
  const std::string& label() const override { return spec_.label; }
  bool is_always_on_top() const override { return spec_.always_on_top; }
  bool is_resizable() const override { return spec_.resizable; }
  bool is_maximizable() const override { return spec_.maximizable; }
  bool is_minimizable() const override { return spec_.minimizable; }
  bool is_closable() const override { return spec_.closable; }
  bool is_decorated() const override { return spec_.decorations; }

 protected:
  explicit RecordWindow(const WindowSpec& spec) : spec_(spec) {}

  WindowSpec spec_;
};

}  // namespace ostrel::shell

/*
 * Builds the record for window `main` by overriding some member defaults; fields not assigned
 * here, such as `url` and `closable`, keep theirs.
 */
#include "config/window_record.h"

#include "config/build_settings.h"

namespace ostrel::config {

WindowRecord main_window_record() {
  WindowRecord w;
  w.label = "main";
  w.title = OSTREL_APP_NAME;
  w.width = 640;
  w.height = 460;
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = false;
  w.drag_drop_enabled = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.hidden_title = true;
  w.devtools = true;
  return w;
}

}  // namespace ostrel::config

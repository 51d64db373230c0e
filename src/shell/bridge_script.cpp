// The page side of the bridge, added at document start to the top frame of every page.
//
// The page posts {"id", "cmd", "args"} as JSON text to its host's message channel; the
// native side answers through window.__ostrel_ipc.resolve(id, value) or .reject(id, "error") and
// sends events through window.__ostrel_ipc.emit(event, payload) to every page. A message without
// an id is carried out without an answer.
//
// The default window.__ostrel_ipc below also offers invoke(cmd, args) and listen(event, handler);
// a page may replace it with its own receiver. The window's focus changes arrive as the event
// "window:focus-changed" with true or false.

#include <string>

#include "shell/app_state.h"

namespace ostrel::shell {
namespace {

constexpr const char* kBridgeStart = R"JS((() => {
  if (window.__ostrel_ipc) return;
  const channel = )JS";
constexpr const char* kBridge = R"JS(;
  const pending = new Map();
  const listeners = new Map();
  let next = 1;
  const ipc = {
    invoke(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        const id = next++;
        pending.set(id, { resolve, reject });
        channel.postMessage(JSON.stringify({ id, cmd, args }));
      });
    },
    resolve(id, value) {
      const call = pending.get(id);
      if (call) { pending.delete(id); call.resolve(value); }
    },
    reject(id, error) {
      const call = pending.get(id);
      if (call) { pending.delete(id); call.reject(error); }
    },
    async listen(event, handler) {
      const id = next++;
      listeners.set(id, { event, handler });
      try {
        await ipc.invoke('plugin:event|listen', { event, handler: id });
      } catch (e) {
        listeners.delete(id);
        throw e;
      }
      return () => ipc.unlisten(event, id);
    },
    unlisten(event, id) {
      listeners.delete(id);
      return ipc.invoke('plugin:event|unlisten', { event, eventId: id });
    },
    emit(event, payload) {
      for (const [id, l] of listeners) {
        if (l.event !== event) continue;
        try { l.handler({ event, id, payload }); } catch (e) { console.error(e); }
      }
    },
  };
  window.__ostrel_ipc = ipc;
})();
)JS";

}  // namespace

std::string page_start_script(const AppState& state) {
  std::string script = std::string(kBridgeStart) + kPageChannel + kBridge;
  for (const auto& facility : state.facilities) {
    std::string extra = facility->page_script();
    if (!extra.empty()) script += "\n" + extra;
  }
  return script;
}

}  // namespace ostrel::shell

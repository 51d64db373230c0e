// The page side of the bridge, added at document start to the top frame of every page.
//
// window.__ostrel_ipc:
//   invoke(cmd, args = {})  -> Promise of the command's JSON result; rejects with the error text
//   listen(event, handler)  -> Promise of an unlisten function; handler({event, id, payload})
//   unlisten(event, id)
//   resolve(id, value), reject(id, error), emit(event, payload): called by the native side
// The window's focus changes arrive as the event "window:focus-changed" with true or false.

#include <string>

#include "shell/app_state.h"

namespace ostrel::shell {
namespace {

constexpr const char* kBridge = R"JS((() => {
  if (window.__ostrel_ipc) return;
  const channel = window.webkit.messageHandlers.ostrel;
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
  Object.defineProperty(window, '__ostrel_ipc', { value: Object.freeze(ipc) });
})();
)JS";

}  // namespace

std::string page_start_script(const AppState& state) {
  std::string script = kBridge;
  for (const auto& facility : state.facilities) {
    std::string extra = facility->page_script();
    if (!extra.empty()) script += "\n" + extra;
  }
  return script;
}

}  // namespace ostrel::shell

/*
 * Handles a page's request to open a URL and supplies the script that turns link clicks into the
 * same request. A click on a new-window link becomes a plugin:opener|open_url message, which the
 * router brings to invoke; that checks the configured scope and answers the call with the outcome.
 * The program's own calls to open_url skip that scope.
 */
#include "shell/opener.h"

#include "shell/app_state.h"
#include "shell/invocation.h"

namespace ostrel::shell {
namespace {

// Runs after the page's own handlers (bubbling to window), so a click the page handled is left.
constexpr const char* kLinkScriptStart = R"JS((() => {
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  // Posted without an id: the page's own receiver may have replaced the default one.
  const channel = )JS";
constexpr const char* kLinkScript = R"JS(;
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const start = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
    const a = start ? start.closest('a') : null;
    if (!a || !a.getAttribute('href')) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href, window.location.href); } catch (_) { return; }
    if (!schemes.includes(url.protocol)) return;
    e.preventDefault();
    channel.postMessage(JSON.stringify({ cmd: 'plugin:opener|open_url', args: { url: url.href } }));
  });
})();
)JS";

}  // namespace

// kPageChannel is spliced in as the script expression after `const channel =`. With link handling
// off the text is empty.
std::string OpenerFacility::page_script() const {
  return handle_links_ ? std::string(kLinkScriptStart) + kPageChannel + kLinkScript : "";
}

// True means the command was recognised, even when it is rejected; false leaves the answer to the
// router.
bool OpenerFacility::invoke(Invocation& inv) {
  if (inv.command != "open_url") return false;
  const json::Value* url = inv.args.is_object() ? inv.args.find("url") : nullptr;
  if (!url || !url->is_string()) {
    inv.responder.reject("invalid args `url` for command `open_url`");
    return true;
  }
  // With no scope function configured, each URL is refused.
  const auto& allows = inv.app.config().opener_allows;
  if (!allows || !allows(url->as_string())) {
    inv.responder.reject("Not allowed to open url " + url->as_string());
    return true;
  }
  auto opened = open_url(url->as_string());
  if (opened) {
    inv.responder.resolve(nullptr);
  } else {
    inv.responder.reject(opened.error());
  }
  return true;
}

Result<void> OpenerFacility::open_url(const std::string& url) const {
  return backend_open_url(url);
}

}  // namespace ostrel::shell

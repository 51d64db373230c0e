/*
 * Lets a page end or restart the application, resolving the call before it asks the app handle to
 * act.
 */
#include "shell/process.h"

#include <climits>

#include "shell/invocation.h"

namespace ostrel::shell {

bool ProcessFacility::invoke(Invocation& inv) {
  if (inv.command == "exit") {
    int code = 0;
    if (const json::Value* v = inv.args.is_object() ? inv.args.find("code") : nullptr;
        v && v->is_integer()) {
      auto n = v->kind() == json::Kind::Int ? v->as_int() : static_cast<std::int64_t>(v->as_uint());
      // A code outside int keeps the default: 3000000000 is above INT_MAX, so the exit code stays
      // 0.
      if (n >= INT_MIN && n <= INT_MAX) code = static_cast<int>(n);
    }
    inv.responder.resolve(nullptr);
    inv.app.exit(code);
    return true;
  }
  if (inv.command == "restart") {
    inv.responder.resolve(nullptr);
    inv.app.restart();
    return true;
  }
  return false;
}

}  // namespace ostrel::shell

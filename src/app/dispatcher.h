#pragma once
// The page's only door to the native side. The command table in dispatcher.cpp lists every
// command of the program once: its name, whether it runs on the calling thread or on the shared
// runtime, and how its arguments are read. Bodies are plain functions supplied through `Bodies`;
// start-up fills in those of the account and tool layers. A row whose body is missing answers
// "Command <name> is not available".

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "app/invocation.h"
#include "app/requests.h"
#include "app/runtime.h"
#include "base/result.h"

namespace ostrel::app {

// A body's outcome: the compact JSON text of its result ("null" for none), or its error text.
using Reply = Result<std::string>;

// Compact JSON of a record or value, for bodies building their Reply.
template <class T>
Reply json_reply(const T& value) {
  return json::to_json(value);
}
inline Reply null_reply() { return std::string("null"); }

// One body per command. The identity commands are filled in by default.
struct Bodies {
  Bodies();

  std::function<Reply(const AppHandle&)> read_user_identity;
  std::function<Reply(const AppHandle&, const SaveUserIdentityRequest&)> save_user_identity;
  std::function<Reply(const AppHandle&)> delete_user_identity;
  std::function<Reply(const AppHandle&, const CheckToolInstalledRequest&)> check_tool_installed;
  std::function<Reply(const AppHandle&, const UninstallToolRequest&)> uninstall_tool;
  std::function<Reply(const SendOtpRequest&)> send_otp;
  std::function<Reply(const VerifyOtpRequest&)> verify_otp;
  std::function<Reply()> check_server_health;
  std::function<Reply(const AppHandle&, const SubmitLoyaltyRequest&)> submit_loyalty;
  std::function<Reply(const AppHandle&, const GetToolsRequest&)> get_tools;
  std::function<Reply(const AppHandle&, const GetReleasesRequest&)> get_releases;
  std::function<Reply(const AppHandle&, const GetLocalToolByPrefixRequest&)>
      get_local_tool_by_prefix;
  std::function<Reply(const AppHandle&, const InstallFromServerRequest&)> install_from_server;
};

class Dispatcher {
 public:
  Dispatcher(Runtime& runtime, Bodies bodies)
      : runtime_(runtime), bodies_(std::make_shared<const Bodies>(std::move(bodies))) {}

  // Called on the main thread. True when the name is in the table: the invocation has then been
  // taken over (moved from) and is answered exactly once, at once for synchronous rows or later
  // from a worker. False for any other name: the invocation is left untouched and unanswered,
  // for the caller to reject with `command_not_found`.
  bool invoke_handler(Invocation& invocation);

 private:
  Runtime& runtime_;
  std::shared_ptr<const Bodies> bodies_;
};

// "Command <name> not found", the rejection of a name that is not in the table.
std::string command_not_found(std::string_view command);

}  // namespace ostrel::app

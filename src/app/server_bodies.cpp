/*
 * Connects the page's account and tool commands to the functions that carry them out. Each body
 * captures the server's base address, builds a fresh context where the function needs the data
 * folder or the token, and turns the outcome into a Reply. The bodies must be filled in before the
 * Dispatcher is made, since it keeps them as constant from then on.
 */
#include "app/server_bodies.h"

#include "account/health.h"
#include "account/login.h"
#include "account/loyalty.h"
#include "app/data_folder.h"
#include "app/identity.h"
#include "config/build_settings.h"
#include "tools/install.h"
#include "tools/installed.h"
#include "tools/lookup.h"
#include "tools/releases.h"
#include "tools/tool_list.h"

namespace ostrel::app {

namespace {
// Passes an error text on unchanged and turns a value into compact JSON; it suits functions whose
// result the page wants to see.
template <class T>
Reply reply_of(Result<T> result) {
  if (!result) return Err(std::move(result).error());
  return json_reply(*result);
}
}  // namespace

std::string built_in_api_base_url() { return OSTREL_API_ORIGIN; }

// The context holds callbacks instead of values: folder and token are fetched when asked for, so a
// token saved after the context was made is still picked up. Both capture the handle by copy and
// may therefore outlive the caller's reference.
account::Context server_context(const AppHandle& app, std::string api_base_url) {
  account::Context context;
  context.api_base_url = std::move(api_base_url);
  context.data_folder = [app] { return data_folder(app); };
  context.stored_token = [app]() -> Result<std::string> {
    auto identity = read_identity_file(app);
    // Without a readable identity the caller gets that error text, such as "duvuv.json not found",
    // in place of a token.
    if (!identity) return Err(std::move(identity).error());
    return std::move(identity->token);
  };
  return context;
}

void add_server_bodies(Bodies& bodies, std::string api_base_url) {
  // Each lambda below takes its own copy, so the bodies do not depend on this function's locals
  // once it has returned.
  const std::string base = std::move(api_base_url);
  bodies.send_otp = [base](const SendOtpRequest& r) {
    return reply_of(account::send_otp(base, r.email));
  };
  bodies.verify_otp = [base](const VerifyOtpRequest& r) {
    return reply_of(account::verify_otp(base, r.email, r.otp));
  };
  // The health outcome is itself the value sent to the page, with no separate error branch here,
  // so it goes straight to json_reply.
  bodies.check_server_health = [base]() -> Reply {
    return json_reply(account::check_server_health(base));
  };
  bodies.submit_loyalty = [base](const AppHandle& app, const SubmitLoyaltyRequest& r) {
    return reply_of(
        account::submit_loyalty(server_context(app, base), r.orderNumber, r.orderName, r.email));
  };
  bodies.get_tools = [base](const AppHandle& app, const GetToolsRequest&) {
    return reply_of(tools::get_tools(server_context(app, base)));
  };
  bodies.get_releases = [base](const AppHandle& app, const GetReleasesRequest& r) {
    return reply_of(tools::get_releases(server_context(app, base), r.prefix));
  };
  bodies.get_local_tool_by_prefix = [base](const AppHandle& app,
                                           const GetLocalToolByPrefixRequest& r) {
    return reply_of(tools::local_tool_by_prefix(server_context(app, base), r.prefix));
  };
  bodies.install_from_server = [base](const AppHandle& app,
                                      const InstallFromServerRequest& r) -> Reply {
    // Only failure carries a text; on success the page gets null and no details of the
    // installation.
    auto installed = tools::install_from_server_command(server_context(app, base), r.prefix);
    if (!installed) return Err(std::move(installed).error());
    return null_reply();
  };
  // Unlike the bodies above, this one and uninstall_tool have OnCaller rows, so the calling thread
  // waits while they work.
  bodies.check_tool_installed = [base](const AppHandle& app, const CheckToolInstalledRequest& r) {
    return json_reply(tools::check_tool_installed(server_context(app, base), r.prefix));
  };
  bodies.uninstall_tool = [base](const AppHandle& app, const UninstallToolRequest& r) -> Reply {
    auto done = tools::uninstall_tool_command(server_context(app, base), r.prefix);
    if (!done) return Err(std::move(done).error());
    return null_reply();
  };
}

}  // namespace ostrel::app

/*
 * Routes a call of the page to its body by name. A constant table pairs each command with a thread
 * choice and an adapter; the adapter decodes the `request` argument where the body takes one,
 * checks that the body is set and calls it. For runtime rows the calling thread only looks the
 * name up and queues the rest, so decoding happens on the worker too. The adapter's result, or the
 * text of a standard exception, then goes to the call's responder. The bodies are shared and
 * constant, so overlapping calls read them without a lock.
 */
#include "app/dispatcher.h"

#include <exception>
#include <variant>

#include "app/identity.h"
#include "json/record.h"

namespace ostrel::app {
namespace {

// An OnCaller body holds up the calling thread until it returns, and its answer is given before
// invoke_handler returns. OnRuntime bodies may overlap one another, so they must bear running side
// by side.
enum class Runs { OnCaller, OnRuntime };

using Call = Reply (*)(const Bodies&, const Invocation&);

struct Row {
  std::string_view name;
  Runs runs;
  Call call;
};

// For send_otp_command without its argument the page gets: invalid args `request` for command
// `send_otp_command`: command send_otp_command missing required key request.
std::string invalid_args(std::string_view command, std::string_view reason) {
  return "invalid args `request` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// The `request` argument, decoded by the record rules.
template <class Req>
Result<Req> read_request(const Invocation& inv) {
  // Must come before the lookup below, where std::get would throw on a bytes payload.
  if (std::holds_alternative<BytesPayload>(inv.args)) {
    return Err(invalid_args(inv.command, "command " + inv.command +
                                             " expected a value for key request but the IPC call "
                                             "used a bytes payload"));
  }
  const auto* value = std::get<json::Value>(inv.args).find("request");
  if (value == nullptr) {
    return Err(
        invalid_args(inv.command, "command " + inv.command + " missing required key request"));
  }
  auto req = json::from_value<Req>(*value);
  if (!req) return Err(invalid_args(inv.command, req.error().to_string()));
  return std::move(req).value();
}

Reply not_available(const std::string& command) {
  return Err("Command " + command + " is not available");
}

// Row adapters by the arguments a body declares.
template <auto Member>
Reply app_only(const Bodies& b, const Invocation& inv) {
  // Bound by reference, so the std::function is not copied for each call. Calling an empty one
  // would throw std::bad_function_call, hence the test.
  const auto& body = b.*Member;
  if (!body) return not_available(inv.command);
  return body(inv.app);
}

template <class Req, auto Member>
Reply app_and_request(const Bodies& b, const Invocation& inv) {
  // Decoded before the body is looked at, so bad arguments are reported as such even when the
  // command has no body.
  auto req = read_request<Req>(inv);
  if (!req) return Err(std::move(req).error());
  const auto& body = b.*Member;
  if (!body) return not_available(inv.command);
  return body(inv.app, *req);
}

template <class Req, auto Member>
Reply request_only(const Bodies& b, const Invocation& inv) {
  auto req = read_request<Req>(inv);
  if (!req) return Err(std::move(req).error());
  const auto& body = b.*Member;
  if (!body) return not_available(inv.command);
  return body(*req);
}

template <auto Member>
Reply no_arguments(const Bodies& b, const Invocation& inv) {
  const auto& body = b.*Member;
  if (!body) return not_available(inv.command);
  return body();
}

// Every command of the program; names are compared whole and case-sensitively.
constexpr Row kTable[] = {
    {"read_user_identity_command", Runs::OnCaller, &app_only<&Bodies::read_user_identity>},
    {"save_user_identity_command", Runs::OnCaller,
     &app_and_request<SaveUserIdentityRequest, &Bodies::save_user_identity>},
    {"delete_user_identity_command", Runs::OnCaller, &app_only<&Bodies::delete_user_identity>},
    {"check_tool_installed_command", Runs::OnCaller,
     &app_and_request<CheckToolInstalledRequest, &Bodies::check_tool_installed>},
    {"uninstall_tool_command", Runs::OnCaller,
     &app_and_request<UninstallToolRequest, &Bodies::uninstall_tool>},
    {"send_otp_command", Runs::OnRuntime, &request_only<SendOtpRequest, &Bodies::send_otp>},
    {"verify_otp_command", Runs::OnRuntime, &request_only<VerifyOtpRequest, &Bodies::verify_otp>},
    {"check_server_health_command", Runs::OnRuntime, &no_arguments<&Bodies::check_server_health>},
    {"submit_loyalty_command", Runs::OnRuntime,
     &app_and_request<SubmitLoyaltyRequest, &Bodies::submit_loyalty>},
    {"get_tools_command", Runs::OnRuntime, &app_and_request<GetToolsRequest, &Bodies::get_tools>},
    {"get_releases_command", Runs::OnRuntime,
     &app_and_request<GetReleasesRequest, &Bodies::get_releases>},
    {"get_local_tool_by_prefix_command", Runs::OnRuntime,
     &app_and_request<GetLocalToolByPrefixRequest, &Bodies::get_local_tool_by_prefix>},
    {"install_from_server_command", Runs::OnRuntime,
     &app_and_request<InstallFromServerRequest, &Bodies::install_from_server>},
};

const Row* find_row(std::string_view name) {
  for (const auto& row : kTable) {
    // The pointer leads into static storage, so a task that runs later can still use it.
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Runs the row and answers. A body that throws is answered as a failure, so that no call is
// left without an answer.
void run(const Row& row, const Bodies& bodies, Invocation& inv) {
  // Only a starting value: either the call or the catch below replaces it.
  Reply reply = Err(std::string());
  try {
    reply = row.call(bodies, inv);
  } catch (const std::exception& e) {
    reply = Err(std::string(e.what()));
  }
  // Answered outside the try block, so an exception thrown while delivering the answer is not
  // turned into a second answer.
  if (reply) {
    inv.responder.resolve(std::move(reply).value());
  } else {
    inv.responder.reject(std::move(reply).error());
  }
}

// Success has no value to send, so the page receives null.
Reply void_reply(Result<void> r) {
  if (!r) return Err(std::move(r).error());
  return null_reply();
}

}  // namespace

// The other members stay empty until start-up sets them; until then their rows answer that the
// command is not available.
Bodies::Bodies()
    : read_user_identity([](const AppHandle& app) -> Reply {
        auto identity = read_user_identity_command(app);
        if (!identity) return Err(std::move(identity).error());
        return json_reply(*identity);
      }),
      save_user_identity([](const AppHandle& app, const SaveUserIdentityRequest& request) {
        return void_reply(save_user_identity_command(app, request));
      }),
      delete_user_identity(
          [](const AppHandle& app) { return void_reply(delete_user_identity_command(app)); }) {}

bool Dispatcher::invoke_handler(Invocation& invocation) {
  const Row* row = find_row(invocation.command);
  if (row == nullptr) return false;
  if (row->runs == Runs::OnCaller) {
    // Moved out here as well, so the caller finds its invocation taken over whichever way the row
    // runs.
    Invocation taken = std::move(invocation);
    run(*row, *bodies_, taken);
    return true;
  }
  // The task holds its own share of the bodies and owns the invocation, so it needs nothing of the
  // caller's stack. It is mutable because answering changes the responder.
  runtime_.spawn([row, bodies = bodies_, taken = std::move(invocation)]() mutable {
    run(*row, *bodies, taken);
  });
  return true;
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace ostrel::app

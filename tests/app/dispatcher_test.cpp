#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/dispatcher.h"
#include "app/identity.h"
#include "app_env.h"
#include "json/text_reader.h"
#include "support/hang_guard.h"

namespace ostrel::app {
namespace {

namespace fs = std::filesystem;

// The text must be valid JSON, since a parse error is not handled here.
json::Value args_of(std::string_view text) { return json::parse(text).value(); }

using test::kGuard;

class Dispatch : public ::testing::Test {
 protected:
  // The answer is a shared future so that it can be read through a const Call and more than once.
  struct Call {
    bool taken = false;
    std::shared_future<Answer> answer;
  };

  Call invoke(Dispatcher& d, std::string command, Arguments args) {
    // The callback shares ownership of the promise because an asynchronous command may answer
    // after this function has returned.
    auto promise = std::make_shared<std::promise<Answer>>();
    Call call;
    call.answer = promise->get_future().share();
    Invocation inv{std::move(command), std::move(args),
                   Responder([promise](Answer a) { promise->set_value(std::move(a)); }), e_.app};
    call.taken = d.invoke_handler(inv);
    // A refused invocation must leave its responder unanswered, so that the caller can still reply
    // to it.
    if (!call.taken) {
      EXPECT_FALSE(inv.responder.answered());
    }
    return call;
  }

  // "ok: <json>" or "err: <text>".
  static std::string outcome(const Call& call) {
    if (!call.taken) return "not taken";
    // The wait is bounded, so a command that is never answered shows up as "no answer" in the
    // comparison instead of hanging the test.
    if (call.answer.wait_for(kGuard) != std::future_status::ready) return "no answer";
    const auto& a = call.answer.get();
    return (a.ok ? "ok: " : "err: ") + a.text;
  }

  std::string run(std::string command, std::string_view args) {
    Dispatcher d(runtime_, bodies_);
    // The outcome is worked out, waiting included, before the local dispatcher is destroyed on
    // return.
    return outcome(invoke(d, std::move(command), args_of(args)));
  }

  AppEnv e_;
  Runtime runtime_{4};
  Bodies bodies_ = echo_bodies();

  // Bodies that answer with what they were given.
  static Bodies echo_bodies() {
    // Bodies not assigned here stay unset. The get_releases rows rely on that to reach the "is not
    // available" answer.
    Bodies b;
    b.install_from_server = [](const AppHandle&, const InstallFromServerRequest& r) -> Reply {
      return json::to_json(json::Value(r.prefix));
    };
    b.get_tools = [](const AppHandle&, const GetToolsRequest&) -> Reply {
      return std::string("[]");
    };
    b.send_otp = [](const SendOtpRequest& r) -> Reply {
      return json::to_json(json::Value(r.email));
    };
    b.check_server_health = []() -> Reply {
      return std::string(R"({"serverUp":true,"error":null})");
    };
    b.uninstall_tool = [](const AppHandle&, const UninstallToolRequest& r) -> Reply {
      // The text names the prefix, so the test can tell that the error arrives unchanged.
      return Err("cannot uninstall " + r.prefix);
    };
    b.submit_loyalty = [](const AppHandle&, const SubmitLoyaltyRequest&) -> Reply {
      // Stands for a body that fails by throwing; the dispatcher has to turn the exception's text
      // into an error answer.
      throw std::runtime_error("body blew up");
    };
    return b;
  }
};

TEST_F(Dispatch, NamesOutsideTheTableAreNotTaken) {
  // Matching is exact: a capital letter, a trailing space or a missing "_command" suffix is enough
  // to be refused, and so is the name of the body itself.
  for (const char* name : {"Read_user_identity_command", "read_user_identity_command ",
                           "read_user_identity", "", "plugin:opener|open_url", "get_tools"}) {
    EXPECT_EQ(run(name, R"({"request":{}})"), "not taken") << name;
  }
  EXPECT_EQ(command_not_found("get_Tools_command"), "Command get_Tools_command not found");
}

TEST_F(Dispatch, ArgumentMessages) {
  const std::string inv = "err: invalid args `request` for command ";
  struct Case {
    const char* command;
    const char* args;
    std::string expected;
  };
  // A request may be an object or an array of its fields in order, so {"prefix":"abc"} and ["abc"]
  // give the same result. Unknown keys are ignored and a repeated key takes its last value, as "b"
  // shows. An array that is too long and one that is too short get different messages. The last
  // two rows fix the order of checks: arguments are read first, so a missing request is reported
  // even when the command has no body.
  const Case cases[] = {
      {"install_from_server_command", R"({"request":{"prefix":"abc"}})", R"(ok: "abc")"},
      {"install_from_server_command", R"({"request":["abc"]})", R"(ok: "abc")"},
      {"install_from_server_command", R"({"request":{"prefix":"abc","extra":1}})", R"(ok: "abc")"},
      {"install_from_server_command", R"({"request":{"prefix":"a","prefix":"b"}})", R"(ok: "b")"},
      {"install_from_server_command", R"({"request":{"prefix":"abc"},"appHandle":7})",
       R"(ok: "abc")"},
      {"install_from_server_command", R"({})",
       inv + "`install_from_server_command`: command install_from_server_command missing "
             "required key request"},
      {"install_from_server_command", R"({"request":["abc","x"]})",
       inv + "`install_from_server_command`: invalid length 2, expected fewer elements in array"},
      {"install_from_server_command", R"({"request":[]})",
       inv + "`install_from_server_command`: invalid length 0, expected struct "
             "InstallFromServerRequest with 1 element"},
      {"install_from_server_command", R"({"request":{"prefix":5}})",
       inv + "`install_from_server_command`: invalid type: integer `5`, expected a string"},
      {"install_from_server_command", R"({"request":{}})",
       inv + "`install_from_server_command`: missing field `prefix`"},
      {"install_from_server_command", R"({"request":"abc"})",
       inv + "`install_from_server_command`: invalid type: string \"abc\", expected struct "
             "InstallFromServerRequest"},
      {"install_from_server_command", R"({"request":null})",
       inv + "`install_from_server_command`: invalid type: null, expected struct "
             "InstallFromServerRequest"},
      {"save_user_identity_command", R"({})",
       inv + "`save_user_identity_command`: command save_user_identity_command missing required "
             "key request"},
      {"save_user_identity_command", R"({"request":["1","e"]})",
       inv + "`save_user_identity_command`: invalid length 2, expected struct "
             "SaveUserIdentityRequest with 3 elements"},
      {"save_user_identity_command", R"({"request":{"userId":"1","email":true,"token":"t"}})",
       inv + "`save_user_identity_command`: invalid type: boolean `true`, expected a string"},
      {"save_user_identity_command", R"({"request":7.5})",
       inv + "`save_user_identity_command`: invalid type: floating point `7.5`, expected struct "
             "SaveUserIdentityRequest"},
      {"get_tools_command", R"({"request":{}})", "ok: []"},
      {"get_tools_command", R"({"request":{"anything":[1,2]}})", "ok: []"},
      {"get_tools_command", R"({"request":[]})", "ok: []"},
      {"get_tools_command", R"({"request":[1]})",
       inv + "`get_tools_command`: invalid length 1, expected fewer elements in array"},
      {"get_tools_command", R"({"request":5})",
       inv + "`get_tools_command`: invalid type: integer `5`, expected struct GetToolsRequest"},
      {"send_otp_command", R"({"request":{"email":"a@b.c"}})", R"(ok: "a@b.c")"},
      {"send_otp_command", R"({"request":[]})",
       inv + "`send_otp_command`: invalid length 0, expected struct SendOtpRequest with 1 element"},
      {"verify_otp_command", R"({"request":{"email":"a@b.c","otp":123456}})",
       inv + "`verify_otp_command`: invalid type: integer `123456`, expected a string"},
      // Commands without a request ignore the argument object.
      {"check_server_health_command", R"({"request":1,"appHandle":2})",
       R"(ok: {"serverUp":true,"error":null})"},
      // Body failures pass unchanged; a throwing body is still answered.
      {"uninstall_tool_command", R"({"request":{"prefix":"gx"}})", "err: cannot uninstall gx"},
      {"submit_loyalty_command", R"({"request":["1","n","e"]})", "err: body blew up"},
      // Rows whose bodies this build lacks.
      {"get_releases_command", R"({"request":{"prefix":"gx"}})",
       "err: Command get_releases_command is not available"},
      {"get_releases_command", R"({})",
       inv + "`get_releases_command`: command get_releases_command missing required key request"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(c.command, c.args), c.expected) << c.command << " " << c.args;
}

TEST_F(Dispatch, BytesPayload) {
  // A bytes payload has no keys to look up. It fails a command that needs a request, but not one
  // that takes none.
  Dispatcher d(runtime_, bodies_);
  EXPECT_EQ(outcome(invoke(d, "install_from_server_command", BytesPayload{{1, 2, 3}})),
            "err: invalid args `request` for command `install_from_server_command`: command "
            "install_from_server_command expected a value for key request but the IPC call used "
            "a bytes payload");
  EXPECT_EQ(outcome(invoke(d, "check_server_health_command", BytesPayload{{1}})),
            R"(ok: {"serverUp":true,"error":null})");
}

// The steps build on each other: each run makes a new dispatcher, and what was saved carries over
// through the fixture's home folder. Keep their order when changing them.
TEST_F(Dispatch, IdentityCommands) {
  EXPECT_EQ(run("read_user_identity_command", "{}"), "err: duvuv.json not found");
  EXPECT_EQ(run("save_user_identity_command", R"({"request":{}})"),
            "err: invalid args `request` for command `save_user_identity_command`: missing field "
            "`userId`");
  // Arguments are checked before the body runs, so the rejected save must not have created a file.
  EXPECT_FALSE(fs::exists(e_.file("duvuv.json")));
  EXPECT_EQ(run("save_user_identity_command",
                R"({"request":{"userId":"7","email":"a@b.c","token":"t\"k","extra":1}})"),
            "ok: null");
  // The request names the field userId, but the reply uses user_id.
  EXPECT_EQ(run("read_user_identity_command", R"({"request":1,"appHandle":2})"),
            R"(ok: {"user_id":"7","email":"a@b.c","token":"t\"k"})");
  // Three empty strings are a valid identity and read back as such, which differs from having none
  // saved.
  EXPECT_EQ(run("save_user_identity_command", R"({"request":["","",""]})"), "ok: null");
  EXPECT_EQ(run("read_user_identity_command", "{}"), R"(ok: {"user_id":"","email":"","token":""})");
  EXPECT_EQ(run("delete_user_identity_command", R"({"request":"ignored"})"), "ok: null");
  // Deleting when nothing is left succeeds as well.
  EXPECT_EQ(run("delete_user_identity_command", "{}"), "ok: null");
  EXPECT_EQ(run("read_user_identity_command", "{}"), "err: duvuv.json not found");
}

TEST_F(Dispatch, SynchronousRowsRunOnTheCallerAndAsynchronousOnesOnTheRuntime) {
  const auto caller = std::this_thread::get_id();
  // Each promise carries a thread id out of a body, so the test can read it without a race even
  // when the body runs on another thread.
  std::promise<std::thread::id> sync_thread, async_thread;
  bodies_.check_tool_installed = [&](const AppHandle&, const CheckToolInstalledRequest&) -> Reply {
    sync_thread.set_value(std::this_thread::get_id());
    return std::string("null");
  };
  bodies_.get_local_tool_by_prefix = [&](const AppHandle&,
                                         const GetLocalToolByPrefixRequest&) -> Reply {
    async_thread.set_value(std::this_thread::get_id());
    return std::string(R"({"name":"n","icon":"i"})");
  };
  Dispatcher d(runtime_, bodies_);
  auto sync = invoke(d, "check_tool_installed_command", args_of(R"({"request":{"prefix":"p"}})"));
  // Answered before the dispatcher returned.
  ASSERT_EQ(sync.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(outcome(sync), "ok: null");
  EXPECT_EQ(sync_thread.get_future().get(), caller);

  auto async = invoke(d, "get_local_tool_by_prefix_command", args_of(R"({"request":["p"]})"));
  EXPECT_EQ(outcome(async), R"(ok: {"name":"n","icon":"i"})");
  // Getting the value waits for the body to have set it; a command run on the calling thread would
  // give equal ids.
  EXPECT_NE(async_thread.get_future().get(), caller);
}

TEST_F(Dispatch, TwoInvocationsOfOneCommandRunAtTheSameTime) {
  // Each body waits until both have started: they can only finish if they overlap.
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  bodies_.install_from_server = [&](const AppHandle&, const InstallFromServerRequest& r) -> Reply {
    // Waiting on the condition releases this lock, which lets the second body enter and raise the
    // count to 2.
    std::unique_lock lock(m);
    ++started;
    cv.notify_all();
    // If the commands ran one after the other, the first would wait here until the guard time ran
    // out and answer "ran alone".
    if (!cv.wait_for(lock, kGuard, [&] { return started == 2; })) return Err("ran alone");
    return json::to_json(json::Value(r.prefix));
  };
  Dispatcher d(runtime_, bodies_);
  // This call has to return while its body is still waiting, or the second would not start in
  // time. Both use the same prefix, so a lock held per tool would be noticed too.
  auto first = invoke(d, "install_from_server_command", args_of(R"({"request":{"prefix":"gx"}})"));
  auto second = invoke(d, "install_from_server_command", args_of(R"({"request":{"prefix":"gx"}})"));
  EXPECT_EQ(outcome(first), R"(ok: "gx")");
  EXPECT_EQ(outcome(second), R"(ok: "gx")");
}

TEST(ResponderTest, AnswersOnce) {
  int calls = 0;
  Answer last;
  Responder r([&](Answer a) {
    ++calls;
    last = std::move(a);
  });
  EXPECT_FALSE(r.answered());
  // The first answer wins and returns true. Later ones return false and must not reach the
  // callback, whether they resolve or reject.
  EXPECT_TRUE(r.resolve("1"));
  EXPECT_FALSE(r.reject("late"));
  EXPECT_FALSE(r.resolve("2"));
  Responder moved = std::move(r);
  // The answered state moves along with the responder, so moving it does not allow a second
  // answer.
  EXPECT_FALSE(moved.resolve("3"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(last.ok);
  // The text is still that of the first call, so the refused answers left no trace.
  EXPECT_EQ(last.text, "1");
}

}  // namespace
}  // namespace ostrel::app

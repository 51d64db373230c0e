/*
 * Drives the server-backed commands through a Dispatcher, from JSON arguments to the text the page
 * receives, with a local HttpServer giving scripted replies. Each test sets the reply first,
 * invokes a command, then compares the outcome and what the server recorded. Bodies and dispatcher
 * are rebuilt for each fixture call, so anything that lasts between calls, such as the tool cache
 * in void.json or the stored identity, has to come from the test's AppEnv. The last test sets up
 * its own objects, because it needs many calls in flight at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "app/server_bodies.h"
#include "app_env.h"
#include "support/hang_guard.h"
#include "support/http_server.h"
#include "tools/installed.h"
#include "unpack/fixtures.h"

namespace ostrel::app {
namespace {

using test::HttpServer;
using test::Reply;

using test::kGuard;

// The page's calls, through the dispatcher and its runtime, against a local server that stands
// in for the maker's: the same bodies and bindings as in the product but for the address.
class ServerCommands : public ::testing::Test {
 protected:
  // Runs one command to its end and folds the answer into one string, "ok: " or "err: " before the
  // text, so that a case can be compared with a single literal. "not taken" means that the
  // dispatcher refused the command, and "no answer" that the guard time ran out; neither has a
  // prefix, so they can't be mistaken for a real answer.
  std::string call(const std::string& command, std::string_view args) {
    Bodies bodies;
    add_server_bodies(bodies, server_.base_url() + "/");
    Dispatcher dispatcher(runtime_, std::move(bodies));
    // The responder shares ownership of the promise, so a late answer still has somewhere to go
    // after this function has stopped waiting and returned.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    Invocation inv{command, json::parse(args).value(),
                   Responder([promise](Answer a) { promise->set_value(std::move(a)); }), e_.app};
    if (!dispatcher.invoke_handler(inv)) return "not taken";
    if (answer.wait_for(kGuard) != std::future_status::ready) return "no answer";
    const Answer a = answer.get();
    return (a.ok ? "ok: " : "err: ") + a.text;
  }

  // Members are destroyed from the last to the first: the server goes before the runtime, so calls
  // still waiting on it can end, and the environment outlives both. Keep this order.
  AppEnv e_;
  Runtime runtime_{2};
  HttpServer server_;
};

// The price is a whole number and there is no release date; get_tools_command is expected to give
// them back as 29.0 and null.
constexpr const char* kTool =
    R"({"purchased":true,"id":"1","name":"Tessel","description":"d","icon":"grid","price":29,)"
    R"("version":"1.0.0","prefix":"TESSL"})";

TEST_F(ServerCommands, EachCommandSendsItsRequest) {
  struct Case {
    std::string command;
    std::string args;
    Reply reply;
    std::string outcome;
    std::string request_line;  // method and target
    std::string body;
  };
  // The order matters. The first case leaves the tool in the cache, and the two local lookups
  // after it are answered from there without a request; "tessl" fails because the prefix is
  // matched with its case. Arguments may be an object with named fields or an array by position,
  // as in ["e","123"]. A 400 or 404 can still be an "ok" answer whose content tells of the
  // failure, while the 401 becomes an error.
  const Case cases[] = {
      {"get_tools_command", R"({"request":{}})",
       Reply::json(200, std::string(R"({"data":[)") + kTool + "]}"),
       R"(ok: [{"purchased":true,"id":"1","name":"Tessel","description":"d","icon":"grid",)"
       R"("price":29.0,"version":"1.0.0","latestReleaseDate":null,"prefix":"TESSL"}])",
       "GET /api/v1/tools", ""},
      {"get_local_tool_by_prefix_command", R"({"request":["TESSL"]})", Reply{},
       R"(ok: {"name":"Tessel","icon":"grid"})", "", ""},
      {"get_local_tool_by_prefix_command", R"({"request":{"prefix":"tessl"}})", Reply{},
       "err: Tool not found", "", ""},
      {"get_releases_command", R"({"request":{"prefix":"a&b"}})",
       Reply::json(200, R"({"data":[],"error":null})"), R"(ok: {"data":[],"error":null})",
       "GET /api/v1/tools/releases?prefix=a%26b", ""},
      {"get_releases_command", R"({"request":{"prefix":"TESSL"}})", Reply::json(401, ""),
       "err: UNAUTHORIZED", "GET /api/v1/tools/releases?prefix=TESSL", ""},
      {"submit_loyalty_command", R"({"request":{"orderNumber":"7","orderName":"N","email":"e"}})",
       Reply::json(200, R"({"error":"NOT_FOUND","id":3})"),
       R"(ok: {"data":null,"error":"NOT_FOUND"})", "POST /api/v1/loyalty",
       R"({"email":"e","orderName":"N","orderNumber":"7"})"},
      {"send_otp_command", R"({"request":{"email":"e"}})", Reply::json(400, R"({"success":false})"),
       R"(ok: {"success":false,"code":null})", "POST /api/v1/login/sendOTP", R"({"email":"e"})"},
      {"verify_otp_command", R"({"request":["e","123"]})",
       Reply::json(200, R"({"success":true,"token":"t","userId":"u","email":"e"})"),
       R"(ok: {"success":true,"token":"t","userId":"u","email":"e","code":null})",
       "POST /api/v1/login/verifyOTP", R"({"email":"e","otp":"123"})"},
      {"check_server_health_command", "{}", Reply::text(404, ""),
       R"(ok: {"serverUp":false,"error":null})", "GET /", ""},
  };
  for (const auto& c : cases) {
    server_.answer(c.reply);
    // The server keeps its requests across cases, so each case is judged by the growth of the list
    // and not by its length.
    const auto before = server_.requests().size();
    EXPECT_EQ(call(c.command, c.args), c.outcome) << c.command;
    const auto got = server_.requests();
    // An empty request line marks a command that must be answered without contacting the server.
    if (c.request_line.empty()) {
      EXPECT_EQ(got.size(), before) << c.command;
      continue;
    }
    // This has to stop the test on failure: back() below would otherwise look at an earlier case's
    // request, or at an empty list.
    ASSERT_EQ(got.size(), before + 1) << c.command;
    EXPECT_EQ(got.back().method + " " + got.back().target, c.request_line);
    EXPECT_EQ(got.back().body, c.body);
  }
}

TEST_F(ServerCommands, TokenComesFromTheStoredIdentity) {
  server_.answer(Reply::json(200, R"({"data":[]})"));
  // One expected header for each round: nothing stored, after saving, after deleting. Without an
  // identity the header is still sent, with nothing after "Bearer ". The line breaks at both ends
  // pin the whole header line, so the empty form can't match one that carries a token.
  const std::string lines[] = {"\r\nAuthorization: Bearer \r\n",
                               "\r\nAuthorization: Bearer tok-9\r\n",
                               "\r\nAuthorization: Bearer \r\n"};
  const std::string before[] = {"", "save_user_identity_command", "delete_user_identity_command"};
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    if (!before[i].empty()) {
      // Both commands get the same arguments here, and the delete command answers "ok: null" with
      // them as well.
      ASSERT_EQ(call(before[i], R"({"request":{"userId":"u","email":"e","token":"tok-9"}})"),
                "ok: null");
    }
    EXPECT_EQ(call("get_tools_command", R"({"request":{}})"), "ok: []");
    const auto head = server_.requests().back().head;
    EXPECT_NE(head.find(lines[i]), std::string::npos) << head;
  }
  // The tool cache lives in the data folder, beside the identity.
  EXPECT_EQ(test::read_file(e_.file("void.json")), "[]");
}

TEST_F(ServerCommands, InstallFromServerCommand) {
  e_.env.set_temp_folder((e_.tmp / "Temp").string());
  // The folder is named after the tool's name, Tessel, while the command is given only the prefix
  // TESSL. The void.json written below links the two.
  const auto cep = e_.use_appdata() / "Adobe" / "CEP" / "extensions" / "Tessel";
  std::filesystem::create_directories(e_.tmp / "Temp");
  std::filesystem::create_directories(e_.folder());
  test::write_file(e_.file("void.json"), std::string("[") + kTool + "]");

  Reply zxp;
  zxp.headers = {{"Content-Type", "application/octet-stream"},
                 {"Content-Disposition", "attachment; filename=\"Tessel.zxp\""}};
  // The smallest useful package: one uncompressed entry, whose single byte "m" is looked for at
  // the install target afterwards.
  zxp.body = test::assemble_zip({test::stored_entry("CSXS/manifest.xml", "m")});
  server_.answer(zxp);
  EXPECT_EQ(call("install_from_server_command", R"({"request":{"prefix":"TESSL"}})"), "ok: null");
  EXPECT_EQ(test::read_file(cep / "CSXS" / "manifest.xml"), "m");
  EXPECT_EQ(server_.requests().back().target,
            "/api/v1/tools/installation-file?prefix=TESSL&os=windows");

  // Errors reach the page decorated; an unreadable argument is the command layer's, as it is.
  server_.answer(Reply::json(403, R"({"error":"Not yours"})"));
  // The server's "Not yours" gains a full stop and the support hint on its way to the page.
  EXPECT_EQ(call("install_from_server_command", R"({"request":["TESSL"]})"),
            "err: Not yours. If this keeps happening, please contact support.");
  EXPECT_EQ(call("install_from_server_command", R"({"request":{}})"),
            "err: invalid args `request` for command `install_from_server_command`: missing field "
            "`prefix`");
}

TEST_F(ServerCommands, DataFolderFailureReachesThePage) {
  e_.block_data_folder();
  const auto out = call("get_tools_command", R"({"request":[]})");
  EXPECT_TRUE(out.starts_with("err: ")) << out;
  // The folder error must come before any request is sent, so a failed local setup costs no
  // network call.
  EXPECT_TRUE(server_.requests().empty());
}

// The installed-version check and uninstallation through the dispatcher, on a tool installed as a
// CEP folder under this test's own APPDATA.
TEST_F(ServerCommands, InstalledToolCheckAndUninstall) {
  const auto cep = e_.use_appdata() / "Adobe" / "CEP" / "extensions" / "Tessel";
  // This names a folder that the test doesn't create, so the copy under APPDATA is the only one
  // there is to find.
  e_.env.set("PROGRAMFILES", (e_.tmp / "Program Files").string());
  std::filesystem::create_directories(e_.folder());
  test::write_file(e_.file("void.json"), std::string("[") + kTool + "]");
  std::filesystem::create_directories(cep / "CSXS");
  // The version 1.2.0 differs from the 1.0.0 in the cached record, so the check can only have
  // taken its answer from this manifest.
  test::write_file(cep / "CSXS" / "manifest.xml",
                   "<ExtensionManifest ExtensionBundleId=\"" + tools::expected_bundle_id("Tessel") +
                       "\"\r\n  ExtensionBundleVersion=\"1.2.0\">\r\n");

  struct Case {
    std::string command;
    std::string args;
    std::string outcome;
    std::string standard_error;
  };
  const std::string hint = " If this keeps happening, please contact support.";
  // The cases form a sequence: the tool is found, removed, no longer found, and then can't be
  // removed again. An unknown prefix is a plain null for the check but an error for the uninstall.
  // Standard error gets the bare message with a line feed, and only the page's text carries the
  // full stop and the hint.
  const Case cases[] = {
      {"check_tool_installed_command", R"({"request":{"prefix":"TESSL"}})", R"(ok: "1.2.0")", ""},
      {"check_tool_installed_command", R"({"request":["NOPE"]})", "ok: null", ""},
      {"uninstall_tool_command", R"({"request":{"prefix":"NOPE"}})",
       "err: Unknown extension prefix: NOPE." + hint,
       "uninstall_tool failed: Unknown extension prefix: NOPE\n"},
      {"uninstall_tool_command", R"({"request":{"prefix":"TESSL"}})", "ok: null", ""},
      {"check_tool_installed_command", R"({"request":{"prefix":"TESSL"}})", "ok: null", ""},
      {"uninstall_tool_command", R"({"request":["TESSL"]})",
       "err: No installation found for: TESSL." + hint,
       "uninstall_tool failed: No installation found for: TESSL\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(call(c.command, c.args), c.outcome) << c.command << " " << c.args;
    // Both captures have to be collected in every round, since gtest allows just one active
    // capture for each stream and the next round starts new ones.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.standard_error);
  }
  EXPECT_FALSE(std::filesystem::exists(cep));
}

// Installations whose server never answers hold their threads for good. More of them than the
// runtime keeps must neither be queued nor stop a later command from being answered.
TEST(SharedRuntime, HungInstallationsDoNotHoldUpOtherCommands) {
  AppEnv e;
  Runtime runtime;  // the product's size
  // Goes before the runtime, so that the hung calls fail and the runtime can wind down.
  HttpServer server;
  // The reply is chosen by target: installation requests are never answered, and all others get
  // "up" at once.
  server.answer([](const test::RecordedRequest& r) {
    return r.target.starts_with("/api/v1/tools/installation-file") ? Reply::silence()
                                                                   : Reply::text(200, "up");
  });
  Bodies bodies;
  add_server_bodies(bodies, server.base_url() + "/");
  Dispatcher dispatcher(runtime, std::move(bodies));
  // Unlike the fixture's call, this returns the future without waiting, so that many invocations
  // can be pending together.
  const auto invoke = [&](const char* command, std::string_view args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    Invocation inv{command, json::parse(args).value(),
                   Responder([promise](Answer a) { promise->set_value(std::move(a)); }), e.app};
    EXPECT_TRUE(dispatcher.invoke_handler(inv));
    return answer;
  };

  // Two more than the runtime keeps, so a pool that stopped growing at its kept size would leave
  // at least two requests unsent.
  const std::size_t parked = Runtime::default_threads() + 2;
  std::vector<std::future<Answer>> installs;
  for (std::size_t i = 0; i < parked; ++i) {
    installs.push_back(invoke("install_from_server_command", R"({"request":{"prefix":"TESSL"}})"));
  }
  // Every one of them reached the server: none waited for a free thread.
  const auto end = std::chrono::steady_clock::now() + kGuard;
  // The deadline turns a queued installation into a failed count below instead of an endless loop.
  while (server.requests().size() < parked && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(server.requests().size(), parked);

  auto health = invoke("check_server_health_command", "{}");
  ASSERT_EQ(health.wait_for(kGuard), std::future_status::ready);
  const Answer a = health.get();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, R"({"serverUp":true,"error":null})");
  // A wait of zero only asks for the state. All installations must still be pending, which proves
  // that the health answer came while they held their threads.
  for (auto& install : installs) {
    EXPECT_EQ(install.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  }
}

}  // namespace
}  // namespace ostrel::app

// The stand-in server that newcomers try the app against: its tools install, update and uninstall
// through the real installation code, as the app built against it does.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "account/server_call.h"
#include "config/build_settings.h"
#include "json/value.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/install.h"
#include "tools/installed.h"
#include "tools/releases.h"
#include "tools/tool_list.h"

// POSIX leaves this declaration to the program; through it the spawned server gets the test's
// environment.
extern char** environ;

namespace ostrel {
namespace {

// The server as scripts/stand-in starts it, on a free port; stopped when dropped.
class StandInServer {
 public:
  // Blocks until the server has printed its first line or closed its output. A failed pipe or
  // spawn is not reported here: origin() stays empty, and the test's first assertion stops on
  // that.
  StandInServer() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string node = OSTREL_NODE;
    std::string script = OSTREL_STAND_IN_SERVER;
    std::string prefix = std::string("--bundle-prefix=") + OSTREL_CEP_BUNDLE_ID_PREFIX;
    std::string port = "--port=0";
    // The arguments live in named strings because posix_spawn takes pointers to mutable char,
    // which must stay valid through the call.
    char* argv[] = {node.data(), script.data(), port.data(), prefix.data(), nullptr};
    if (posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to be closed before reading: while it is open, the
    // loop below would wait forever if the server exited without printing a line break.
    close(out[1]);
    // The first line is the origin.
    char c = 0;
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') origin_ += c;
    close(out[0]);
  }
  ~StandInServer() {
    if (pid_ <= 0) return;
    // Waiting after the signal reaps the child, so that no zombie is left and the server is gone
    // before the destructor returns.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and wait for the same process a second time.
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  const std::string& origin() const { return origin_; }

 private:
  pid_t pid_ = -1;
  std::string origin_;
};

// Signs in as the page does, with the known e-mail and code; the session token.
std::optional<std::string> sign_in(const std::string& origin) {
  net::Request request;
  request.method = "POST";
  request.url = origin + "/auth/sign-in/email-otp";
  request.headers = {account::json_content_type()};
  request.body = R"({"email":"ada@example.com","otp":"482913"})";
  auto response = net::send(request);
  if (!response || !response->success()) return std::nullopt;
  auto answer = json::from_text<json::Value>(response->body);
  if (!answer || !answer->is_object() || !answer->find("token")) return std::nullopt;
  return answer->find("token")->as_string();
}

TEST(StandInServer, ItsToolsInstallUpdateAndUninstall) {
  StandInServer server;
  ASSERT_TRUE(server.origin().starts_with("http://127.0.0.1:")) << server.origin();
  const auto token = sign_in(server.origin());
  ASSERT_TRUE(token);

  test::TempDir tmp;
  // The server is already running with the earlier environment, so these changes reach the
  // installation code in this process and not the server.
  test::ScopedEnv env;
  env.set("APPDATA", (tmp / "AppData").string());
  env.set("PROGRAMFILES", (tmp / "Program Files").string());
  env.set("TMPDIR", tmp.path().string());
  account::Context context;
  context.api_base_url = server.origin();
  // The path is captured by value, and creating the folder again on a later call does nothing once
  // it exists.
  context.data_folder = [folder = tmp / "data"]() -> Result<std::filesystem::path> {
    std::filesystem::create_directories(folder);
    return folder;
  };
  context.stored_token = [token]() -> Result<std::string> { return *token; };

  auto tools = tools::get_tools(context);
  ASSERT_TRUE(tools) << tools.error();
  // The three tools of the table below, plus GLEAM, which is not purchased.
  ASSERT_EQ(tools->size(), 4u);

  struct Case {
    const char* prefix;
    const char* first;  // the version the first install brings
    const char* later;  // and the one an update brings
  };
  // TESSL goes from 1.1.0 to 1.2.0 on its second install; the other two get the same version
  // again, which covers installing over an equal one.
  for (const auto& c : {Case{"TESSL", "1.1.0", "1.2.0"}, Case{"GATHR", "2.0.1", "2.0.1"},
                        Case{"NIMBS", "1.0.3", "1.0.3"}}) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(tools::check_tool_installed(context, c.prefix), std::nullopt);
    auto installed = tools::install_from_server(context, c.prefix);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(tools::check_tool_installed(context, c.prefix), c.first);

    auto releases = tools::get_releases(context, c.prefix);
    ASSERT_TRUE(releases) << releases.error();
    ASSERT_TRUE(releases->data && !releases->data->empty());
    // While TESSL 1.1.0 is still installed, the first release listed is already 1.2.0, the version
    // that the next install brings.
    EXPECT_EQ(releases->data->front().version, c.later);

    installed = tools::install_from_server(context, c.prefix);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(tools::check_tool_installed(context, c.prefix), c.later);

    auto removed = tools::uninstall_tool(context, c.prefix);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(tools::check_tool_installed(context, c.prefix), std::nullopt);
  }

  // A tool that is not purchased has no installation file.
  auto refused = tools::install_from_server(context, "GLEAM");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "NOT_FOUND");
}

}  // namespace
}  // namespace ostrel

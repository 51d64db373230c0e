// The update path as the page takes it, in a private desktop session: a copy of the update host
// stands in for the installed program; its page checks, downloads and installs through the bridge
// against a local HTTPS update server, then restarts into whatever now stands at its path.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/built_in_config.h"
#include "desktop_session.h"
#include "json/text_reader.h"
#include "json/writer.h"
#include "release_fixtures.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using ostrel::json::Value;
using namespace ostrel::test;

namespace {

// The release: a program that says it is the new build and what it was started with.
const std::string kNewBuild =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/new-build-started\"\n"
    "printf 'new build 99.0.0\\n' > \"$out.part\"\n"
    "printf '%s\\n' \"$@\" >> \"$out.part\"\n"
    "mv \"$out.part\" \"$out\"\n";

const Value& at(const Value& v, std::string_view key) {
  static const Value missing;
  const Value* found = v.is_object() ? v.find(key) : nullptr;
  return found ? *found : missing;
}

// The page's view of one answer, as compact JSON text: {"ok":...} or {"err":"..."}.
std::string answer(const Value& report, std::string_view key) {
  return ostrel::json::to_string(at(report, key));
}

std::string error_of(const std::string& text) {
  return ostrel::json::to_string(Value(ostrel::json::Object{{"err", text}}));
}

class UpdateThroughThePage : public ::testing::Test {
 protected:
  void SetUp() override {
    signing.make_key("release");
    write_file(session.root() / "ca.pem", server.certificate_pem());
    session.set_env("SSL_CERT_FILE", (session.root() / "ca.pem").string());
    fs::create_directories(installed.parent_path());
    fs::copy_file(OSTREL_UPDATE_HOST, installed);
    original = read_file(installed);
    manifest = manifest_text("99.0.0", server.base_url() + "/Ostrel-99.0.0",
                             signing.sign(kNewBuild, "release"));
    server.answer([this](const RecordedRequest& r) {
      if (r.target == "/latest.json") return Reply::json(200, manifest);
      if (r.target == "/Ostrel-99.0.0") return Reply::text(200, served, "application/octet-stream");
      return Reply::text(404, "not found");
    });
  }

  std::vector<std::string> args() const {
    return {installed.string(), OSTREL_UPDATE_PAGE, (session.root() / "data").string(),
            server.base_url() + "/latest.json", (session.root() / "release.pub").string()};
  }

  // Runs the installed program until it has ended; the report its page printed.
  Value run_page(int expected_exit_code) {
    auto host = session.start("host", args());
    EXPECT_EQ(host->wait(std::chrono::seconds(180)), expected_exit_code)
        << session.errors_of("host");
    std::string out = session.output_of("host");
    auto start = out.find("REPORT ");
    if (start == std::string::npos) {
      ADD_FAILURE() << "no report; stderr:\n" << session.errors_of("host");
      return Value();
    }
    auto parsed = ostrel::json::parse(out.substr(start + 7, out.find('\n', start) - start - 7));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? *parsed : Value();
  }

  DesktopSession session;  // first: the server then listens in the session's own network
  SigningTool signing{session.root()};
  HttpServer server{HttpServer::Scheme::HttpsSelfSigned};
  fs::path installed = session.root() / "installed" / "Ostrel";
  fs::path started_marker = installed.parent_path() / "new-build-started";
  std::string original;
  std::string manifest;
  std::string served = kNewBuild;
};

TEST_F(UpdateThroughThePage, InstallsAndRestartsIntoTheNewBuild) {
  // The old process ends by itself once it has started the new build.
  Value report = run_page(0);
  ASSERT_TRUE(report.is_object());

  // What the page is told, command by command.
  EXPECT_EQ(answer(report, "notGranted"), error_of("command plugin:updater|stop not allowed"));
  EXPECT_EQ(answer(report, "withoutRid"),
            error_of("invalid args `rid` for command `download`: a non-negative integer is "
                     "required"));
  EXPECT_EQ(answer(report, "unknownRid"), error_of("no update is known by the rid 4242"));
  const Value& found = at(at(report, "check"), "ok");
  ASSERT_TRUE(found.is_object()) << ostrel::json::to_string(report);
  auto current = ostrel::config::package_details();
  ASSERT_TRUE(current);
  EXPECT_EQ(at(found, "version"), Value("99.0.0"));
  EXPECT_EQ(at(found, "currentVersion"), Value(current->version.to_string()));
  EXPECT_EQ(at(found, "date"), Value("2026-12-01T10:00:00Z"));
  EXPECT_EQ(at(found, "body"), Value("Faster start"));
  ASSERT_TRUE(at(found, "rid").is_integer());
  EXPECT_EQ(answer(report, "installEarly"),
            error_of("the update " + ostrel::json::to_string(at(found, "rid")) +
                     " has not been downloaded"));
  EXPECT_EQ(answer(report, "download"), R"({"ok":null})");
  EXPECT_EQ(answer(report, "install"), R"({"ok":null})");

  // The new build stands at the program's path and was started there with the same arguments.
  ASSERT_TRUE(eventually([&] { return fs::exists(started_marker); })) << session.errors_of("host");
  std::string expected = "new build 99.0.0\n";
  for (std::size_t i = 1; i < args().size(); ++i) expected += args()[i] + "\n";
  EXPECT_EQ(read_file(started_marker), expected);
  EXPECT_EQ(read_file(installed), kNewBuild);
  struct stat st {};
  ASSERT_EQ(::stat(installed.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST_F(UpdateThroughThePage, ATamperedReleaseLeavesTheProgramInPlace) {
  served = kNewBuild + "echo and something more\n";
  Value report = run_page(3);
  const Value& refused = at(at(report, "download"), "err");
  ASSERT_TRUE(refused.is_string()) << ostrel::json::to_string(report);
  EXPECT_NE(refused.as_string().find("does not match"), std::string::npos) << refused.as_string();
  EXPECT_EQ(answer(report, "install"), "null") << "nothing to install";
  EXPECT_EQ(read_file(installed), original);
  EXPECT_FALSE(fs::exists(started_marker));
}

}  // namespace

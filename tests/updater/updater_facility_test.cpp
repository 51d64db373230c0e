// The page's updater commands, driven through the facility's handler on the shared runtime,
// against a real local HTTPS server and packages signed by the signing tool.

#include "app/updater_facility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "app/runtime.h"
#include "json/text_reader.h"
#include "release_fixtures.h"
#include "shell/invocation.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "updater/manifest.h"

namespace ostrel::app {
namespace {

using test::HttpServer;
using test::read_file;
using test::Reply;
using test::write_file;

using test::kOldExecutable;
using test::kPackage;

struct Answer {
  bool ok = false;
  std::string text;
};

class UpdaterFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signing.make_key("key");
    write_file(dir / "ca.pem", server.certificate_pem());
    env.set("SSL_CERT_FILE", (dir / "ca.pem").string());
    write_file(target, kOldExecutable);
    server.answer([this](const test::RecordedRequest& r) {
      if (r.target == "/latest.json") return Reply::json(200, manifest);
      if (r.target == "/Ostrel-1.1.0") return Reply::text(200, served, "application/octet-stream");
      return Reply::text(404, "not found");
    });
    manifest = test::manifest_text("1.1.0", server.base_url() + "/Ostrel-1.1.0",
                                   signing.sign(kPackage, "key"));
    facility.emplace(
        updater::settings_from(
            test::updater_settings(server.base_url() + "/latest.json", signing.public_key("key"))),
        config::parse_semantic_version("1.0.4"),
        [this](std::function<void()> task) { runtime.spawn(std::move(task)); }, target);
  }

  // Calls `command` as the page would and waits for its single answer.
  Answer call(const std::string& command, json::Value args = json::Object{}) {
    auto answer = std::make_shared<std::promise<Answer>>();
    shell::Invocation inv;
    inv.command = command;
    inv.args = std::move(args);
    inv.responder = shell::Responder([answer](bool ok, std::string text) {
      answer->set_value(Answer{ok, std::move(text)});
    });
    EXPECT_TRUE(facility->invoke(inv)) << command;
    inv.responder = {};
    return answer->get_future().get();
  }

  static json::Value rid(std::uint64_t n) { return json::Object{{"rid", json::Value(n)}}; }

  test::TempDir dir;
  test::SigningTool signing{dir.path()};
  test::ScopedEnv env;
  HttpServer server{HttpServer::Scheme::HttpsSelfSigned};
  std::string manifest;
  std::string served = kPackage;
  std::filesystem::path target = dir / "Ostrel";
  Runtime runtime{2};
  std::optional<UpdaterFacility> facility;
};

TEST_F(UpdaterFacilityTest, ChecksDownloadsAndInstallsByRid) {
  Answer checked = call("check");
  ASSERT_TRUE(checked.ok) << checked.text;
  Result<json::Value, json::Error> info = json::parse(checked.text);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->find("version")->as_string(), "1.1.0");
  EXPECT_EQ(info->find("currentVersion")->as_string(), "1.0.4");
  EXPECT_EQ(info->find("date")->as_string(), "2026-12-01T10:00:00Z");
  EXPECT_EQ(info->find("body")->as_string(), "Faster start");
  const std::uint64_t id = info->find("rid")->as_uint();

  Answer early = call("install", rid(id));
  EXPECT_FALSE(early.ok);
  EXPECT_NE(early.text.find("has not been downloaded"), std::string::npos) << early.text;

  Answer downloaded = call("download", rid(id));
  ASSERT_TRUE(downloaded.ok) << downloaded.text;
  EXPECT_EQ(read_file(target), kOldExecutable) << "nothing changes before install";
  Answer installed = call("install", rid(id));
  ASSERT_TRUE(installed.ok) << installed.text;
  EXPECT_EQ(read_file(target), kPackage);
  EXPECT_FALSE(call("install", rid(id)).ok) << "an installed update is forgotten";
}

TEST_F(UpdaterFacilityTest, ATamperedPackageNeverReplacesTheTarget) {
  served = kPackage + "tampered";
  Answer checked = call("check");
  ASSERT_TRUE(checked.ok) << checked.text;
  const std::uint64_t id = json::parse(checked.text)->find("rid")->as_uint();
  Answer both = call("download_and_install", rid(id));
  EXPECT_FALSE(both.ok);
  EXPECT_NE(both.text.find("does not match"), std::string::npos) << both.text;
  EXPECT_EQ(read_file(target), kOldExecutable);

  served = kPackage;
  Answer again = call("download_and_install", rid(id));
  ASSERT_TRUE(again.ok) << again.text;
  EXPECT_EQ(read_file(target), kPackage);
}

TEST_F(UpdaterFacilityTest, RefusesUnknownOrMissingRids) {
  struct Case {
    std::string command;
    json::Value args;
    std::string expected;
  } cases[] = {
      {"download", rid(77), "no update is known by the rid 77"},
      {"install", rid(77), "no update is known by the rid 77"},
      {"download_and_install", rid(77), "no update is known by the rid 77"},
      {"download", json::Object{}, "invalid args `rid`"},
      {"install", json::Object{{"rid", json::Value("1")}}, "invalid args `rid`"},
  };
  for (Case& c : cases) {
    Answer a = call(c.command, std::move(c.args));
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_NE(a.text.find(c.expected), std::string::npos) << c.command << ": " << a.text;
  }
  EXPECT_EQ(read_file(target), kOldExecutable);
}

TEST_F(UpdaterFacilityTest, NoNewerReleaseAnswersNull) {
  manifest.replace(manifest.find("1.1.0"), 5, "1.0.4");
  Answer checked = call("check");
  ASSERT_TRUE(checked.ok) << checked.text;
  EXPECT_EQ(checked.text, "null");
}

}  // namespace
}  // namespace ostrel::app

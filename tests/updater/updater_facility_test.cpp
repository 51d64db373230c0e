// The page's updater commands, driven through the facility's handler on the shared runtime,
// against a real local HTTPS server and packages signed by the signing tool.

#include "app/updater_facility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <future>
#include <string>

#include "app/runtime.h"
#include "facility_call.h"
#include "json/text_reader.h"
#include "release_fixtures.h"
#include "shell/invocation.h"
#include "support/heap_in_use.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/trusted_certificate.h"
#include "updater/manifest.h"

namespace ostrel::app {
namespace {

using test::heap_in_use;
using test::HttpServer;
using test::read_file;
using test::Reply;
using test::write_file;

using test::kOldExecutable;
using test::kPackage;

using Answer = test::FacilityAnswer;

// Joins a facility to a local server that plays the publisher. The server's handler reads manifest
// and served at each request, so a test changes what is on offer by assigning to them, without a
// restart. Commands go in through call(), their work runs on runtime, and target is the file an
// install replaces.
class UpdaterFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key has to exist before the manifest is signed with it and before the settings read its
    // public half.
    signing.make_key("trusted");
    test::trust_test_certificate(env);
    write_file(target, kOldExecutable);
    server.answer([this](const test::RecordedRequest& r) {
      if (r.target == "/latest.json") return Reply::json(200, manifest);
      if (r.target == "/Ostrel-1.1.0") return Reply::text(200, served, "application/octet-stream");
      return Reply::text(404, "not found");
    });
    manifest = test::manifest_text("1.1.0", server.base_url() + "/Ostrel-1.1.0",
                                   signing.sign(kPackage, "trusted"));
    // Built here and not as a member initializer, because its settings need the key made above. It
    // runs as 1.0.4, so the manifest's 1.1.0 counts as newer.
    facility.emplace(
        updater::settings_from(test::updater_settings(server.base_url() + "/latest.json",
                                                      signing.public_key("trusted"))),
        config::parse_semantic_version("1.0.4"),
        [this](std::function<void()> task) { runtime.spawn(std::move(task)); }, target,
        [this](const shell::AppHandle&) { ++left; });
  }

  // Calls `command` as the page would and waits for its single answer.
  Answer call(const std::string& command, json::Value args = json::Object{}) {
    Answer a = test::call_facility(*facility, command, std::move(args));
    // call_facility reports an unknown command as a failed answer. Without this check a misspelt
    // command would pass in the tests that expect a refusal.
    EXPECT_FALSE(a.text.starts_with("no such command")) << a.text;
    return a;
  }

  static json::Value rid(std::uint64_t n) { return json::Object{{"rid", json::Value(n)}}; }

  // Checks and answers the rid of the release found.
  std::uint64_t check_finds_release() {
    Answer checked = call("check");
    EXPECT_TRUE(checked.ok) << checked.text;
    Result<json::Value, json::Error> info = json::parse(checked.text);
    if (!info || !info->find("rid")) {
      // A function that returns a value cannot use ASSERT, so the failure is recorded and 0 is
      // returned for the caller to go on with.
      ADD_FAILURE() << "no release in " << checked.text;
      return 0;
    }
    return info->find("rid")->as_uint();
  }

  // Serves `bytes` as the release's package from now on, signed by the trusted key.
  void publish(std::string bytes) {
    // Signing comes first, because the next statement moves the bytes away. Version and address
    // stay the same; only the signature and the package change.
    manifest = test::manifest_text("1.1.0", server.base_url() + "/Ostrel-1.1.0",
                                   signing.sign(bytes, "trusted"));
    served = std::move(bytes);
  }

  test::TempDir dir;
  test::SigningTool signing{dir.path()};
  test::ScopedEnv env;
  HttpServer server{HttpServer::Scheme::HttpsTrusted};
  std::string manifest;
  std::string served = kPackage;
  std::filesystem::path target = dir / "Ostrel";
  Runtime runtime{2};
  // Stands after runtime and so is destroyed before it: the facility's tasks go to runtime, which
  // must outlive it.
  std::optional<UpdaterFacility> facility;
  std::atomic<int> left{0};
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

  // This refusal must not use up the rid, since the download below takes the same one.
  Answer early = call("install", rid(id));
  EXPECT_FALSE(early.ok);
  EXPECT_NE(early.text.find("has not been downloaded"), std::string::npos) << early.text;

  Answer downloaded = call("download", rid(id));
  ASSERT_TRUE(downloaded.ok) << downloaded.text;
  EXPECT_EQ(read_file(target), kOldExecutable) << "nothing changes before install";
#ifndef _WIN32  // on Windows the package is a setup program, which the installer's tests run
  Answer installed = call("install", rid(id));
  ASSERT_TRUE(installed.ok) << installed.text;
  EXPECT_EQ(read_file(target), kPackage);
  EXPECT_FALSE(call("install", rid(id)).ok) << "an installed update is forgotten";
  EXPECT_EQ(left, 0) << "replaced in place: the page's restart runs the new build";
#endif
}

TEST_F(UpdaterFacilityTest, OnlyTheNewestDownloadIsKept) {
  const std::uint64_t first = check_finds_release();
  ASSERT_TRUE(call("download", rid(first)).ok);
  // Its bytes differ from kPackage, so the content of target at the end shows which of the two
  // downloads was installed.
  const std::string newer = test::large_package();
  publish(newer);
  const std::uint64_t second = check_finds_release();
  // Both checks find version 1.1.0, yet each finding has its own rid.
  ASSERT_NE(first, second);

  // Found but not yet downloaded: the first download stays installable meanwhile.
  Answer pending = call("install", rid(second));
  EXPECT_FALSE(pending.ok);
  EXPECT_NE(pending.text.find("has not been downloaded"), std::string::npos) << pending.text;

  ASSERT_TRUE(call("download", rid(second)).ok);
  // The finished second download drops the first entirely: its rid is now unknown, not merely
  // without a download.
  Answer dropped = call("install", rid(first));
  EXPECT_FALSE(dropped.ok);
  EXPECT_NE(dropped.text.find("no update is known by the rid"), std::string::npos) << dropped.text;
  EXPECT_EQ(read_file(target), kOldExecutable);
#ifndef _WIN32
  Answer installed = call("install", rid(second));
  ASSERT_TRUE(installed.ok) << installed.text;
  EXPECT_EQ(read_file(target), newer);
#endif
}

TEST_F(UpdaterFacilityTest, RepeatedChecksFindingTheSameReleaseDoNotGrowTheProcess) {
  // heap_in_use gives 0 where it has no figures, and comparing two zeros would pass without
  // testing anything.
  if (heap_in_use() == 0) GTEST_SKIP() << "no allocator statistics here";
  // Large enough that one copy more per check stands out from any allocator noise.
  const std::string package = test::large_package();
  const std::size_t kPackageBytes = package.size();
  publish(package);

  auto check_and_download = [this] {
    const std::uint64_t id = check_finds_release();
    Answer downloaded = call("download", rid(id));
    ASSERT_TRUE(downloaded.ok) << downloaded.text;
  };
  // The first rounds set up what stays anyway (connections, caches, the one package kept).
  for (int i = 0; i < 2; ++i) check_and_download();
  const std::size_t before = heap_in_use();
  constexpr int kRounds = 6;
  for (int i = 0; i < kRounds; ++i) check_and_download();
  const std::size_t after = heap_in_use();
  // The margin is half a package, 4 MiB. One copy kept per check would add 48 MiB over six rounds.
  // The margin is added to before, not taken from a difference, because the sizes are unsigned and
  // after may be the smaller.
  EXPECT_LT(after, before + kPackageBytes / 2)
      << "grew by " << (after - before) << " bytes over " << kRounds << " checks";
}

TEST_F(UpdaterFacilityTest, ATamperedPackageNeverReplacesTheTarget) {
  // The manifest still carries the signature of kPackage alone, so the eight added bytes make the
  // package fail its check.
  served = kPackage + "tampered";
  Answer checked = call("check");
  ASSERT_TRUE(checked.ok) << checked.text;
  const std::uint64_t id = json::parse(checked.text)->find("rid")->as_uint();
  Answer both = call("download_and_install", rid(id));
  EXPECT_FALSE(both.ok);
  EXPECT_NE(both.text.find("does not match"), std::string::npos) << both.text;
  EXPECT_EQ(read_file(target), kOldExecutable);
#ifndef _WIN32
  // A failed download leaves the rid usable: once the right bytes are served, the same rid
  // succeeds without a new check.
  served = kPackage;
  Answer again = call("download_and_install", rid(id));
  ASSERT_TRUE(again.ok) << again.text;
  EXPECT_EQ(read_file(target), kPackage);
#endif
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
  // Only the first match is replaced, and the version field stands first in the text. The manifest
  // now offers 1.0.4, the running version, while the package's address keeps 1.1.0.
  manifest.replace(manifest.find("1.1.0"), 5, "1.0.4");
  Answer checked = call("check");
  ASSERT_TRUE(checked.ok) << checked.text;
  // Finding nothing newer is a success with JSON null as its answer, not an error.
  EXPECT_EQ(checked.text, "null");
}

}  // namespace
}  // namespace ostrel::app

// The updater against a real local HTTPS server and key pairs made by the signing tool.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/built_in_config.h"
#include "json/value.h"
#include "release_fixtures.h"
#include "support/heap_in_use.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/trusted_certificate.h"
#include "updater/manifest.h"
#include "updater/updater.h"

namespace ostrel::updater {
namespace {

using test::HttpServer;
using test::read_file;
using test::Reply;
using test::write_file;

using test::kOldExecutable;
using test::kPackage;

// Two key pairs (the trusted one and a stranger), a local HTTPS update server this process trusts,
// and a stand-in for the running executable.
class UpdaterTest : public ::testing::Test {
 protected:
  // Prepares what each test builds on: both key pairs, a private temporary folder that in_temp()
  // can inspect, the old executable, and the server's answers. The temporary folder must exist and
  // be set before an updater downloads, or in_temp() would look in the wrong place.
  void SetUp() override {
    for (const char* name : {"trusted", "stranger"}) signing.make_key(name);
    test::trust_test_certificate(env);
    std::filesystem::create_directories(temp);
    env.set_temp_folder(temp.string());
    write_file(dir / "Ostrel", kOldExecutable);
    // The handler reads `manifest` and `package` when a request arrives, not now. A test can
    // therefore assign them after SetUp, and again between cases, without installing a new
    // handler.
    server.answer([this](const test::RecordedRequest& r) {
      if (r.target == "/latest.json") return Reply::json(200, manifest);
      // This https address sends the client on to the plain http server. That server answers
      // nothing useful, but it records requests, so a test can tell whether the redirect was
      // followed.
      if (r.target == "/moved.json") {
        Reply moved = Reply::text(302, "");
        moved.headers.emplace_back("Location", plain_url + "/latest.json");
        return moved;
      }
      if (r.target == "/Ostrel-1.1.0") return Reply::text(200, package, "application/octet-stream");
      return Reply::text(404, "not found");
    });
  }

  // `key` is one of the names created in SetUp. The default gives the prehashed kind of signature
  // and `legacy` the older kind; the updater is expected to accept both.
  std::string sign(const std::string& data, const std::string& key, bool legacy = false) {
    return signing.sign(data, key, legacy);
  }

  // Nothing here checks that the signature belongs to the package, so a test can combine any
  // signature with any served bytes. An empty `url` points at the package on the fixture's own
  // server.
  std::string manifest_for(const std::string& version, const std::string& signature,
                           const std::string& url = "") {
    return test::manifest_text(version, url.empty() ? server.base_url() + "/Ostrel-1.1.0" : url,
                               signature);
  }

  // Builds an updater that runs as version 1.0.4 and knows only the "trusted" key. It returns a
  // value, so it can't use ASSERT macros, which need a void function; settings that fail to parse
  // are recorded as a failure and replaced by default ones.
  Updater updater(const std::string& endpoint = "",
                  std::optional<std::chrono::milliseconds> idle = std::nullopt) {
    Result<Settings> parsed = settings_from(
        test::updater_settings(endpoint.empty() ? server.base_url() + "/latest.json" : endpoint,
                               signing.public_key("trusted")));
    EXPECT_TRUE(parsed) << parsed.error();
    if (parsed) parsed->idle_timeout = idle;
    Result<config::SemanticVersion> current = config::parse_semantic_version("1.0.4");
    EXPECT_TRUE(current);
    return Updater(parsed ? *parsed : Settings{}, *current);
  }

  // What the temporary folder holds, links and folders included.
  std::vector<std::string> in_temp() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  // Members are initialized in the order they are declared, and later ones use earlier ones:
  // `temp` and `signing` need `dir`, and `plain_url` needs `plain`. Keep that order when adding
  // members. `dir` is also destroyed last, after everything that works inside it.
  test::TempDir dir;
  std::filesystem::path temp = dir / "Temp";
  test::SigningTool signing{dir.path()};
  test::ScopedEnv env;
  HttpServer server{HttpServer::Scheme::HttpsTrusted};
  HttpServer plain;
  std::string plain_url = plain.base_url();
  std::string manifest;
  std::string package = kPackage;
};

TEST_F(UpdaterTest, OffersOnlyANewerRelease) {
  const std::string signature = sign(kPackage, "trusted");
  // The running version is 1.0.4. A pre-release ranks below its release, so 1.0.4-rc.1 is older,
  // while 2.0.0-beta.1 is still above 1.0.4 and is offered. Build metadata doesn't count in the
  // comparison, so 1.0.4+build.7 is equal and not offered. A leading "v" is accepted.
  struct Case {
    std::string version;
    bool newer;
  } cases[] = {
      {"1.1.0", true},  {"v1.0.5", true}, {"2.0.0-beta.1", true}, {"1.0.4", false},
      {"1.0.3", false}, {"0.9.9", false}, {"1.0.4-rc.1", false},  {"1.0.4+build.7", false},
  };
  for (const Case& c : cases) {
    manifest = manifest_for(c.version, signature);
    // Having nothing newer is a success with an empty optional, not an error. That is why the
    // outer result is asserted first and the inner optional is compared with `newer` afterwards.
    Result<std::optional<Update>> found = updater().check();
    ASSERT_TRUE(found) << c.version << ": " << found.error();
    ASSERT_EQ(found->has_value(), c.newer) << c.version;
    if (c.newer) {
      EXPECT_EQ((*found)->current_version, "1.0.4");
      EXPECT_EQ((*found)->date, "2026-12-01T10:00:00Z");
      EXPECT_EQ((*found)->notes, "Faster start");
    }
  }
  manifest = manifest_for("1.1.0", signature);
  EXPECT_EQ((*updater().check())->version, "1.1.0");
}

TEST_F(UpdaterTest, ABadManifestOrEndpointIsAClearError) {
  const std::string signature = sign(kPackage, "trusted");
  std::uint16_t closed_port = 0;
  {
    // The server lives only inside this block. Its port is kept after it has gone, which gives the
    // "unreachable" case an address on this machine where that server no longer listens.
    HttpServer gone;
    closed_port = gone.port();
  }
  HttpServer stranger{HttpServer::Scheme::HttpsSelfSigned};  // a certificate nobody vouched for
  // An empty `endpoint` means the fixture's /latest.json, which serves `manifest`. Cases with
  // their own endpoint leave `manifest` empty, because they must fail before a manifest is read.
  // `expected` is only a part of the error text, so the rest of the wording may change.
  struct Case {
    std::string name;
    std::string manifest;
    std::string endpoint;
    std::string expected;
  } cases[] = {
      {"not json", "{\"version\":", "", "not JSON"},
      {"no version", R"({"platforms":{}})", "", "lacks \"version\""},
      {"bad version", R"({"version":"one","platforms":{}})", "", "version"},
      {"no platform", R"({"version":"1.1.0","platforms":{"other-arm":{}}})", "",
       "offers nothing for \"" + std::string(this_target()) + "\""},
      {"no signature",
       R"({"version":"1.1.0","platforms":{")" + std::string(this_target()) +
           R"(":{"url":"https://x/"}}})",
       "", "lacks \"signature\""},
      {"server error", "", server.base_url() + "/missing.json", "answered 404"},
      {"plain http", "", plain.base_url() + "/latest.json", "only https is allowed"},
      {"unreachable", "", "https://127.0.0.1:" + std::to_string(closed_port) + "/latest.json",
       "127.0.0.1"},
      {"untrusted certificate", "", stranger.base_url() + "/latest.json", "could not check"},
      {"redirect to plain http", "", server.base_url() + "/moved.json", "could not check"},
  };
  for (const Case& c : cases) {
    manifest = c.manifest;
    Result<std::optional<Update>> found = updater(c.endpoint).check();
    ASSERT_FALSE(found) << c.name;
    EXPECT_NE(found.error().find(c.expected), std::string::npos) << c.name << ": " << found.error();
  }
  // An error alone would not prove that the request was held back, since it could also come after
  // the answer. The recorded requests show that neither the direct http address nor the redirect
  // reached the plain server.
  EXPECT_TRUE(plain.requests().empty()) << "nothing goes out over plain http";
  EXPECT_TRUE(stranger.requests().empty()) << "no request after a refused certificate";
}

TEST_F(UpdaterTest, ReplacesTheExecutableOnlyWithAVerifiedPackage) {
  struct Case {
    std::string name;
    std::string served;     // the bytes the server hands out
    std::string signature;  // the signature file in the manifest
    std::string url;        // empty: the server's package
    std::string expected;   // empty: installs
  };
  // The replacement has the same length, 12 characters, so only the text of the trusted comment
  // changes and the signature over the package still fits. The case passes only if the comment is
  // verified too. If the text were not found, replace() would throw rather than let the case run
  // unaltered.
  std::string altered_comment = sign(kPackage, "trusted");
  altered_comment.replace(altered_comment.find("Ostrel 1.1.0"), 12, "Ostrel 9.9.9");
  std::string flipped = kPackage;
  // Flips the lowest bit of the fourth byte. The length stays the same, so the change can be
  // noticed only by checking the content against the signature.
  flipped[3] ^= 0x01;
  const Case cases[] = {
      {"prehashed", kPackage, sign(kPackage, "trusted"), "", ""},
      {"legacy", kPackage, sign(kPackage, "trusted", /*legacy=*/true), "", ""},
      {"flipped byte", flipped, sign(kPackage, "trusted"), "", "does not match"},
      {"flipped byte, legacy", flipped, sign(kPackage, "trusted", /*legacy=*/true), "",
       "does not match"},
      {"another key", kPackage, sign(kPackage, "stranger"), "", "another key"},
      {"altered trusted comment", kPackage, altered_comment, "", "trusted comment"},
      {"plain http package", kPackage, sign(kPackage, "trusted"), "http://127.0.0.1:1/Ostrel",
       "only https"},
      {"missing package", kPackage, sign(kPackage, "trusted"), server.base_url() + "/gone", "404"},
      {"large package", test::large_package(), sign(test::large_package(), "trusted"), "", ""},
  };
  const std::filesystem::path target = dir / "Ostrel";
  for (const Case& c : cases) {
    // An earlier case may have installed its package here. Each case starts again from the old
    // executable, or the comparisons with kOldExecutable below would fail after the first success.
    write_file(target, kOldExecutable);
    package = c.served;
    manifest = manifest_for("1.1.0", c.signature, c.url);
    // A new updater for each case means that no package kept by an earlier one can influence this
    // one.
    Updater u = updater();
    // The check succeeds even for the cases that must be refused: a wrong signature, key or
    // package address only comes to light in download().
    Result<std::optional<Update>> found = u.check();
    ASSERT_TRUE(found && *found) << c.name;
    Result<PackageId> id = u.download(**found);
    if (!c.expected.empty()) {
      ASSERT_FALSE(id) << c.name;
      EXPECT_NE(id.error().find(c.expected), std::string::npos) << c.name << ": " << id.error();
      EXPECT_EQ(read_file(target), kOldExecutable) << c.name;
      EXPECT_TRUE(in_temp().empty()) << c.name << ": a refused package is not kept";
      continue;
    }
    ASSERT_TRUE(id) << c.name << ": " << id.error();
    EXPECT_EQ(read_file(target), kOldExecutable) << c.name << ": nothing changes before install";
#ifndef _WIN32  // on Windows the package is a setup program, which the installer's tests run
    Result<AfterInstall> installed = u.install(*id, target);
    ASSERT_TRUE(installed) << c.name << ": " << installed.error();
    EXPECT_EQ(*installed, AfterInstall::Restart) << c.name;
    EXPECT_EQ(read_file(target), c.served) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The file must be executable by its owner as well as have the right bytes, or the restart
    // that install() asks for could not run it.
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << c.name;
    EXPECT_FALSE(u.install(*id, target)) << c.name << ": a package installs once";
    EXPECT_TRUE(in_temp().empty()) << c.name << ": an installed package is not kept";
#endif
  }
  // Only the executable and the test's own files remain: no half-written update beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // Unfinished executables have names such as ".Ostrel.update-aZ09xy", so looking for ".update-"
    // anywhere in the name finds them for all the cases above at once.
    EXPECT_EQ(entry.path().filename().string().find(".update-"), std::string::npos);
  }
}

// The verified package waits for its install in a file of a private download folder, not in the
// process's memory; a newer download replaces it there.
TEST_F(UpdaterTest, AKeptPackageWaitsInItsFileNotInMemory) {
  const std::string large = test::large_package();
  package = large;
  manifest = manifest_for("1.1.0", sign(large, "trusted"));
  Updater u = updater();
  Result<std::optional<Update>> found = u.check();
  ASSERT_TRUE(found && *found);
  // Measured after the check and right before the download, so that the manifest and the updater
  // itself are not counted as growth.
  const std::size_t before = test::heap_in_use();
  Result<PackageId> first = u.download(**found);
  ASSERT_TRUE(first) << first.error();
  // A reading of zero skips the comparison. Otherwise the heap may grow by less than half the
  // package: for one of 8 MiB, by less than 4 MiB, which a copy held in memory would exceed. The
  // subtraction in the message can't wrap, as it is printed only when `after` is the larger value.
  if (before != 0) {
    const std::size_t after = test::heap_in_use();
    EXPECT_LT(after, before + large.size() / 2) << "grew by " << (after - before) << " bytes";
  }
  const auto held = in_temp();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(held[0].starts_with("ostrel-download-")) << held[0];
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(temp / held[0]))
    files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(read_file(files[0]), large);

  // The same update is downloaded again without an install in between. One folder with a different
  // name must remain, which shows that the first package was removed and not just joined by the
  // second.
  Result<PackageId> second = u.download(**found);
  ASSERT_TRUE(second) << second.error();
  const auto now_held = in_temp();
  ASSERT_EQ(now_held.size(), 1u);
  EXPECT_NE(now_held[0], held[0]) << "the older package went";
}

// A package larger than any real one, or a server that stops sending, is refused with a clear
// error; nothing of it is kept.
TEST_F(UpdaterTest, AnOversizedOrStalledPackageIsRefused) {
  // The shift needs a 64-bit operand, since an int can't hold the result. 2^40 is 1099511627776,
  // which is 1024 times the 1073741824 bytes allowed.
  const std::string terabyte = std::to_string(std::uint64_t{1} << 40);
  struct Case {
    const char* name;
    test::StreamedBody body;
    std::string cause;
  };
  // The first body announces too much and then stalls, so the refusal has to come from the
  // announced length. The second announces 100000 bytes, far below the limit, so only the idle
  // timeout can end it.
  const Case cases[] = {
      {"announces a terabyte", test::StreamedBody(0).announced(terabyte).stalling(),
       "the answer announces a body of " + terabyte + " bytes, more than the 1073741824 allowed"},
      {"stalls mid-body", test::StreamedBody(1000).announced("100000").stalling(),
       "nothing was received for 500 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the place of the handler from SetUp. Every target other than the manifest now gets the
    // case's streamed body, the package address included.
    server.answer([&](const test::RecordedRequest& r) {
      if (r.target == "/latest.json") return Reply::json(200, manifest);
      return Reply::stream(c.body);
    });
    manifest = manifest_for("1.1.0", sign(kPackage, "trusted"));
    // The short idle timeout keeps the stalled case quick. The expected cause quotes it as "500
    // ms", so both have to be changed together.
    Updater u = updater("", std::chrono::milliseconds(500));
    Result<std::optional<Update>> found = u.check();
    ASSERT_TRUE(found && *found);
    Result<PackageId> id = u.download(**found);
    ASSERT_FALSE(id);
    // The start and the end of the message are compared separately because the address between
    // them depends on the server's port.
    EXPECT_TRUE(
        id.error().starts_with("could not download the update: request or response body "
                               "error for url ("))
        << id.error();
    EXPECT_TRUE(id.error().ends_with(c.cause)) << id.error();
    EXPECT_TRUE(in_temp().empty());
  }
}

#ifndef _WIN32  // replacing the executable in place is the POSIX install
TEST_F(UpdaterTest, AFailedInstallKeepsThePackageAndTheOldFile) {
  manifest = manifest_for("1.1.0", sign(kPackage, "trusted"));
  Updater u = updater();
  Result<std::optional<Update>> found = u.check();
  ASSERT_TRUE(found && *found);
  Result<PackageId> id = u.download(**found);
  ASSERT_TRUE(id) << id.error();
  // Two installs that must fail come first: one into a folder that doesn't exist, one with an id
  // that no download returned. The valid install has to follow them, since it shows that neither
  // failure used up the package, and a success would.
  EXPECT_FALSE(u.install(*id, dir / "no-such-folder" / "Ostrel"));
  EXPECT_FALSE(u.install(*id + 1, dir / "Ostrel"));
  EXPECT_EQ(read_file(dir / "Ostrel"), kOldExecutable);
  Result<AfterInstall> installed = u.install(*id, dir / "Ostrel");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(dir / "Ostrel"), kPackage);
}
#endif

#ifndef _WIN32
// The names beside the program like those an update writes to.
std::vector<std::string> update_files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // The prefix stops before the dash on purpose. It also matches a plain ".Ostrel.update", which
    // the test below plants as a file that must survive.
    if (name.starts_with(".Ostrel.update")) names.push_back(name);
  }
  return names;
}

// An update in a child process, killed while its new executable is being written beside the
// program: what it left goes with the next update, and the program is then the new one.
TEST_F(UpdaterTest, TheNextUpdateRemovesWhatAKilledOneLeft) {
  const std::filesystem::path target = dir / "Ostrel";
  const std::filesystem::path big = dir / "big-package";
  // install_package() takes a path, so the package is put in a file first. Its size makes the
  // write last long enough for the parent to catch the child in the middle of it.
  write_file(big, test::large_package());
  std::vector<std::string> left;
  // Catching the child is a race. It can finish before the signal arrives, or be killed when no
  // partial file is left; `left` then stays empty and another attempt follows, up to 20.
  for (int attempt = 0; attempt < 20 && left.empty(); ++attempt) {
    write_file(target, kOldExecutable);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit(), so it runs neither the fixture's destructors nor the test
    // framework's exit code. Otherwise it would remove the folder that the parent still uses.
    if (child == 0) {
      (void)install_package(big, target, "");
      ::_exit(0);
    }
    int status = 0;
    // Until the new executable is under way beside the program, or the child has finished.
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (!update_files_in(dir.path()).empty()) {
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        break;
      }
    }
    // Only a child that a signal ended counts. One that finished by itself has already replaced
    // the executable, which is why each attempt writes the old one anew.
    if (WIFSIGNALED(status)) left = update_files_in(dir.path());
  }
  ASSERT_FALSE(left.empty()) << "no update was killed while it wrote";
  EXPECT_EQ(read_file(target), kOldExecutable);
  // Has neither the dash nor the six characters of an update's own file, so the cleanup must leave
  // it. It is the one name expected at the end.
  write_file(dir / ".Ostrel.update", "not ours");

  manifest = manifest_for("1.1.0", sign(kPackage, "trusted"));
  Updater u = updater();
  Result<std::optional<Update>> found = u.check();
  ASSERT_TRUE(found && *found);
  Result<PackageId> id = u.download(**found);
  ASSERT_TRUE(id) << id.error();
  Result<AfterInstall> installed = u.install(*id, target);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(target), kPackage);
  EXPECT_EQ(update_files_in(dir.path()), std::vector<std::string>{".Ostrel.update"});
}

// The start's cleanup takes what a killed update of ours left beside our program, and nothing
// that merely looks like it: another program's, another name, a link, a folder, or a file that
// an update running now writes (it holds a lock on it).
TEST(UpdateLeftovers, OnlyOursAndOnlyWhenNoUpdateWritesThem) {
  test::TempDir dir;
  const std::filesystem::path program = dir / "Ostrel";
  write_file(program, kOldExecutable);
  const std::vector<std::string> ours = {".Ostrel.update-aZ09xy", ".Ostrel.update-000000"};
  for (const auto& name : ours) write_file(dir / name, "half an executable");
  // Each name misses the pattern in one way: five or seven characters after the dash, a character
  // that is neither letter nor digit, nothing after the dash, no leading dot, another program, or
  // different letter case. "elsewhere" is the target of the link below.
  const std::vector<std::string> kept_files = {
      ".Ostrel.update-aZ09x",  ".Ostrel.update-aZ09xyz", ".Ostrel.update-aZ.9xy",
      ".Ostrel.update-",       "Ostrel.update-aZ09xy",   ".Other.update-aZ09xy",
      ".ostrel.update-aZ09xy", ".Ostrel.Update-aZ09xy",  "elsewhere",
  };
  for (const auto& name : kept_files) write_file(dir / name, name);
  // These names fit the pattern exactly, with six letters and digits after the dash, so only the
  // type of the entry can save them.
  std::filesystem::create_symlink(dir / "elsewhere", dir / ".Ostrel.update-link00");
  std::filesystem::create_directory(dir / ".Ostrel.update-fold00");
  // Opening a FIFO for reading normally blocks until a writer appears, so a cleanup that opened it
  // that way to try the lock would hang here.
  ASSERT_EQ(::mkfifo((dir / ".Ostrel.update-fifo00").c_str(), 0600), 0);
  write_file(dir / ".Ostrel.update-busy00", "being written");
  const int busy = ::open((dir / ".Ostrel.update-busy00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  // flock() locks belong to the open file description, so this one also conflicts with a separate
  // open of the file in the same process, and no second process is needed. LOCK_NB makes the test
  // fail rather than wait.
  ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);

  remove_update_leftovers(program, std::chrono::milliseconds(0));
  std::set<std::string> expected(kept_files.begin(), kept_files.end());
  expected.insert({"Ostrel", ".Ostrel.update-link00", ".Ostrel.update-fold00",
                   ".Ostrel.update-fifo00", ".Ostrel.update-busy00"});
  std::set<std::string> now;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    now.insert(e.path().filename().string());
  }
  // Comparing the whole set catches both a leftover that stayed and a file that was wrongly
  // removed.
  EXPECT_EQ(now, expected);
  // The link's target must keep its content too, which would not hold if the cleanup followed the
  // link.
  EXPECT_EQ(read_file(dir / "elsewhere"), "elsewhere");

  // Once its writer has ended, the busy one is a leftover too.
  ::close(busy);
  remove_update_leftovers(program, std::chrono::milliseconds(0));
  EXPECT_FALSE(std::filesystem::exists(dir / ".Ostrel.update-busy00"));
}
#endif

// Checks the settings the application is built with, not the ones the fixture makes. They must
// parse and name one https endpoint, as the updater refuses plain http.
TEST(UpdaterSettings, TheBuiltInSettingsAreUsable) {
  Result<Settings> settings = settings_from(config::updater_settings());
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_TRUE(settings->endpoints[0].starts_with("https://"));
  EXPECT_TRUE(settings->public_key_file.starts_with("untrusted comment:"));
  EXPECT_EQ(settings->install_mode, "passive");
}

}  // namespace
}  // namespace ostrel::updater

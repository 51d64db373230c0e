// The installation pipeline against a local server standing in for the maker's, with the
// temporary, application-data and programs folders inside a per-test folder, and the elevated
// copy done by the real executable through a stand-in elevation program on PATH.
#include "tools/install.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "net/http_client.h"
#include "platform/file_ops.h"
#include "support/elevation_stand_in.h"
#include "support/http_server.h"
#include "support/os_error_text.h"
#include "support/planted.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/installed.h"
#include "unpack/fixtures.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::read_file;
using test::Reply;
using test::write_file;

constexpr std::string_view kNoFileName =
    "Server did not provide a filename for this installation file";
// Guards against a hang only; no test depends on how long anything takes.
constexpr auto kGuard = std::chrono::seconds(60);

// A package answer: any status, a file name header (when given) and the bytes.
Reply package(std::optional<std::string> disposition, std::string body, int status = 200) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "application/octet-stream");
  if (disposition) r.headers.emplace_back("Content-Disposition", *disposition);
  r.body = std::move(body);
  return r;
}

std::string zip_of(const test::Files& files) {
  std::vector<test::RawEntry> entries;
  for (const auto& [name, content] : files) entries.push_back(test::stored_entry(name, content));
  return test::assemble_zip(entries);
}

void put(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  write_file(path, content);
}

// The names in `folder` itself.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Every file below `folder`, as relative paths with "/".
std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).generic_string());
  }
  return out;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = dir_ / "Temp";
    appdata_ = dir_ / "AppData";
    programs_ = dir_ / "Program Files";
    plugins_ = programs_ / "Adobe" / "Common" / "Plug-ins" / "7.0" / "MediaCore" / "Ostrel";
    cep_ = appdata_ / "Adobe" / "CEP" / "extensions" / "Tessel";
    fs::create_directories(temp_);
    env_.set_temp_folder(temp_.string());
    env_.set("APPDATA", appdata_.string());
    env_.set("PROGRAMFILES", programs_.string());
    test_fixtures::write_cache(
        dir_, R"([{"purchased":true,"id":"1","name":"Tessel","description":"d","icon":"grid",)"
              R"("price":29,"version":"1.0.0","prefix":"TESSL"}])");
    stand_in_.run(test::real_binary());
  }

  Result<void> install(std::string_view prefix = "TESSL") {
    return install_from_server(test_fixtures::context_for(dir_, server_.base_url()), prefix);
  }

  std::string error_of(std::string_view prefix = "TESSL") {
    auto r = install(prefix);
    return r ? "ok" : r.error();
  }

  test::TempDir dir_;
  test::ScopedEnv env_;
  // The elevation program: runs the real executable with the elevated instance's arguments.
  test::ElevationStandIn stand_in_{dir_ / "elevation", env_};
  HttpServer server_;
  fs::path temp_, appdata_, programs_, plugins_, cep_;
};

TEST_F(InstallTest, AsksForTheWindowsFileWithTheToken) {
  server_.answer(Reply::json(200, R"({"error":"no"})"));
  const auto context = test_fixtures::context_for(dir_, server_.base_url() + "/", "tok-1");
  EXPECT_FALSE(install_from_server(context, "TESSL").ok());
  EXPECT_FALSE(install_from_server(context, "a&os=mac").ok());
  const auto got = server_.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].target, "/api/v1/tools/installation-file?prefix=TESSL&os=windows");
  EXPECT_EQ(got[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(got[0].body, "");
  // A prefix cannot add or change query parameters.
  EXPECT_EQ(got[1].target, "/api/v1/tools/installation-file?prefix=a%26os%3Dmac&os=windows");
}

TEST_F(InstallTest, JsonAnswersAreErrorReports) {
  struct Case {
    const char* content_type;
    int status;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"application/json", 403, R"({"error":"Tool not purchased"})", "Tool not purchased"},
      {"application/json", 200, R"({"error":""})", ""},
      {"application/json; charset=utf-8", 500, R"( {"error":"busy"} )", "busy"},
      {"text/plain, application/json", 200, R"({"error":"mixed"})", "mixed"},
      {"application/json", 200, R"({"error":"a","error":"b"})", "b"},
      {"application/json", 200, R"({"error":null})", "Unknown error"},
      {"application/json", 200, R"({"error":{"code":1}})", "Unknown error"},
      {"application/json", 200, R"({"error":false})", "Unknown error"},
      {"application/json", 200, R"(["error"])", "No file returned"},
      {"application/json", 200, R"({"data":"x"})", "No file returned"},
      {"application/json", 200, R"("error")", "No file returned"},
      {"application/json", 200, R"({"error":)",
       "error decoding response body: EOF while parsing a value at line 1 column 9"},
      // Not error reports: the answer is a file and needs a name.
      {"Application/JSON", 200, R"({"error":"x"})", std::string(kNoFileName)},
      {"", 200, R"({"error":"x"})", std::string(kNoFileName)},
      {"application/xml", 200, R"({"error":"x"})", std::string(kNoFileName)},
  };
  for (const auto& c : cases) {
    server_.answer(Reply::text(c.status, c.body, c.content_type));
    EXPECT_EQ(error_of(), c.error) << c.content_type << " " << c.body;
  }
  // A content type with a byte outside visible ASCII is no error report either.
  server_.answer(
      Reply::bytes("HTTP/1.1 200 OK\r\nContent-Type: application/json\xe9\r\nContent-Length: 13\r\n"
                   "Connection: close\r\n\r\n{\"error\":\"x\"}"));
  EXPECT_EQ(error_of(), kNoFileName);
  EXPECT_TRUE(files_below(temp_).empty());
}

// The server's name chooses the kind of installation, and nothing else: the download is stored
// under a name of our own, so no name leads anywhere, and nothing of it stays.
TEST_F(InstallTest, FileNameFromContentDisposition) {
  struct Case {
    std::optional<std::string> disposition;
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, std::string(kNoFileName)},
      {"attachment", std::string(kNoFileName)},
      {"attachment; filename*=UTF-8''Tool.zxp", std::string(kNoFileName)},
      {"attachment; FileName=Tool.zxp", std::string(kNoFileName)},
      {"attachment; filename=\"My Tool.txt\"", "Unsupported file type: .txt"},
      {"attachment;\tfilename=Plain.txt ; size=3", "Unsupported file type: .txt"},
      {"inline; filename*=UTF-8''x.zxp; filename=Second.txt", "Unsupported file type: .txt"},
      {"attachment; filename=filename=Twice.txt", "Unsupported file type: .txt"},
      // Quotes are not interpreted: the ";" inside them ends the name.
      {"attachment; filename=\"a;b.txt\"", "Unsupported file type: ."},
      // Folders and drives are dropped before the extension is taken.
      {"attachment; filename=..\\..\\Tool.txt", "Unsupported file type: .txt"},
      {"attachment; filename=\"/etc/cron.d/Tool.txt\"", "Unsupported file type: .txt"},
      {"attachment; filename=C:Drive.txt", "Unsupported file type: .txt"},
      {"attachment; filename=Tool.TXT", "Unsupported file type: .txt"},
      {"attachment; filename=README", "Unsupported file type: ."},
      {"attachment; filename=.zxp", "Unsupported file type: ."},
      {"attachment; filename=archive.tar.GZ", "Unsupported file type: .gz"},
      // Names that would name a folder name nothing here.
      {"attachment; filename=\"\"", "Unsupported file type: ."},
      {"attachment; filename=..", "Unsupported file type: ."},
      {"attachment; filename=a/..", "Unsupported file type: ."},
  };
  for (const auto& c : cases) {
    const std::string what = c.disposition.value_or("(none)");
    server_.answer(package(c.disposition, "content"));
    EXPECT_EQ(error_of(), c.error) << what;
    EXPECT_TRUE(names_in(temp_).empty()) << what;
  }
  // Nothing escaped into the folders above the temporary one.
  EXPECT_FALSE(fs::exists(dir_ / "Tool.txt"));
  EXPECT_EQ(files_below(dir_ / "Ostrel"), std::set<std::string>{"App/void.json"});
}

TEST_F(InstallTest, HeaderBytesOutsideVisibleAsciiGiveNoName) {
  server_.answer(
      Reply::bytes("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=T\xe4.txt\r\n"
                   "Content-Length: 1\r\nConnection: close\r\n\r\nx"));
  EXPECT_EQ(error_of(), kNoFileName);
}

TEST_F(InstallTest, BodyIsReadOnlyOnceANameIsFound) {
  const auto cut = [](const std::string& disposition) {
    return Reply::bytes("HTTP/1.1 200 OK\r\nContent-Disposition: " + disposition +
                        "\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
  };
  server_.answer(cut("attachment; filename*=UTF-8''T.zxp"));
  EXPECT_EQ(error_of(), kNoFileName);
  server_.answer(cut("attachment; filename=T.zxp"));
  const auto error = error_of();
  EXPECT_TRUE(error.starts_with("request or response body error for url (")) << error;
  EXPECT_TRUE(names_in(temp_).empty());
}

// Another local user shares the temporary folder (as /tmp is shared when TMPDIR is unset) and
// plants, under the names the server gives, links to the user's files, a file anyone may write
// and an extraction folder of its own. The installations use none of it and change none of it.
// (Wine makes no links: there the planted file and folder show it.)
TEST_F(InstallTest, NothingPlantedInTheTemporaryFolderIsWrittenOrRead) {
#ifndef _WIN32
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(temp_.c_str(), 01777);
#endif
  put(dir_ / "precious.txt", "the user's own");
  const std::string precious = (dir_ / "precious.txt").string();
  test::plant({
      {test::Planted::Kind::Link, temp_ / "Tessel.zxp", precious},
      {test::Planted::Kind::Link, temp_ / "Tessel.zip", precious},
      {test::Planted::Kind::File, temp_ / "Tessel.aex", "planted", 0666},
      {test::Planted::Kind::Folder, temp_ / "Tessel.zip_extracted", "", 0777},
      {test::Planted::Kind::Folder, temp_ / "Tessel.zip_extracted" / "Evil.plugin", "", 0777},
      {test::Planted::Kind::File, temp_ / "Tessel.zip_extracted" / "Evil.plugin" / "x", "evil",
       0666},
  });
  const auto planted = files_below(temp_);

  server_.answer(package("attachment; filename=Tessel.zxp", zip_of({{"CSXS/manifest.xml", "m"}})));
  EXPECT_EQ(error_of(), "ok");
  server_.answer(package("attachment; filename=Tessel.aex", "new plug-in"));
  EXPECT_EQ(error_of(), "ok");
  server_.answer(
      package("attachment; filename=Tessel.zip", zip_of({{"Tessel.plugin/Contents/bin", "bin"}})));
  EXPECT_EQ(error_of(), "ok");

  EXPECT_EQ(read_file(dir_ / "precious.txt"), "the user's own");
  EXPECT_EQ(read_file(temp_ / "Tessel.aex"), "planted");
  EXPECT_EQ(read_file(temp_ / "Tessel.zip_extracted" / "Evil.plugin" / "x"), "evil");
  EXPECT_EQ(files_below(temp_), planted);
  // What was installed came from the server.
  EXPECT_EQ(read_file(cep_ / "CSXS" / "manifest.xml"), "m");
  EXPECT_EQ(read_file(plugins_ / "Tessel.aex"), "new plug-in");
  EXPECT_EQ(files_below(plugins_),
            (std::set<std::string>{"Tessel.aex", "Tessel.plugin/Contents/bin"}));
}

// A package larger than any real one, or a server that stops sending, ends the installation with
// a clear error; the installed tool stays as it was and nothing of the download remains.
TEST_F(InstallTest, AnOversizedOrStalledPackageFailsCleanly) {
  const std::string terabyte = std::to_string(std::uint64_t{1} << 40);
  const auto stream = [](test::StreamedBody body) {
    Reply r = Reply::stream(std::move(body));
    r.headers.emplace_back("Content-Disposition", "attachment; filename=Tessel.zxp");
    return r;
  };
  struct Case {
    const char* name;
    Reply reply;
    std::string cause;  // the end of the error
  };
  const Case cases[] = {
      {"announces a terabyte", stream(test::StreamedBody(0).announced(terabyte).stalling()),
       "the answer announces a body of " + terabyte + " bytes, more than the " +
           std::to_string(net::kPackageBodyLimit) + " allowed"},
      {"stalls mid-body", stream(test::StreamedBody(1000).announced("100000").stalling()),
       "nothing was received for 500 ms"},
  };
  put(cep_ / "old.txt", "old");
  auto context = test_fixtures::context_for(dir_, server_.base_url());
  context.idle_timeout = std::chrono::milliseconds(500);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.answer(c.reply);
    auto done = install_from_server(context, "TESSL");
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(done.error().starts_with("request or response body error for url ("))
        << done.error();
    EXPECT_TRUE(done.error().ends_with(c.cause)) << done.error();
    EXPECT_EQ(files_below(appdata_), std::set<std::string>{"Adobe/CEP/extensions/Tessel/old.txt"});
    EXPECT_TRUE(names_in(temp_).empty());
  }
}

TEST_F(InstallTest, ZxpReplacesTheExtensionFolder) {
  const fs::path extensions = cep_.parent_path();
  put(cep_ / "old.txt", "old");
  put(extensions / "Other" / "manifest.xml", "another vendor's");
  // What a killed installation left beside the folder goes; names that are not ours stay.
  put(extensions / ".Tessel.0123456789abcdef.staging" / "CSXS" / "manifest.xml", "half");
  put(extensions / ".Tessel.keep", "not ours");
  // Whatever the status, an answer with a file name is the file.
  server_.answer(package("attachment; filename=\"Tessel 1.2.ZXP\"",
                         zip_of({{"CSXS/manifest.xml", "m"}, {"index.html", "h"}}), 404));
  ASSERT_EQ(error_of(), "ok");
  EXPECT_EQ(files_below(extensions),
            (std::set<std::string>{"Tessel/CSXS/manifest.xml", "Tessel/index.html",
                                   "Other/manifest.xml", ".Tessel.keep"}));
  EXPECT_EQ(read_file(cep_ / "CSXS" / "manifest.xml"), "m");
  // The download has gone with its folder.
  EXPECT_TRUE(names_in(temp_).empty());
}

// Entries, staging folders and the bundle's copy all past MAX_PATH (260 characters), which Windows
// reaches only through the long form of each path.
TEST_F(InstallTest, PathsPastTheOldLimit) {
  const fs::path deep = dir_ / std::string(70, 'a') / std::string(70, 'b');
  // MinGW's std::filesystem cannot list or remove folders past the limit: the test clears up.
  struct Cleanup {
    fs::path path;
    ~Cleanup() { (void)platform::remove_tree(path); }
  } cleanup{dir_ / std::string(70, 'a')};
  env_.set("APPDATA", (deep / "AppData").string());
  env_.set("PROGRAMFILES", (deep / "Program Files").string());
  const fs::path extensions = deep / "AppData" / "Adobe" / "CEP" / "extensions";
  const fs::path plugins =
      deep / "Program Files" / "Adobe" / "Common" / "Plug-ins" / "7.0" / "MediaCore" / "Ostrel";
  const std::string inner = std::string(60, 'c') + "/" + std::string(60, 'd') + "/file.js";
  ASSERT_GT((extensions / "Tessel" / inner).native().size(), 300u);

  // A first installation, then an update that swaps the folders.
  for (const char* content : {"first", "second"}) {
    server_.answer(package("attachment; filename=Tessel.zxp",
                           zip_of({{"CSXS/manifest.xml", "m"}, {inner, content}})));
    ASSERT_EQ(error_of(), "ok");
    EXPECT_EQ(read_file(extensions / "Tessel" / inner), content);
    EXPECT_EQ(read_file(extensions / "Tessel" / "CSXS" / "manifest.xml"), "m");
    EXPECT_EQ(names_in(extensions), std::set<std::string>{"Tessel"});
  }

  server_.answer(package("attachment; filename=Tessel.zip",
                         zip_of({{"Tessel.plugin/Contents/" + inner, "bundle"}})));
  ASSERT_EQ(error_of(), "ok");
  EXPECT_EQ(read_file(plugins / "Tessel.plugin" / "Contents" / inner), "bundle");
  EXPECT_EQ(names_in(plugins), std::set<std::string>{"Tessel.plugin"});
}

// Archives that fail part-way: entries before the bad one unpack fine.
std::vector<test::RawEntry> good_then(test::RawEntry bad) {
  return {test::stored_entry("CSXS/manifest.xml", "new"), test::stored_entry("index.html", "h"),
          std::move(bad)};
}

test::RawEntry with_bad_checksum(test::RawEntry e) {
  e.crc ^= 1;
  return e;
}

test::RawEntry with_size_that_lies(test::RawEntry e) {
  e.size += 100;
  return e;
}

// A failed installation keeps the working extension as it was and leaves nothing of the new one
// behind, wherever it fails.
TEST_F(InstallTest, ZxpFailuresKeepTheOldExtension) {
  struct Case {
    const char* name;
    std::string body;
    const char* prefix;
    bool appdata_set;
    std::string error;  // a prefix of the error
  };
  const Case cases[] = {
      {"not a zip", "plain text, no archive", "TESSL", true, "invalid Zip archive: "},
      {"bad checksum",
       test::assemble_zip(good_then(with_bad_checksum(test::stored_entry("b.js", "b")))), "TESSL",
       true, "Invalid checksum"},
      {"sizes that lie",
       test::assemble_zip(good_then(with_size_that_lies(test::deflate_entry("b.js", "bbbb")))),
       "TESSL", true, "compressed data ends before the entry's size"},
      {"refused entry name", test::assemble_zip(good_then(test::stored_entry("../b.js", "b"))),
       "TESSL", true, "Refusing to unpack \"../b.js\""},
      {"unknown prefix", zip_of({{"a", "a"}}), "tessl", true, "Unknown extension prefix: tessl"},
      {"no APPDATA", zip_of({{"a", "a"}}), "TESSL", false, "environment variable not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(appdata_);
    put(cep_ / "old.txt", "old");
    env_.set("APPDATA", c.appdata_set ? std::optional(appdata_.string()) : std::nullopt);
    server_.answer(package("attachment; filename=Tessel.zxp", c.body));
    const auto error = error_of(c.prefix);
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(files_below(appdata_), std::set<std::string>{"Adobe/CEP/extensions/Tessel/old.txt"});
    EXPECT_EQ(read_file(cep_ / "old.txt"), "old");
  }
}

TEST_F(InstallTest, AexGoesThroughTheElevatedCopy) {
  put(plugins_ / "Tessel.aex", "old");
  server_.answer(package("attachment; filename=Tessel-2.0.aex", "new plug-in"));
  ASSERT_EQ(error_of(), "ok");
  EXPECT_EQ(read_file(plugins_ / "Tessel.aex"), "new plug-in");
  EXPECT_TRUE(names_in(temp_).empty());
}

TEST_F(InstallTest, AexFailures) {
  struct Case {
    const char* name;
    bool declined;  // else the real instance runs
    bool programfiles_set;
    const char* prefix;
    std::string error;
  };
  const Case cases[] = {
      {"declined", true, true, "TESSL",
       "Could not install the plug-in: This action needs administrator permission, and the "
       "permission prompt was declined."},
      {"no PROGRAMFILES", false, false, "TESSL",
       "Could not resolve the plug-in folder (PROGRAMFILES not set)."},
      {"unknown prefix", false, true, "OTHER", "Unknown extension prefix: OTHER"},
  };
  for (const auto& c : cases) {
    if (c.declined) {
      stand_in_.decline();
    } else {
      stand_in_.run(test::real_binary());
    }
    env_.set("PROGRAMFILES", c.programfiles_set ? std::optional(programs_.string()) : std::nullopt);
    server_.answer(package("attachment; filename=Tessel.aex", "new"));
    EXPECT_EQ(error_of(c.prefix), c.error) << c.name;
    EXPECT_FALSE(fs::exists(plugins_ / "Tessel.aex")) << c.name;
  }
}

TEST_F(InstallTest, ZipReplacesTheWholeBundle) {
  put(plugins_ / "Tessel.plugin" / "Contents" / "old.bin", "old");
  put(plugins_ / "Other.plugin" / "keep", "other tool");
  // An extraction folder of that name in the temporary folder is not ours: neither used nor
  // touched.
  put(temp_ / "TESSEL.ZIP_extracted" / "stale.plugin" / "x", "stale");
  server_.answer(package("attachment; filename=TESSEL.ZIP",
                         zip_of({{"readme.txt", "r"},
                                 {"Tessel.plugin/Contents/Info.plist", "plist"},
                                 {"Tessel.plugin/Contents/MacOS/Tessel", "bin"}})));
  ASSERT_EQ(error_of(), "ok");
  EXPECT_EQ(files_below(plugins_),
            (std::set<std::string>{"Tessel.plugin/Contents/Info.plist",
                                   "Tessel.plugin/Contents/MacOS/Tessel", "Other.plugin/keep"}));
  EXPECT_EQ(read_file(plugins_ / "Other.plugin" / "keep"), "other tool");
  EXPECT_EQ(files_below(temp_), std::set<std::string>{"TESSEL.ZIP_extracted/stale.plugin/x"});
}

TEST_F(InstallTest, ZipFailuresKeepTheOldBundle) {
  struct Case {
    const char* name;
    std::string archive;
    const char* prefix;
    bool programfiles_set;
    std::string error;
  };
  const Case cases[] = {
      {"no bundle", zip_of({{"Tessel/readme.txt", "r"}}), "TESSL", true,
       "No .plugin folder found in zip"},
      // The name is looked at only after unpacking.
      {"unknown prefix", zip_of({{"T.plugin/a", "a"}}), "NONE", true,
       "Unknown extension prefix: NONE"},
      {"no PROGRAMFILES", zip_of({{"T.plugin/a", "a"}}), "TESSL", false,
       "Could not resolve the plug-in folder (PROGRAMFILES not set)."},
      // A bundle that is a file cannot be listed when it is copied.
      {"bundle is a file", zip_of({{"T.plugin", "a file"}}), "TESSL", true,
       test::os_error_text(ENOTDIR, test::running_under_wine() ? test::win32::kInvalidName
                                                               : test::win32::kDirectory)},
      {"bad checksum",
       test::assemble_zip({test::stored_entry("T.plugin/a", "a"),
                           with_bad_checksum(test::stored_entry("T.plugin/b", "b"))}),
       "TESSL", true, "Invalid checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp_);
    fs::create_directories(temp_);
    fs::remove_all(programs_);
    put(plugins_ / "Tessel.plugin" / "old.bin", "old");
    env_.set("PROGRAMFILES", c.programfiles_set ? std::optional(programs_.string()) : std::nullopt);
    server_.answer(package("attachment; filename=T.zip", c.archive));
    EXPECT_EQ(error_of(c.prefix), c.error);
    // Nothing of the download or its extraction remains, wherever it failed.
    EXPECT_TRUE(names_in(temp_).empty());
    EXPECT_EQ(
        files_below(programs_),
        std::set<std::string>{"Adobe/Common/Plug-ins/7.0/MediaCore/Ostrel/Tessel.plugin/old.bin"});
  }
}

TEST_F(InstallTest, CommandPrintsTheErrorAndDecoratesIt) {
  struct Case {
    Reply reply;
    std::optional<std::string> error;
    std::string printed;
  };
  const Case cases[] = {
      {Reply::json(200, R"({"error":""})"), ". If this keeps happening, please contact support.",
       "install_from_server failed: \n"},
      {Reply::json(200, R"({"error":"Not yours  \n"})"),
       "Not yours. If this keeps happening, please contact support.",
       "install_from_server failed: Not yours  \n\n"},
      {package("attachment; filename=T.exe", "x"),
       "Unsupported file type: .exe. If this keeps happening, please contact support.",
       "install_from_server failed: Unsupported file type: .exe\n"},
      {package("attachment; filename=Tessel.aex", "x"), std::nullopt, ""},
  };
  for (const auto& c : cases) {
    server_.answer(c.reply);
    ::testing::internal::CaptureStderr();
    const auto done =
        install_from_server_command(test_fixtures::context_for(dir_, server_.base_url()), "TESSL");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(done.ok(), !c.error);
    if (c.error && !done.ok()) {
      EXPECT_EQ(done.error(), *c.error);
    }
  }
}

TEST_F(InstallTest, NoAnswerGivesTheClientsError) {
  const auto context =
      test_fixtures::context_for(dir_, "http://127.0.0.1:" + std::to_string(test::refused_port()));
  const auto done = install_from_server(context, "TESSL");
  ASSERT_FALSE(done.ok());
  EXPECT_TRUE(done.error().starts_with("error sending request")) << done.error();
}

// Two installations of one tool: the second waits until the first has finished, instead of
// overwriting the plug-in while the first copies. Each download has a folder of its own, so
// installations of other tools do not wait, whatever their files are called.
TEST_F(InstallTest, InstallationsThatShareFilesTakeTurns) {
  test_fixtures::write_cache(
      dir_, R"([{"purchased":true,"id":"1","name":"Tessel","description":"d","icon":"grid",)"
            R"("price":29,"version":"1.0.0","prefix":"TESSL"},)"
            R"({"purchased":true,"id":"2","name":"Other","description":"d","icon":"grid",)"
            R"("price":29,"version":"1.0.0","prefix":"OTHR"}])");
  const auto log = dir_ / "elevation.log";
  const auto release = dir_ / "release";
  // Every elevated copy waits until the test lets it go.
  stand_in_.run_when_released(test::real_binary(), release, log);
  const auto wait_until = [](const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + kGuard;
    while (!ready() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ready();
  };
  struct Case {
    const char* name;
    std::string second_file;
    const char* second_prefix;
    bool waits;
  };
  const Case cases[] = {
      {"same package", "Tessel.aex", "TESSL", true},
      {"same tool, another file name", "Tessel 2.aex", "TESSL", true},
      {"same file name, another tool", "Tessel.aex", "OTHR", false},
      {"another tool", "Other.aex", "OTHR", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp_);
    fs::create_directories(temp_);
    fs::remove_all(programs_);
    fs::remove(log);
    fs::remove(release);
    const auto before = server_.requests().size();
    auto served = std::make_shared<std::atomic<int>>(0);
    server_.answer([served, second = c.second_file](const test::RecordedRequest&) {
      return ++*served == 1 ? package("attachment; filename=Tessel.aex", "first")
                            : package("attachment; filename=\"" + second + "\"", "second");
    });

    auto first = std::async(std::launch::async, [this] { return error_of("TESSL"); });
    ASSERT_TRUE(wait_until([&] { return fs::exists(log) && read_file(log) == "enter\n"; }));
    auto second = std::async(std::launch::async, [this, &c] { return error_of(c.second_prefix); });
    if (c.waits) {
      ASSERT_TRUE(wait_until([] { return installation_locks().waiting() == 1; }));
      // The second has not even asked yet; the first's download is all there is.
      EXPECT_EQ(server_.requests().size(), before + 1);
      const auto downloads = files_below(temp_);
      ASSERT_EQ(downloads.size(), 1u);
      EXPECT_EQ(read_file(temp_ / *downloads.begin()), "first");
      EXPECT_EQ(read_file(log), "enter\n");
    } else {
      EXPECT_TRUE(wait_until([&] { return read_file(log) == "enter\nenter\n"; }));
    }

    write_file(release, "");
    ASSERT_EQ(first.wait_for(kGuard), std::future_status::ready);
    ASSERT_EQ(second.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(first.get(), "ok");
    EXPECT_EQ(second.get(), "ok");
    if (c.waits) {
      EXPECT_EQ(read_file(log), "enter\nleave\nenter\nleave\n");
    }
    const std::string second_tool = c.second_prefix == std::string("TESSL") ? "Tessel" : "Other";
    EXPECT_EQ(read_file(plugins_ / (second_tool + ".aex")), "second");
  }
}

// Until `ready` holds, or the guard's time is up (a hang). Its first yes counts: a state that
// passes soon after (a folder being filled) may be gone when asked again.
bool eventually(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string manifest_of(const char* version) {
  return "<ExtensionManifest ExtensionBundleId=\"" + expected_bundle_id("Tessel") +
         "\" ExtensionBundleVersion=\"" + version + "\">\n</ExtensionManifest>\n";
}

// As the app runs them: the installation on a worker thread, the uninstallation on the calling
// one, while the installation waits for the server's answer. The uninstallation waits until the
// installation has ended, then removes what it installed; each reports what it did.
TEST_F(InstallTest, AnUninstallationWaitsForARunningInstallationOfTheTool) {
  for (const bool installed_before : {true, false}) {
    SCOPED_TRACE(installed_before ? "an older version installed" : "nothing installed");
    fs::remove_all(appdata_);
    if (installed_before) put(cep_ / "CSXS" / "manifest.xml", manifest_of("1.0"));
    const auto before = server_.requests().size();
    auto gate = std::make_shared<std::promise<void>>();
    server_.answer([answered = gate->get_future().share()](const test::RecordedRequest&) {
      answered.wait();
      return package("attachment; filename=Tessel.zxp",
                     zip_of({{"CSXS/manifest.xml", manifest_of("2.0")}}));
    });
    std::future<std::string> installing;
    std::future<std::string> uninstalling;
    // The server answers however this round ends, so that nothing waits for it for ever.
    struct Answer {
      std::shared_ptr<std::promise<void>> gate;
      bool given = false;
      void give() {
        if (!given) gate->set_value();
        given = true;
      }
      ~Answer() { give(); }
    } answer{gate};

    installing = std::async(std::launch::async, [this] { return error_of(); });
    ASSERT_TRUE(eventually([&] { return server_.requests().size() == before + 1; }));
    uninstalling = std::async(std::launch::async, [this] {
      const auto done =
          uninstall_tool(test_fixtures::context_for(dir_, server_.base_url()), "TESSL");
      return done ? std::string("ok") : done.error();
    });
    ASSERT_TRUE(eventually([&] {
      return installation_locks().waiting() == 1 ||
             uninstalling.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(uninstalling.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the uninstallation ran during the installation";

    answer.give();
    ASSERT_EQ(installing.wait_for(kGuard), std::future_status::ready);
    ASSERT_EQ(uninstalling.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(installing.get(), "ok");
    EXPECT_EQ(uninstalling.get(), "ok");
    EXPECT_TRUE(names_in(cep_.parent_path()).empty());
  }
}

// Installations and uninstallations of one tool overlapping however the threads happen to run
// them, the uninstallation starting at once, once the installation has asked the server, or once
// its copy is being filled beside the tool. Each pair ran one after the other, whichever first,
// and what each reported agrees with the disk.
TEST_F(InstallTest, OverlappingInstallationsAndUninstallationsReportWhatTheyDid) {
#ifdef _WIN32
  // Each file costs Wine many times what it costs Linux: fewer keep the case within its limit.
  constexpr int kFiles = 40;
  constexpr int kRounds = 48;
#else
  constexpr int kFiles = 200;
  constexpr int kRounds = 120;
#endif
  // Files enough that filling the copy takes a while.
  test::Files package_files = {{"CSXS/manifest.xml", manifest_of("2.0")}};
  for (int i = 0; i < kFiles; ++i) {
    package_files.emplace_back("js/" + std::to_string(i) + ".js", "x");
  }
  std::set<std::string> installed_files;
  for (const auto& [name, content] : package_files) installed_files.insert("Tessel/" + name);
  server_.answer(package("attachment; filename=Tessel.zxp", zip_of(package_files)));
  const fs::path extensions = cep_.parent_path();
  const auto context = test_fixtures::context_for(dir_, server_.base_url());
  const auto filling = [&] {
    for (const auto& name : names_in(extensions)) {
      if (name.ends_with(".staging")) return true;
    }
    return false;
  };
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool installed_before = round % 2 == 0;
    fs::remove_all(appdata_);
    fs::create_directories(extensions);
    if (installed_before) put(cep_ / "CSXS" / "manifest.xml", manifest_of("1.0"));
    const auto asked = server_.requests().size();

    auto installing = std::async(std::launch::async, [this] { return error_of(); });
    const auto ended = [&] {
      return installing.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    switch (round / 2 % 3) {
      case 1:
        ASSERT_TRUE(eventually([&] { return server_.requests().size() > asked || ended(); }));
        break;
      case 2:
        ASSERT_TRUE(eventually([&] { return filling() || ended(); }));
        break;
      default:
        break;
    }
    const auto uninstalled = uninstall_tool(context, "TESSL");
    const std::string uninstall_outcome = uninstalled ? "ok" : uninstalled.error();
    ASSERT_EQ(installing.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(installing.get(), "ok");

    if (fs::exists(cep_)) {
      // The uninstallation came first, and found what was there before.
      EXPECT_EQ(uninstall_outcome, installed_before ? "ok" : "No installation found for: TESSL");
      EXPECT_EQ(files_below(extensions), installed_files);
      EXPECT_EQ(check_tool_installed(context, "TESSL"), "2.0");
    } else {
      // The uninstallation came last, and removed what the installation put there.
      EXPECT_EQ(uninstall_outcome, "ok");
      EXPECT_TRUE(names_in(extensions).empty());
    }
  }
}

TEST(KeyedLock, WaitsOnlyForSharedKeys) {
  KeyedLock lock;
  auto held = std::make_unique<KeyedLock::Held>(lock.acquire({"a", "b"}));
  // Other keys are free at once.
  { const auto other = lock.acquire({"c"}); }
  auto waiter = std::async(std::launch::async, [&] { const auto h = lock.acquire({"c", "b"}); });
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (lock.waiting() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(lock.waiting(), 1u);
  EXPECT_EQ(waiter.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  held.reset();
  EXPECT_EQ(waiter.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(lock.waiting(), 0u);
}

}  // namespace
}  // namespace ostrel::tools

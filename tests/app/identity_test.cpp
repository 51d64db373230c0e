/*
 * Tests saving, reading and deleting the signed-in user's identity, going through the real files
 * in a temporary home. Saving writes a fixed JSON layout with the token in protected form, and
 * reading undoes that but also accepts plain tokens and looser layouts. The remaining tests cover
 * the exact error texts, what a deletion removes and in which order, and reads that overlap with
 * writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/data_folder.h"
#include "app/identity.h"
#include "app_env.h"
#include "json/value.h"
#include "json/writer.h"
#include "support/os_error_text.h"

namespace ostrel::app {
namespace {

namespace fs = std::filesystem;

// The initialiser is positional, so it depends on the request's fields staying in the order user
// id, email, token.
SaveUserIdentityRequest request_of(const UserIdentity& u) { return {u.user_id, u.email, u.token}; }

// Gives "ok" on success, so a read that unexpectedly works fails the comparison with the expected
// error.
std::string read_error(const AppHandle& app) {
  auto r = read_identity_file(app);
  return r ? "ok" : r.error();
}

TEST(Identity, SavedValuesReadBack) {
  // The values cover empty fields, characters that JSON must escape, text beyond ASCII, control
  // characters and a long token. All go into the same home, so each save also has to replace the
  // one before it.
  const UserIdentity cases[] = {
      {"42", "user@example.com", "tok.en"},
      {"", "", ""},
      {"a\"b\\c", "line\nbreak\r\ttab", "quote\"back\\slash"},
      {"ünïcödé", "почта@пример.рф", "トークン✓"},
      {"ctl\x01\x1f", "sol/idus", std::string(4000, 'x')},
  };
  AppEnv e;
  for (const auto& u : cases) {
    ASSERT_TRUE(save_user_identity_command(e.app, request_of(u)).ok());
    auto back = read_identity_file(e.app);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, u);
    auto cmd = read_user_identity_command(e.app);
    ASSERT_TRUE(cmd.ok());
    EXPECT_EQ(*cmd, u);
  }
}

// The file's text with the stored token's value replaced by <T>, and that value.
std::pair<std::string, std::string> split_token(const std::string& text) {
  // The line break and indent tie the match to the field's own line. A quote inside a user id or
  // email is escaped, so such text cannot imitate this key.
  const std::string key = "\n  \"token\": \"";
  const auto from = text.find(key);
  if (from == std::string::npos) return {text, ""};
  const auto start = from + key.size();
  // The first quote ends the value, which holds because the stored form has no quotes or escapes;
  // the alphabet check in the test below confirms it.
  const auto stop = text.find('"', start);
  return {text.substr(0, start) + "<T>" + text.substr(stop), text.substr(start, stop - start)};
}

TEST(Identity, FileHasFiveLinesAndTheTokenIsProtected) {
  struct Case {
    SaveUserIdentityRequest request;
    std::string file;
  };
  const Case cases[] = {
      {{"u-17", "a@b.c", "my-secret-token"},
       "{\n  \"user_id\": \"u-17\",\n  \"email\": \"a@b.c\",\n  \"token\": \"<T>\"\n}"},
      {{"q\"b\\s/\n\r\t\b\f\x01", "\xc3\xa9t\xc3\xa9", ""},
       "{\n  \"user_id\": \"q\\\"b\\\\s/\\n\\r\\t\\b\\f\\u0001\",\n  \"email\": "
       "\"\xc3\xa9t\xc3\xa9\",\n"
       "  \"token\": \"<T>\"\n}"},
  };
  AppEnv e;
  for (const auto& c : cases) {
    ASSERT_TRUE(save_user_identity_command(e.app, c.request).ok());
    const auto [layout, stored] = split_token(test::read_file(e.file("duvuv.json")));
    EXPECT_EQ(layout, c.file);
    // An empty token must still give a non-empty stored value, so the file does not reveal that it
    // was empty.
    EXPECT_FALSE(stored.empty());
    // Searching for an empty string succeeds at position 0, so this check would wrongly fail for
    // the empty token.
    if (!c.request.token.empty()) {
      EXPECT_EQ(stored.find(c.request.token), std::string::npos);
    }
    EXPECT_EQ(stored.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(read_identity_file(e.app)->token, c.request.token);
  }
}

TEST(Identity, PlainTokenAndExtraKeysAreAccepted) {
  AppEnv e;
  // Opening the data folder creates it, which the direct file writes below need.
  ASSERT_TRUE(data_folder(e.app).ok());
  // A token that was not written by the save command comes back unchanged. QUJD is valid base64
  // for ABC, yet it must not be decoded. Blank lines after the JSON are accepted too.
  const std::pair<const char*, UserIdentity> cases[] = {
      {R"({"user_id":"1","email":"e","token":"plain-token"})", {"1", "e", "plain-token"}},
      {R"({"name":"x","user_id":"1","email":"e","token":"t","more":{"a":[1]}})", {"1", "e", "t"}},
      {R"(["1","e","QUJD"])", {"1", "e", "QUJD"}},  // base64, but not protected by us
      {"{\"user_id\":\"1\",\"email\":\"e\",\"token\":\"t\"}\n\n  \n", {"1", "e", "t"}},
  };
  for (const auto& [text, expected] : cases) {
    test::write_file(e.file("duvuv.json"), text);
    auto r = read_identity_file(e.app);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(*r, expected) << text;
  }
}

TEST(Identity, ReaderMessagesCarryPositions) {
  AppEnv e;
  ASSERT_TRUE(data_folder(e.app).ok());
  // Columns count from 1. In the duplicate row the second "email" covers characters 28 to 34, and
  // the error is reported at its closing quote; for trailing characters the column is that of the
  // first unexpected one, such as the x at 41. The text cut off after 7 still reports the wrong
  // type, because the value is checked before the missing end is noticed.
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"user_id":"1","email":"e","email":"f","token":"t"})",
       "duplicate field `email` at line 1 column 34"},
      {R"({"user_id":"1","email":"e"})", "missing field `token` at line 1 column 27"},
      {R"(["1","e"])",
       "invalid length 2, expected struct UserIdentity with 3 elements at line 1 column 9"},
      {R"({"user_id":"1","email":"e","token":"t"} x)", "trailing characters at line 1 column 41"},
      {R"(["1","e","t","x"])", "trailing characters at line 1 column 14"},
      {R"({"user_id":null,"email":"e","token":"t"})",
       "invalid type: null, expected a string at line 1 column 15"},
      {"\"text\"",
       "invalid type: string \"text\", expected struct UserIdentity at line 1 column 6"},
      {"{\n  \"user_id\": \"1\",\n  \"email\": 7",
       "invalid type: integer `7`, expected a string at line 3 column 12"},
      {"\xff\xfe{}", "stream did not contain valid UTF-8"},
  };
  for (const auto& [text, message] : cases) {
    test::write_file(e.file("duvuv.json"), text);
    EXPECT_EQ(read_error(e.app), message) << text;
  }
}

TEST(Identity, MissingFileAndFolderFailures) {
  AppEnv e;
  EXPECT_EQ(read_error(e.app), "duvuv.json not found");
  // A folder standing at the file's path exists but cannot be read as a file, so the system's own
  // error is passed on instead of "not found".
  fs::create_directories(e.file("duvuv.json"));
  EXPECT_EQ(read_error(e.app), test::os_error_text(EISDIR, test::win32::kAccessDenied));

  AppEnv blocked;
  blocked.block_data_folder();
  // Windows names the file that stands where a folder should be.
  const std::string text = test::os_error_text(ENOTDIR, test::win32::kAlreadyExists);
  // Reading, saving and deleting all need the data folder first, so they fail with the same text.
  EXPECT_EQ(read_error(blocked.app), text);
  EXPECT_EQ(save_user_identity_command(blocked.app, {"1", "e", "t"}).error(), text);
  EXPECT_EQ(delete_user_identity_command(blocked.app).error(), text);
}

TEST(Identity, DeleteRemovesWhicheverFilesExist) {
  struct Case {
    bool identity, cache;
  };
  // The four combinations show that a file which is already gone is no error and does not keep the
  // other one from being removed.
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    AppEnv e;
    ASSERT_TRUE(data_folder(e.app).ok());
    test::write_file(e.file("prefs.json"), R"({"launch_in_background":true})");
    if (c.identity) {
      ASSERT_TRUE(save_user_identity_command(e.app, {"1", "e", "t"}).ok());
    }
    if (c.cache) test::write_file(e.file("void.json"), "[]");
    auto r = delete_user_identity_command(e.app);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(fs::exists(e.file("duvuv.json")));
    EXPECT_FALSE(fs::exists(e.file("void.json")));
    EXPECT_TRUE(fs::exists(e.file("prefs.json")));  // signing out keeps the preference
    EXPECT_TRUE(fs::is_directory(e.folder()));
    EXPECT_EQ(read_error(e.app), "duvuv.json not found");
  }
}

TEST(Identity, DeleteStopsAtTheFirstFailedRemoval) {
  AppEnv e;
  ASSERT_TRUE(data_folder(e.app).ok());
  fs::create_directories(e.file("duvuv.json"));  // a folder is not removed as a file
  test::write_file(e.file("void.json"), "[]");
  auto r = delete_user_identity_command(e.app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), test::os_error_text(EISDIR, test::win32::kAccessDenied));
  // The identity file is removed first, and its failure ends the command, so the cache file must
  // still be there.
  EXPECT_TRUE(fs::exists(e.file("void.json")));
}

// Readers racing a writer see one whole identity or the other, never a torn file.
TEST(Identity, ReadersRacingAWriterNeverSeeATornFile) {
  AppEnv e;
  // The two identities differ greatly in length, so a file overwritten in place or cut short would
  // read as an error or a mixture.
  const UserIdentity a{"user-a", "a@example.com", std::string(3000, 'a')};
  const UserIdentity b{"user-b-longer", "b@example.org", "b"};
  // The first save comes before the readers start, so "not found" during the race counts as a
  // failure as well.
  ASSERT_TRUE(save_user_identity_command(e.app, request_of(a)).ok());

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  // Each reader has a list of its own and needs no lock; the lists are examined after the threads
  // are joined.
  std::vector<std::string> failures[4];
  std::vector<std::thread> readers;
  for (auto& failed : failures) {
    readers.emplace_back([&] {
      while (!done.load()) {
        auto r = read_identity_file(e.app);
        if (!r) {
          failed.push_back(r.error());
        } else if (!(*r == a) && !(*r == b)) {
          failed.push_back("mixed identity " + r->user_id);
        }
        reads.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 300; ++i) {
    // Even rounds write b and odd ones a, so nearly every save changes the content; round 299
    // leaves a as the final file.
    ASSERT_TRUE(save_user_identity_command(e.app, request_of(i % 2 ? a : b)).ok());
  }
  // Let the readers finish at least a few rounds against the final file too.
  const int seen = reads.load();
  while (reads.load() < seen + 8) std::this_thread::yield();
  done = true;
  for (auto& t : readers) t.join();
  for (const auto& failed : failures) {
    // The message is put together only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(failed.empty()) << failed.size() << " bad reads, first: " << failed.front();
  }
}

}  // namespace
}  // namespace ostrel::app

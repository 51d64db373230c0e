#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/token_protection.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

class TokenProtection : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", (tmp_ / "home").string());
    env_.set("XDG_CONFIG_HOME", (tmp_ / "config").string());
  }
  fs::path key_file() const { return tmp_ / "config" / "Ostrel" / "token.key"; }

  test::TempDir tmp_;
  test::ScopedEnv env_;
};

TEST_F(TokenProtection, RoundTripsWithoutTheClearText) {
  const std::string tokens[] = {"", "eyJhbGciOiJIUzI1NiJ9.payload.sig", "ünïcödé ✓",
                                std::string(5000, 'z')};
  for (const auto& token : tokens) {
    auto stored = protect_token(token);
    ASSERT_TRUE(stored.ok()) << stored.error();
    if (!token.empty()) {
      EXPECT_EQ(stored->find(token), std::string::npos);
    }
    EXPECT_EQ(stored->find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(stored->size() % 4, 0u);
    auto back = unprotect_token(*stored);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, token);
  }
  // A fresh nonce each time.
  EXPECT_NE(protect_token("same").value(), protect_token("same").value());
}

TEST_F(TokenProtection, KeyFileIsPrivateAndKept) {
  const auto first = protect_token("t").value();
  struct stat st {};
  ASSERT_EQ(::stat(key_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(unprotect_token(first).value(), "t");  // the key was reused, not remade
  // Only the key file is left in its folder: no temporary file.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(key_file().parent_path())) ++n;
  EXPECT_EQ(n, 1u);
}

TEST_F(TokenProtection, FallsBackToHomeConfig) {
  env_.set("XDG_CONFIG_HOME", std::nullopt);
  ASSERT_TRUE(protect_token("t").ok());
  EXPECT_TRUE(fs::exists(tmp_ / "home" / ".config" / "Ostrel" / "token.key"));
}

TEST_F(TokenProtection, ForeignOrDamagedValuesAreNotUnprotected) {
  const auto stored = protect_token("secret").value();
  std::string tampered = stored;
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      "plain-token", "",     "not base64!", stored.substr(0, stored.size() - 4),
      tampered,      "AAAA", stored + " ",  "QUJD",  // "ABC": shorter than nonce and tag
  };
  for (const auto& c : cases) EXPECT_FALSE(unprotect_token(c).has_value()) << c;

  // Under another user's key the value does not open either.
  fs::remove(key_file());
  EXPECT_FALSE(unprotect_token(stored).has_value());
  EXPECT_FALSE(fs::exists(key_file()));  // reading never makes a key
  ASSERT_TRUE(protect_token("x").ok());
  EXPECT_FALSE(unprotect_token(stored).has_value());
}

TEST_F(TokenProtection, DamagedKeyFileIsReportedNotReplaced) {
  fs::create_directories(key_file().parent_path());
  test::write_file(key_file(), "short");
  auto stored = protect_token("t");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "The token key file " + key_file().string() + " is damaged");
  EXPECT_EQ(test::read_file(key_file()), "short");
}

}  // namespace
}  // namespace ostrel::platform

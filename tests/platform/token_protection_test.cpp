/*
 * Checks that protect_token turns a token into base64 text that unprotect_token opens again, and
 * that foreign or damaged values come back empty. The fixture points HOME and XDG_CONFIG_HOME into
 * a temporary folder, so on POSIX a test begins without a key file and the first protect_token
 * makes one. A small base64 codec, separate from the code under test, lets a test flip one bit
 * inside a stored value. The tests of the key file itself are built for POSIX only.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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
  // Declared after tmp_, so it is destroyed first, while the folder its values name still exists.
  test::ScopedEnv env_;
};

TEST_F(TokenProtection, RoundTripsWithoutTheClearText) {
  const std::string tokens[] = {"", "eyJhbGciOiJIUzI1NiJ9.payload.sig", "ünïcödé ✓",
                                std::string(5000, 'z')};
  for (const auto& token : tokens) {
    auto stored = protect_token(token);
    ASSERT_TRUE(stored.ok()) << stored.error();
    // An empty string is found at position 0 of any text, so this check could not hold for the
    // empty token.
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

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Collects six bits per character and emits a byte once eight are there. For "QUJD", Q (16) and U
// (20) give 1044 in 12 bits; shifted right by 4 that is 65, "A", and 4 bits wait for the next
// character.
std::string base64_decode(const std::string& text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const auto v = kAlphabet.find(c);
    if (v == std::string_view::npos) break;  // padding
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    if ((count += 6) >= 8) out += static_cast<char>(bits >> (count -= 8) & 0xFF);
  }
  return out;
}

// The reverse: "A" (65) gives 65 >> 2 = 16, "Q"; the two bits left over are shifted up by 4 to 16,
// "Q" again, and padding makes it "QQ==".
std::string base64_encode(const std::string& bytes) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = bits << 8 | static_cast<unsigned char>(c);
    for (count += 8; count >= 6;) out += kAlphabet[bits >> (count -= 6) & 0x3F];
  }
  if (count > 0) out += kAlphabet[bits << (6 - count) & 0x3F];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

// The bytes of a stored value with one byte of its ciphertext changed. Windows' blob ends in the
// ciphertext, its length-prefixed signature after it; the POSIX form is nonce || ciphertext.
std::string with_ciphertext_changed(const std::string& stored) {
  std::string blob = base64_decode(stored);
  std::size_t at = blob.size() - 1;
#ifdef _WIN32
  // Tries each signature size: the four bytes before a signature of that size must hold the same
  // number, lowest byte first. In a 300-byte blob with a 64-byte signature the field is at 232, so
  // the ciphertext ends at 231. The size check keeps field at 1 or more, so field - 1 cannot wrap.
  for (const std::size_t sign : {20u, 32u, 48u, 64u}) {
    if (blob.size() < sign + 5) continue;
    const std::size_t field = blob.size() - sign - 4;
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(blob[field + i]);
    if (length == sign) at = field - 1;
  }
#endif
  blob[at] = static_cast<char>(blob[at] ^ 0x01);
  return base64_encode(blob);
}

TEST_F(TokenProtection, ForeignOrDamagedValuesAreNotUnprotected) {
  const auto stored = protect_token("secret").value();
  // Cutting four characters takes off one whole base64 group, so that case is still well-formed
  // base64 and has to fail on its content.
  const std::string cases[] = {
      "plain-token",
      "",
      "not base64!",
      stored.substr(0, stored.size() - 4),
      with_ciphertext_changed(stored),
      "AAAA",
      stored + " ",
      "QUJD",  // "ABC": shorter than any protected value
  };
  for (const auto& c : cases) EXPECT_FALSE(unprotect_token(c).has_value()) << c;
}

#ifndef _WIN32
// The key file of the POSIX form.

TEST_F(TokenProtection, AnotherKeyDoesNotOpenTheValue) {
  const auto stored = protect_token("secret").value();
  fs::remove(key_file());
  EXPECT_FALSE(unprotect_token(stored).has_value());
  EXPECT_FALSE(fs::exists(key_file()));  // reading never makes a key
  // This makes a new key, so the next check meets a wrong key where the one above met none.
  ASSERT_TRUE(protect_token("x").ok());
  EXPECT_FALSE(unprotect_token(stored).has_value());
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

// A key remade here would leave every value stored under the old one unreadable, so the error must
// come back and the file keep its bytes.
TEST_F(TokenProtection, DamagedKeyFileIsReportedNotReplaced) {
  fs::create_directories(key_file().parent_path());
  test::write_file(key_file(), "short");
  auto stored = protect_token("t");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "The token key file " + key_file().string() + " is damaged");
  EXPECT_EQ(test::read_file(key_file()), "short");
}

#endif

}  // namespace
}  // namespace ostrel::platform

/*
 * Encrypts tokens for storage as text, under a random key kept in a file in the user's
 * configuration folder. Protecting a token makes that file when it is absent; unprotecting only
 * reads it, since a new key could not open anything stored earlier. The stored text is base64 of
 * the nonce, the authentication tag and the ciphertext, in that order. Each call loads the key
 * anew and wipes its copy on return.
 */
#include "platform/token_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/file_ops.h"
#include "platform/home_folder.h"
#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using Key = std::array<unsigned char, crypto_secretbox_xchacha20poly1305_KEYBYTES>;

// Wiped when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

Result<fs::path> key_folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is passed over: the key's place would otherwise change with the working
  // directory.
  if (xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / "Ostrel";
  }
  const auto home = home_folder();
  if (home.empty()) return Err("Could not find the home directory");
  return home / ".config" / "Ostrel";
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the key; `missing` tells an absent file from other failures. A file of the wrong size is
// reported as damaged rather than replaced, since replacing it would orphan stored tokens.
Result<void, std::string> read_key(const fs::path& path, Key& key, bool& missing) {
  missing = false;
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (f.fd < 0) {
    missing = errno == ENOENT;
    return Err(os_error_text(errno));
  }
  std::size_t got = 0;
  unsigned char extra = 0;
  while (got < key.size()) {
    const ssize_t n = ::read(f.fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(os_error_text(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The extra read must meet the end of the file, so a file that is too long is refused like one
  // that is too short.
  if (got != key.size() || ::read(f.fd, &extra, 1) != 0) {
    return Err("The token key file " + path.string() + " is damaged");
  }
  return {};
}

// Makes the key file once: a complete temporary file is linked into place, so a concurrent
// maker either wins or finds the winner's key, and nobody ever reads a partial key.
Result<void, std::string> create_key(const fs::path& folder, const fs::path& path, Key& key) {
  if (auto made = create_private_folders(folder); !made) return Err(std::move(made).error());
  randombytes_buf(key.data(), key.size());
  // Made in the key's own folder because a hard link cannot cross file systems.
  std::string name = (folder / "token.key.XXXXXX").string();
  Fd f{::mkstemp(name.data())};  // mode 0600
  if (f.fd < 0) return Err(os_error_text(errno));
  const fs::path temp(name);
  // The code comes in by value, so the unlink cannot overwrite the errno being reported.
  auto fail = [&](int code) -> Result<void, std::string> {
    ::unlink(temp.c_str());
    return Err(os_error_text(code));
  };
  if (::fchmod(f.fd, S_IRUSR | S_IWUSR) != 0) return fail(errno);
  std::size_t put = 0;
  while (put < key.size()) {
    const ssize_t n = ::write(f.fd, key.data() + put, key.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    put += static_cast<std::size_t>(n);
  }
  // Flushed before the link, so that a crash does not leave the final name on a file whose bytes
  // never reached the disk.
  if (::fsync(f.fd) != 0) return fail(errno);
  // Unlike rename, link fails when the name exists, so a key that another process has just made is
  // never replaced.
  if (::link(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    if (e != EEXIST) return Err(os_error_text(e));
    bool missing = false;
    // The winner's key overwrites the one generated here; a token sealed with the losing key could
    // not be opened later.
    return read_key(path, key, missing);
  }
  ::unlink(temp.c_str());
  return {};
}

Result<void, std::string> load_key(Key& key, bool create) {
  if (sodium_init() < 0) return Err("Could not initialise the crypto library");
  auto folder = key_folder();
  if (!folder) return Err(std::move(folder).error());
  const auto path = *folder / "token.key";
  bool missing = false;
  auto res = read_key(path, key, missing);
  // Only an absent file leads on to creation; a damaged or unreadable one is returned as an error.
  if (res || !missing || !create) return res;
  return create_key(*folder, path, key);
}

}  // namespace

Result<std::string> protect_token(std::string_view clear) {
  KeyHolder k;
  if (auto r = load_key(k.key, true); !r) return Err(std::move(r).error());
  constexpr std::size_t kNonce = crypto_secretbox_xchacha20poly1305_NONCEBYTES;
  // A 40-byte token gives 24 + 16 + 40 = 80 bytes, which become 108 base64 characters and a NUL.
  std::vector<unsigned char> sealed(kNonce + crypto_secretbox_xchacha20poly1305_MACBYTES +
                                    clear.size());
  randombytes_buf(sealed.data(), kNonce);
  crypto_secretbox_xchacha20poly1305_easy(sealed.data() + kNonce,
                                          reinterpret_cast<const unsigned char*>(clear.data()),
                                          clear.size(), sealed.data(), k.key.data());
  std::string out(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), sealed.data(), sealed.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> unprotect_token(std::string_view stored) {
  constexpr std::size_t kNonce = crypto_secretbox_xchacha20poly1305_NONCEBYTES;
  constexpr std::size_t kMac = crypto_secretbox_xchacha20poly1305_MACBYTES;
  if (sodium_init() < 0) return std::nullopt;
  // Four characters hold three bytes, and the last 3 cover a remainder: 108 characters reserve 84
  // bytes for the 80 needed.
  std::vector<unsigned char> sealed(stored.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // With an end pointer given, decoding stops quietly at a foreign character, so the end is
  // compared too. The minimum length keeps the unsigned subtraction below from wrapping.
  if (sodium_base642bin(sealed.data(), sealed.size(), stored.data(), stored.size(), nullptr, &len,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != stored.data() + stored.size() || len < kNonce + kMac) {
    return std::nullopt;
  }
  KeyHolder k;
  if (!load_key(k.key, false)) return std::nullopt;
  std::string clear(len - kNonce - kMac, '\0');
  // Fails when the tag does not match, as with altered text or a different key; the caller then
  // gets nothing, not garbled text.
  if (crypto_secretbox_xchacha20poly1305_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                                   sealed.data() + kNonce, len - kNonce,
                                                   sealed.data(), k.key.data()) != 0) {
    return std::nullopt;
  }
  return clear;
}

}  // namespace ostrel::platform

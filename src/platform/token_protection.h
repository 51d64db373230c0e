#pragma once
// Protection of the bearer token at rest with the user's own key. The stored form is base64
// (standard alphabet, padded) of the protected bytes.
//   Windows: the data protection API with the current user's key, no entropy, no prompt.
//   Elsewhere: XChaCha20-Poly1305 secretbox under a per-user 32-byte key kept in a file readable
//   only by the user ($XDG_CONFIG_HOME/Ostrel/token.key, else ~/.config/Ostrel/token.key); the
//   protected bytes are nonce || ciphertext.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrel::platform {

// The stored form of `clear`, or an error text (the key could not be made or read).
Result<std::string> protect_token(std::string_view clear);

// The clear bytes of a stored form, or nothing when `stored` is not base64 or was not protected
// by this user's key. Never creates a key.
std::optional<std::string> unprotect_token(std::string_view stored);

}  // namespace ostrel::platform

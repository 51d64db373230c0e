#pragma once
// Checks a detached signature in the two-line key / four-line signature text format: an Ed25519
// key with an 8-byte key id, a signature over the file itself ("Ed") or over its BLAKE2b-512
// hash ("ED"), and a global signature that binds the trusted comment to it.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ostrel::updater {

// `public_key_file` is the text of the public-key file (untrusted comment line, key line);
// `signature_file` the text of the signature file. Ok only when every check passes.
Result<void> verify_signature(std::string_view data, std::string_view public_key_file,
                              std::string_view signature_file);

// The same for the bytes of `file`, read piece by piece (mapped whole for the form that signs
// the file itself), so that a large package needs no memory of its own.
Result<void> verify_file_signature(const std::filesystem::path& file,
                                   std::string_view public_key_file,
                                   std::string_view signature_file);

// Standard base64 with padding; spaces and line breaks are ignored.
Result<std::string> decode_base64(std::string_view text);

}  // namespace ostrel::updater

#include "updater/signature.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <vector>

namespace ostrel::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (sodium_init() < 0) return Err("the crypto library cannot start");
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \r\n\t", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Err("not valid base64");
  }
  out.resize(length);
  return out;
}

Result<void> verify_signature(std::string_view data, std::string_view public_key_file,
                              std::string_view signature_file) {
  if (sodium_init() < 0) return Err("the crypto library cannot start");

  std::vector<std::string_view> key_lines = lines_of(public_key_file);
  if (key_lines.size() < 2) return Err("the public key is not a key file");
  Result<std::string> key = decode_base64(key_lines[1]);
  if (!key || key->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
      key->compare(0, 2, "Ed") != 0) {
    return Err("the public key is malformed");
  }

  std::vector<std::string_view> sig_lines = lines_of(signature_file);
  if (sig_lines.size() < 4 || !sig_lines[2].starts_with(kTrustedPrefix)) {
    return Err("the signature is not a signature file");
  }
  Result<std::string> sig = decode_base64(sig_lines[1]);
  if (!sig || sig->size() != 2 + kKeyIdBytes + crypto_sign_BYTES) {
    return Err("the signature is malformed");
  }
  const std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return Err("the signature algorithm is unknown");
  if (sig->compare(2, kKeyIdBytes, *key, 2, kKeyIdBytes) != 0) {
    return Err("the package was signed with another key");
  }
  const auto* public_key = bytes(*key) + 2 + kKeyIdBytes;
  const std::string_view signature = std::string_view(*sig).substr(2 + kKeyIdBytes);

  bool valid = false;
  if (algorithm == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes(data), data.size(), nullptr, 0);
    valid =
        crypto_sign_verify_detached(bytes(signature), hash.data(), hash.size(), public_key) == 0;
  } else {
    valid =
        crypto_sign_verify_detached(bytes(signature), bytes(data), data.size(), public_key) == 0;
  }
  if (!valid) return Err("the package signature does not match its content");

  // The trusted comment is bound to this very signature.
  Result<std::string> global = decode_base64(sig_lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return Err("the signature is malformed");
  std::string signed_comment(signature);
  signed_comment += sig_lines[2].substr(kTrustedPrefix.size());
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(),
                                  public_key) != 0) {
    return Err("the signature's trusted comment was altered");
  }
  return {};
}

}  // namespace ostrel::updater

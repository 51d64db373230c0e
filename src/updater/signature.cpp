/*
 * Verifies a signature text against a public-key text and the signed bytes. Both verify functions
 * first run parse, which decodes the base64 lines and insists that the key ids agree, then check,
 * which makes two Ed25519 verifications: one over the message, one over the signature followed by
 * its trusted comment. They differ in where the message comes from: a buffer of the caller, or a
 * file that is mapped or hashed in pieces. The first step that fails ends the work with its error.
 */
#include "updater/signature.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/file_io.h"
#include "platform/mapped_file.h"

namespace ostrel::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The views point into `text` and live only as long as it does. A final line break adds no empty
// line: "a\nb\n" gives two lines, "a\n\nb" three.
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
  // Four characters carry three bytes; the extra 3 makes up for a last group that the division
  // drops: 10 characters get 2 * 3 + 3 = 9 bytes of room.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium may stop at a character it cannot use and still report
  // success, so `end` must also have reached the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \r\n\t", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Err("not valid base64");
  }
  out.resize(length);
  return out;
}

namespace {

// A signature file's parts, checked against the key that made them.
struct Parsed {
  std::string key;        // algorithm, key id, public key
  std::string signature;  // algorithm, key id, signature
  std::string trusted_comment;
  std::string global;
  bool prehashed = false;

  // The key starts after two algorithm letters and the 8-byte id, at offset 10. This holds only
  // once parse has checked the length of `key`.
  const unsigned char* public_key() const { return bytes(key) + 2 + kKeyIdBytes; }
  std::string_view bare_signature() const {
    return std::string_view(signature).substr(2 + kKeyIdBytes);
  }
};

Result<Parsed> parse(std::string_view public_key_file, std::string_view signature_file) {
  if (sodium_init() < 0) return Err("the crypto library cannot start");
  Parsed p;
  std::vector<std::string_view> key_lines = lines_of(public_key_file);
  if (key_lines.size() < 2) return Err("the public key is not a key file");
  Result<std::string> key = decode_base64(key_lines[1]);
  // The exact length, 2 + 8 + 32 = 42 bytes, is what lets the offsets used later go unchecked.
  if (!key || key->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
      key->compare(0, 2, "Ed") != 0) {
    return Err("the public key is malformed");
  }
  p.key = std::move(*key);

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
  // Comparing the ids only gives a clearer error early on; the proof that the key fits comes from
  // the verifications in check.
  if (sig->compare(2, kKeyIdBytes, p.key, 2, kKeyIdBytes) != 0) {
    return Err("the package was signed with another key");
  }
  p.signature = std::move(*sig);
  p.prehashed = algorithm == "ED";
  // The prefix must go, as check appends the bare comment to the signature to rebuild the signed
  // bytes.
  p.trusted_comment = std::string(sig_lines[2].substr(kTrustedPrefix.size()));
  Result<std::string> global = decode_base64(sig_lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return Err("the signature is malformed");
  p.global = std::move(*global);
  return p;
}

// The signature over the signed message (the data, or its hash), then the trusted comment that
// is bound to this very signature.
Result<void> check(const Parsed& p, std::string_view message) {
  if (crypto_sign_verify_detached(bytes(p.bare_signature()), bytes(message), message.size(),
                                  p.public_key()) != 0) {
    return Err("the package signature does not match its content");
  }
  // The signed bytes are the 64 signature bytes and then the comment, so a comment taken from
  // another signature fails here.
  std::string signed_comment(p.bare_signature());
  signed_comment += p.trusted_comment;
  if (crypto_sign_verify_detached(bytes(p.global), bytes(signed_comment), signed_comment.size(),
                                  p.public_key()) != 0) {
    return Err("the signature's trusted comment was altered");
  }
  return {};
}

using Hash = std::array<unsigned char, crypto_generichash_BYTES_MAX>;

std::string_view view(const Hash& hash) {
  return {reinterpret_cast<const char*>(hash.data()), hash.size()};
}

}  // namespace

Result<void> verify_signature(std::string_view data, std::string_view public_key_file,
                              std::string_view signature_file) {
  Result<Parsed> p = parse(public_key_file, signature_file);
  if (!p) return Err(p.error());
  if (!p->prehashed) return check(*p, data);
  Hash hash{};
  crypto_generichash(hash.data(), hash.size(), bytes(data), data.size(), nullptr, 0);
  return check(*p, view(hash));
}

Result<void> verify_file_signature(const std::filesystem::path& file,
                                   std::string_view public_key_file,
                                   std::string_view signature_file) {
  Result<Parsed> p = parse(public_key_file, signature_file);
  if (!p) return Err(p.error());
  if (!p->prehashed) {
    // The signature covers the whole file at once; mapped, it needs no memory of its own.
    Result<platform::MappedFile> mapped = platform::MappedFile::open(file);
    if (!mapped) return Err("cannot read the downloaded update: " + mapped.error());
    return check(*p, mapped->bytes());
  }
  Result<platform::InputFile> input = platform::InputFile::open(file);
  if (!input) return Err("cannot read the downloaded update: " + input.error());
  crypto_generichash_state state;
  // Output length and missing key must be the same as in verify_signature: BLAKE2b mixes the
  // length into its result, so a shorter hash is not a prefix of the longer one.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::uint64_t offset = 0; offset < input->size();) {
    Result<std::size_t> got = input->read_at(offset, buffer);
    if (!got) return Err("cannot read the downloaded update: " + got.error());
    // A file that became shorter after its size was taken would otherwise keep the loop running
    // without progress.
    if (*got == 0) break;
    crypto_generichash_update(&state, buffer.data(), *got);
    offset += *got;
  }
  Hash hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return check(*p, view(hash));
}

}  // namespace ostrel::updater

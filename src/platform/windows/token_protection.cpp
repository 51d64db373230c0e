/*
 * Seals a token with the Windows data protection API and carries it as one line of base64 text, or
 * turns such text back into the token. Protecting encrypts and then encodes; unprotecting checks
 * the text, decodes and then decrypts. A failed protect call gives the system's error text, a
 * failed unprotect just nullopt.
 */
#include "platform/token_protection.h"

#include <windows.h>
// After windows.h, which they need.
#include <dpapi.h>
#include <wincrypt.h>

#include <vector>

#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

int last_error() { return static_cast<int>(GetLastError()); }

// Owns a buffer that the data protection calls allocate with LocalAlloc. It is wiped before it is
// freed because after unprotecting it holds the clear token.
struct LocalBlob {
  DATA_BLOB blob{};
  ~LocalBlob() {
    if (blob.pbData) {
      SecureZeroMemory(blob.pbData, blob.cbData);
      LocalFree(blob.pbData);
    }
  }
};

}  // namespace

Result<std::string> protect_token(std::string_view clear) {
  DATA_BLOB in{static_cast<DWORD>(clear.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
  LocalBlob out;
  // Without the local-machine flag the result is bound to the current user. UI_FORBIDDEN makes the
  // call fail rather than show a prompt.
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out.blob)) {
    return Err(os_error_text(last_error()));
  }
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD len = 0;
  // With no buffer the call gives the length including the NUL; the second call sets len to the
  // length without it. A blob of 3 bytes gives 5, then 4.
  if (!CryptBinaryToStringA(out.blob.pbData, out.blob.cbData, flags, nullptr, &len)) {
    return Err(os_error_text(last_error()));
  }
  std::string text(len, '\0');
  if (!CryptBinaryToStringA(out.blob.pbData, out.blob.cbData, flags, text.data(), &len)) {
    return Err(os_error_text(last_error()));
  }
  text.resize(len);  // without the terminating NUL
  return text;
}

std::optional<std::string> unprotect_token(std::string_view stored) {
  // Strict base64, as elsewhere: the system's decoder would also skip blanks and line breaks.
  const bool alphabet = stored.find_first_not_of(
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                        std::string_view::npos;
  if (!alphabet || stored.empty() || stored.size() % 4 != 0) return std::nullopt;
  DWORD len = 0;
  if (!CryptStringToBinaryA(stored.data(), static_cast<DWORD>(stored.size()), CRYPT_STRING_BASE64,
                            nullptr, &len, nullptr, nullptr)) {
    return std::nullopt;
  }
  std::vector<BYTE> sealed(len);
  if (!CryptStringToBinaryA(stored.data(), static_cast<DWORD>(stored.size()), CRYPT_STRING_BASE64,
                            sealed.data(), &len, nullptr, nullptr)) {
    return std::nullopt;
  }
  DATA_BLOB in{len, sealed.data()};
  LocalBlob out;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out.blob)) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
}

}  // namespace ostrel::platform

#include "support/trusted_certificate.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/path_text.h"
#include "support/temp_dir.h"

namespace ostrel::test {

namespace {

// The registry key under which the machine's root store keeps the certificate, named by its
// SHA-1 thumbprint; empty when the file holds no certificate.
std::wstring root_key(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  BYTE hash[20];
  DWORD hash_size = sizeof hash;
  if (!CryptHashCertificate(0, CALG_SHA1, 0, reinterpret_cast<const BYTE*>(der.data()), size, hash,
                            &hash_size)) {
    return {};
  }
  std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
  for (const BYTE b : hash) {
    wchar_t hex[3];
    std::swprintf(hex, 3, L"%02X", b);
    key += hex;
  }
  return key;
}

// Windows reads the root certificates once per process, so the prefix must hold the test
// certificate before this process first checks one: a helper process adds it as tests start.
bool ensure_trusted() {
  const std::string pem = read_file(trusted_certificate_file());
  const std::wstring key = root_key(pem);
  HKEY found = nullptr;
  if (!key.empty() &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &found) == ERROR_SUCCESS) {
    RegCloseKey(found);
    return true;
  }
  std::wstring line = L"\"" + platform::path_from_text(OSTREL_TRUST_TOOL).native() + L"\" \"" +
                      trusted_certificate_file().native() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start " OSTREL_TRUST_TOOL "\n");
    std::abort();
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code != 0) {
    std::fprintf(stderr, OSTREL_TRUST_TOOL " could not add the test certificate\n");
    std::abort();
  }
  return true;
}

const bool kTrusted = ensure_trusted();

}  // namespace

void trust_test_certificate(ScopedEnv&) { (void)kTrusted; }

}  // namespace ostrel::test

// ostrel_trust_certificate FILE: adds the certificate in the PEM file to the machine's root
// certificates. Run by the Windows tests in their own Wine prefix, never on a user's system.

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string pem = text.str();
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    std::fprintf(stderr, "no certificate in %ls\n", argv[1]);
    return 1;
  }
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                  CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  const bool added =
      root != nullptr && CertAddEncodedCertificateToStore(
                             root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                             size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (root != nullptr) CertCloseStore(root, 0);
  if (!added) {
    std::fprintf(stderr, "cannot add the certificate (error %lu)\n", GetLastError());
    return 1;
  }
  return 0;
}

#pragma once
// Certificates of the test servers' TLS (POSIX builds, OpenSSL): a throwaway one made for each
// server, which no client trusts, and the build's trusted test certificate, which tests make
// their client trust (see trusted_certificate.h).

#include <filesystem>
#include <string>

using SSL_CTX = struct ssl_ctx_st;

namespace ostrel::test {

// Puts a fresh key and a self-signed certificate for 127.0.0.1 into `ctx`; gives its PEM.
std::string use_throwaway_certificate(SSL_CTX* ctx);

// Puts a certificate and its key from PEM files into `ctx`; gives the certificate's PEM.
std::string use_certificate_files(SSL_CTX* ctx, const std::filesystem::path& certificate,
                                  const std::filesystem::path& key);

}  // namespace ostrel::test

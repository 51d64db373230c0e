#pragma once
// The build's trusted test certificate: one key and certificate for 127.0.0.1 made when the build
// is configured, served by HttpServer::Scheme::HttpsTrusted. Nothing outside the tests trusts it.

#include <filesystem>

#include "support/scoped_env.h"

namespace ostrel::test {

std::filesystem::path trusted_certificate_file();
std::filesystem::path trusted_key_file();

// Makes this process's HTTP client trust that certificate until `env` ends. POSIX: SSL_CERT_FILE
// names it. Windows: the test runs' own Wine prefix holds it among the machine's root
// certificates, put there by a helper process as the test process starts, since Windows reads the
// roots once per process.
void trust_test_certificate(ScopedEnv& env);

}  // namespace ostrel::test

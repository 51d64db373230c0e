/*
 * Names the test certificate in SSL_CERT_FILE, where OpenSSL looks for its default trusted
 * certificates.
 */
#include "support/trusted_certificate.h"

namespace ostrel::test {

void trust_test_certificate(ScopedEnv& env) {
  env.set("SSL_CERT_FILE", trusted_certificate_file().string());
}

}  // namespace ostrel::test

/*
 * Joins fixed PEM names to the folder the build defines, without checking that the files exist.
 */
#include "support/trusted_certificate.h"

namespace ostrel::test {

std::filesystem::path trusted_certificate_file() {
  return std::filesystem::path(OSTREL_TRUSTED_CERTIFICATE_DIR) / "certificate.pem";
}

std::filesystem::path trusted_key_file() {
  return std::filesystem::path(OSTREL_TRUSTED_CERTIFICATE_DIR) / "key.pem";
}

}  // namespace ostrel::test

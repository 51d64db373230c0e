/*
 * Gives an OpenSSL context a certificate and its private key, either generated in memory or loaded
 * from PEM files, and returns the certificate's PEM text so that a client can be told to trust it.
 * Both functions throw when the context does not accept the pair.
 */
#include "support/tls_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

namespace ostrel::test {

std::string use_throwaway_certificate(SSL_CTX* ctx) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
  if (!key || !cert) throw std::runtime_error("cannot make a test certificate");
  // Versions count from 0, so 2 means X.509 v3, which the extension below needs.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starts a minute in the past, so that a small clock difference does not make the certificate
  // "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate needs.
  X509_set_issuer_name(cert.get(), name);
  // A host-name match for clients told to trust this certificate.
  std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> san(
      X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1"),
      &X509_EXTENSION_free);
  if (!san || X509_add_ext(cert.get(), san.get(), -1) != 1) {
    throw std::runtime_error("cannot make a test certificate");
  }
  // Signing comes after the fields and the extension are set, because the signature covers them.
  // The context takes its own references, so the local owners may free theirs.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0 ||
      SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
    throw std::runtime_error("cannot use the test certificate");
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out || PEM_write_bio_X509(out.get(), cert.get()) != 1) {
    throw std::runtime_error("cannot write the test certificate");
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  // data points into the BIO's memory, so the bytes are copied before out frees it.
  return std::string(data, static_cast<std::size_t>(size));
}

std::string use_certificate_files(SSL_CTX* ctx, const std::filesystem::path& certificate,
                                  const std::filesystem::path& key) {
  if (SSL_CTX_use_certificate_file(ctx, certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("cannot use the certificate " + certificate.string());
  }
  return read_file(certificate);
}

}  // namespace ostrel::test

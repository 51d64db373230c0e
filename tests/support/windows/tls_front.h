#pragma once
// TLS for the Windows build's test server, which has none of its own: ostrel_tls_front, made by
// the host part of the cross build (see tls_front/main.cpp), runs beside the test under Wine and
// passes decrypted connections on to the in-process plain server.

#include <cstdint>
#include <string>

namespace ostrel::test {

class TlsFront {
 public:
  // Starts the front for the plain server on `backend`, with a throwaway certificate or, when
  // `trusted`, with the build's trusted test certificate.
  TlsFront(std::uint16_t backend, bool trusted);
  // Closes the control connection, which ends the front.
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& certificate_pem() const { return certificate_; }

 private:
  std::uintptr_t control_;
  std::uint16_t port_ = 0;
  std::string certificate_;
};

}  // namespace ostrel::test

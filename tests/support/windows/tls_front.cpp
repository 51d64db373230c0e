/*
 * Starts a helper program and learns over a loopback connection which port it serves and which
 * certificate it shows. The constructor listens first, passes its own port on the command line,
 * then waits for the helper to connect and report. That connection stays open as long as the
 * object does, because its end is the helper's signal to stop.
 */
#include "support/windows/tls_front.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include <stdexcept>

#include "platform/path_text.h"
#include "support/trusted_certificate.h"

namespace ostrel::test {

namespace {

// Closes its socket on every way out of the constructor below. The destructor of TlsFront does not
// run when its constructor throws, so it could not do this.
struct Socket {
  SOCKET s = INVALID_SOCKET;
  ~Socket() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

std::wstring quoted(const std::string& text) {
  // Quotes inside the text are not escaped; Windows file names cannot contain them.
  return L"\"" + platform::path_from_text(text).native() + L"\"";
}

// Starts a host program; Wine runs it natively and gives no handle to wait for.
void start(const std::wstring& command_line) {
  std::wstring line = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    throw std::runtime_error("cannot start " OSTREL_TLS_FRONT " (error " +
                             std::to_string(GetLastError()) + ")");
  }
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
}

}  // namespace

TlsFront::TlsFront(std::uint16_t backend, bool trusted) : control_(INVALID_SOCKET) {
  if (GetFileAttributesW(platform::path_from_text(OSTREL_TLS_FRONT).c_str()) ==
      INVALID_FILE_ATTRIBUTES) {
    throw std::runtime_error(OSTREL_TLS_FRONT " is missing: the host build makes it");
  }
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  Socket listener{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
  sockaddr_in address{};
  // The port stays 0, so bind picks a free one; getsockname then writes it back into `address`, in
  // network byte order.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (listener.s == INVALID_SOCKET ||
      bind(listener.s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.s, 1) != 0 ||
      getsockname(listener.s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen for the TLS front");
  }

  std::wstring line = quoted(OSTREL_TLS_FRONT) + L" --backend " + std::to_wstring(backend) +
                      L" --control " + std::to_wstring(ntohs(address.sin_port));
  if (trusted) {
    // The front is a host program: it takes the host's own path form.
    line += L" --certificate " + quoted(trusted_certificate_file().generic_string()) + L" --key " +
            quoted(trusted_key_file().generic_string());
  }
  start(line);

  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener.s, &ready);
  timeval wait{30, 0};
  // Winsock ignores the first argument. A result of 0 means that 30 seconds passed without a
  // connection.
  if (select(0, &ready, nullptr, nullptr, &wait) != 1) {
    throw std::runtime_error("the TLS front did not call back");
  }
  Socket control{accept(listener.s, nullptr, nullptr)};
  if (control.s == INVALID_SOCKET) throw std::runtime_error("the TLS front did not call back");

  // "<port>\n<certificate PEM>"
  std::string text;
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----\n";
  // TCP may deliver the report in pieces, so reading goes on until the closing line of the
  // certificate, line break included.
  while (!text.ends_with(kEnd)) {
    char buffer[4096];
    const int n = recv(control.s, buffer, sizeof buffer, 0);
    if (n <= 0) throw std::runtime_error("the TLS front ended before it was ready");
    text.append(buffer, static_cast<std::size_t>(n));
  }
  const auto newline = text.find('\n');
  // For "8443\n-----BEGIN...", newline is 4: the port is 8443 and the certificate starts at index
  // 5.
  port_ = static_cast<std::uint16_t>(std::stoi(text.substr(0, newline)));
  certificate_ = text.substr(newline + 1);
  control_ = control.s;
  // control_ owns the socket now; without this reset the local Socket would close it on return.
  control.s = INVALID_SOCKET;
}

TlsFront::~TlsFront() { closesocket(static_cast<SOCKET>(control_)); }

}  // namespace ostrel::test

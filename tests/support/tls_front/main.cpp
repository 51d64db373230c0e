// ostrel_tls_front: TLS in front of a plain test server, for the Windows tests under Wine, whose
// build has no TLS server of its own. Built by the host build and started by the Windows test
// process (Wine runs host programs too).
//
//   ostrel_tls_front --backend PORT --control PORT [--certificate FILE --key FILE]
//
// Listens on a free 127.0.0.1 port with a throwaway certificate (or the given one), connects to
// the control port and writes "<port>\n<certificate PEM>" there, then passes each connection's
// decrypted bytes to 127.0.0.1:<backend> and back. It ends when the control connection closes,
// so it never outlives the test that started it.

#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "support/tls_certificate.h"

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct Options {
  unsigned short backend = 0;
  unsigned short control = 0;
  std::string certificate;
  std::string key;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--backend") o.backend = static_cast<unsigned short>(std::atoi(value));
    if (name == "--control") o.control = static_cast<unsigned short>(std::atoi(value));
    if (name == "--certificate") o.certificate = value;
    if (name == "--key") o.key = value;
  }
  if (o.backend == 0 || o.control == 0) throw std::runtime_error("usage: see the source");
  return o;
}

// Both sockets of one relayed connection; either side ending ends both.
struct Pair {
  Pair(tcp::socket client, ssl::context& tls, asio::any_io_executor ex)
      : front(std::move(client), tls), back(ex) {}
  void close() {
    boost::system::error_code ignored;
    front.lowest_layer().close(ignored);
    back.close(ignored);
  }
  ssl::stream<tcp::socket> front;
  tcp::socket back;
};

template <class From, class To>
asio::awaitable<void> pump(std::shared_ptr<Pair> pair, From& from, To& to) {
  char buffer[16384];
  for (;;) {
    auto [read_ec, n] = co_await from.async_read_some(asio::buffer(buffer), kTuple);
    if (read_ec) break;
    auto [write_ec, written] = co_await asio::async_write(to, asio::buffer(buffer, n), kTuple);
    (void)written;
    if (write_ec) break;
  }
  pair->close();
}

asio::awaitable<void> relay(tcp::socket client, ssl::context& tls, unsigned short backend) {
  auto ex = co_await asio::this_coro::executor;
  auto pair = std::make_shared<Pair>(std::move(client), tls, ex);
  auto [handshake_ec] = co_await pair->front.async_handshake(ssl::stream_base::server, kTuple);
  if (handshake_ec) co_return;  // the client refused the certificate: nothing reaches the server
  auto [connect_ec] = co_await pair->back.async_connect(
      tcp::endpoint(asio::ip::address_v4::loopback(), backend), kTuple);
  if (connect_ec) co_return;
  asio::co_spawn(ex, pump(pair, pair->front, pair->back), asio::detached);
  co_await pump(pair, pair->back, pair->front);
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, ssl::context& tls,
                                  unsigned short backend) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kTuple);
    if (ec) co_return;
    asio::co_spawn(acceptor.get_executor(), relay(std::move(socket), tls, backend), asio::detached);
  }
}

asio::awaitable<void> wait_for_close(tcp::socket& control, asio::io_context& io) {
  char byte;
  for (;;) {
    auto [ec, n] = co_await control.async_read_some(asio::buffer(&byte, 1), kTuple);
    (void)n;
    if (ec) break;
  }
  io.stop();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse(argc, argv);
    asio::io_context io;
    ssl::context tls(ssl::context::tls_server);
    const std::string pem = options.certificate.empty()
                                ? ostrel::test::use_throwaway_certificate(tls.native_handle())
                                : ostrel::test::use_certificate_files(
                                      tls.native_handle(), options.certificate, options.key);
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket control(io);
    control.connect(tcp::endpoint(asio::ip::address_v4::loopback(), options.control));
    asio::write(control,
                asio::buffer(std::to_string(acceptor.local_endpoint().port()) + "\n" + pem));
    asio::co_spawn(io, accept_loop(acceptor, tls, options.backend), asio::detached);
    asio::co_spawn(io, wait_for_close(control, io), asio::detached);
    io.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostrel_tls_front: %s\n", e.what());
    return 1;
  }
}

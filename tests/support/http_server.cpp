// All of the test server's Beast and Asio code lives in this one file.

#include "support/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#if OSTREL_TEST_HTTPS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "support/tls_certificate.h"
#include "support/trusted_certificate.h"
#endif
#ifdef _WIN32
#include "support/windows/tls_front.h"
#endif

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace ostrel::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Makes each awaited operation return its error code as the first tuple element instead of
// throwing, so a client that hangs up ends a session with a plain co_return.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// HTTP header names ignore case. The casts matter because tolower is undefined for negative char
// values.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// When a header was sent more than once, the first one is returned.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (same_name(k, name)) return v;
  }
  return std::nullopt;
}

Reply Reply::json(int status, std::string body) {
  return text(status, std::move(body), "application/json");
}

Reply Reply::text(int status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

Reply Reply::silence() {
  Reply r;
  r.never_answer = true;
  return r;
}

Reply Reply::bytes(std::string raw) {
  Reply r;
  r.raw = std::move(raw);
  return r;
}

Reply Reply::stream(StreamedBody body, std::string content_type) {
  Reply r;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.streamed = std::move(body);
  return r;
}

// Each byte depends on its offset alone, so any piece of a body can be checked without the rest.
// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is 1.
char pattern_byte(std::uint64_t i) { return static_cast<char>((i * 131 + i / 251) % 256); }

bool is_pattern(std::uint64_t offset, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != pattern_byte(offset + i)) return false;
  }
  return true;
}

// One thread runs io, and with it every session, while the test's thread calls the public methods.
// The mutex guards handler and received, which both sides use; the rest is set up before the
// thread starts.
struct HttpServer::Impl {
  std::string certificate;  // PEM, HTTPS only
  Scheme scheme = Scheme::Http;
  mutable std::mutex mutex;
  Handler handler = [](const RecordedRequest&) { return Reply{}; };
  std::vector<RecordedRequest> received;
  std::uint16_t port = 0;  // of the plain server, behind the front on Windows
#ifdef _WIN32
  std::optional<TlsFront> front;
#endif

  // Declared last so that they go first: no session outlives what it refers to.
#if OSTREL_TEST_HTTPS
  asio::ssl::context tls{asio::ssl::context::tls_server};
#endif
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  // The handler is copied under the lock but called outside it, so it may itself call requests()
  // or answer() without a deadlock. It runs on the server's only thread: while it blocks, other
  // connections wait too.
  Reply record(const RecordedRequest& req) {
    Handler answer_with;
    {
      std::lock_guard lock(mutex);
      received.push_back(req);
      answer_with = handler;
    }
    return answer_with(req);
  }

  // Holds the connection open without sending anything. The timer never expires, so the coroutine
  // stays suspended until the io_context goes.
  template <class Stream>
  asio::awaitable<void> stall(Stream& stream) {
    asio::steady_timer forever(stream.get_executor(), asio::steady_timer::time_point::max());
    co_await forever.async_wait(kTuple);
  }

  // Writes the head by hand, so the announced Content-Length may differ from the bytes really sent
  // or be left out altogether.
  template <class Stream>
  asio::awaitable<void> send_streamed(Stream& stream, const Reply& reply) {
    const StreamedBody& body = *reply.streamed;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\n";
    for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
    if (body.announce) head += "Content-Length: " + *body.announce + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (auto [ec, n] = co_await asio::async_write(stream, asio::buffer(head), kTuple); ec) {
      co_return;
    }
    std::string piece;
    asio::steady_timer timer(stream.get_executor());
    // The pause comes between pieces, not before the first. With size 10 and piece 4 the writes
    // are 4, 4 and 2 bytes. The piece size must be above 0, or sent would not advance.
    for (std::uint64_t sent = 0; sent < body.size;) {
      if (body.pause.count() > 0 && sent > 0) {
        timer.expires_after(body.pause);
        co_await timer.async_wait(kTuple);
      }
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(body.piece, body.size - sent));
      piece.resize(n);
      for (std::size_t i = 0; i < n; ++i) piece[i] = pattern_byte(sent + i);
      if (auto [ec, w] = co_await asio::async_write(stream, asio::buffer(piece), kTuple); ec) {
        co_return;  // the client has gone
      }
      sent += n;
    }
    if (body.stall) co_await stall(stream);
  }

  // Answers the requests of one connection in turn. data carries over whatever was read past the
  // end of the previous request.
  template <class Stream>
  asio::awaitable<void> serve(Stream& stream) {
    std::string data;
    for (;;) {
      // The head is read as raw text first, to record it exactly as sent. The read may go past the
      // blank line, so data can already hold part of the body.
      auto [ec, head_size] =
          co_await asio::async_read_until(stream, asio::dynamic_buffer(data), "\r\n\r\n", kTuple);
      if (ec) co_return;
      RecordedRequest req;
      req.head = data.substr(0, head_size);

      beast::flat_buffer buffer;
      // The parser needs the request from its first byte, so everything read so far goes into its
      // buffer; only the remainder still comes from the stream.
      buffer.commit(asio::buffer_copy(buffer.prepare(data.size()), asio::buffer(data)));
      http::request_parser<http::string_body> parser;
      // Lifts Beast's default limit on request bodies, so large uploads get through.
      parser.body_limit(boost::none);
      auto [read_ec, used] = co_await http::async_read(stream, buffer, parser, kTuple);
      (void)used;
      if (read_ec) co_return;
      data = beast::buffers_to_string(buffer.data());

      const auto& msg = parser.get();
      req.method = std::string(msg.method_string());
      req.target = std::string(msg.target());
      for (const auto& f : msg) req.headers.emplace_back(f.name_string(), f.value());
      req.body = msg.body();
      // Recorded before anything is sent back: a test that has its answer will find the request in
      // requests().
      const Reply reply = record(req);

      if (reply.streamed) {
        co_await send_streamed(stream, reply);
        co_return;
      }
      // Raw bytes combined with never_answer are sent and the connection then stays open; raw
      // bytes alone are followed by its end.
      if (reply.raw) co_await asio::async_write(stream, asio::buffer(*reply.raw), kTuple);
      if (reply.never_answer) {
        asio::steady_timer forever(stream.get_executor(), asio::steady_timer::time_point::max());
        co_await forever.async_wait(kTuple);
        co_return;
      }
      if (reply.raw) co_return;
      http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
      // insert keeps repeated names as separate headers, where set would replace the earlier one.
      for (const auto& [k, v] : reply.headers) res.insert(k, v);
      res.body() = reply.body;
      res.keep_alive(msg.keep_alive());
      res.prepare_payload();
      auto [write_ec, written] = co_await http::async_write(stream, res, kTuple);
      (void)written;
      if (write_ec || !res.keep_alive()) co_return;
    }
  }

  // The socket is taken by value, so the coroutine owns it and the connection closes when the
  // session returns.
  asio::awaitable<void> session(tcp::socket socket) {
#if OSTREL_TEST_HTTPS
    if (scheme != Scheme::Http) {
      asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
      auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kTuple);
      if (ec) co_return;  // the client refused the certificate
      co_await serve(stream);
      co_return;
    }
#endif
    co_await serve(socket);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kTuple);
      if (ec) co_return;
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

// The order matters: certificate and listening socket are ready before the accept loop is queued,
// and the thread starts last, when nothing in Impl is being set up any more.
HttpServer::HttpServer(Scheme scheme) : impl_(std::make_unique<Impl>()) {
  impl_->scheme = scheme;
#if OSTREL_TEST_HTTPS
  if (scheme == Scheme::HttpsSelfSigned) {
    impl_->certificate = use_throwaway_certificate(impl_->tls.native_handle());
  } else if (scheme == Scheme::HttpsTrusted) {
    impl_->certificate = use_certificate_files(impl_->tls.native_handle(),
                                               trusted_certificate_file(), trusted_key_file());
  }
#endif
  // Port 0 lets the system choose a free port, so servers can run side by side; the real number is
  // read back after the bind.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
#ifdef _WIN32
  // Clients then connect to the front, so its certificate and its port are the ones handed out.
  if (scheme != Scheme::Http) {
    impl_->front.emplace(impl_->port, scheme == Scheme::HttpsTrusted);
    impl_->certificate = impl_->front->certificate_pem();
  }
#endif
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

// stop() makes run() return even while stalled sessions wait on timers that never expire; without
// it join() would hang.
HttpServer::~HttpServer() {
  impl_->io.stop();
  impl_->thread.join();
}

void HttpServer::answer(Reply reply) {
  answer([reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

// Applies to requests recorded from now on; a call already under way keeps its own copy of the old
// handler.
void HttpServer::answer(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::string HttpServer::certificate_pem() const { return impl_->certificate; }

std::string HttpServer::base_url() const {
  return std::string(impl_->scheme == Scheme::Http ? "http" : "https") +
         "://127.0.0.1:" + std::to_string(port());
}

std::uint16_t HttpServer::port() const {
#ifdef _WIN32
  if (impl_->front) return impl_->front->port();
#endif
  return impl_->port;
}

std::vector<RecordedRequest> HttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

// The system picks a free port and the listener closes on return, so a connection to that number
// finds nobody listening.
std::uint16_t refused_port() {
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return probe.local_endpoint().port();  // closed again when `probe` goes
}

}  // namespace ostrel::test

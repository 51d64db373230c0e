// All of the test clients' WebSocket and socket code lives in this one file.
#include "support/ws_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace ostrel::test {

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// Runs one asynchronous operation on `io`; cancels it by closing `socket` when it takes longer
// than the patience.
template <class Start>
beast::error_code run_op(asio::io_context& io, tcp::socket& socket, Start start) {
  // Stays empty until the handler runs, which tells a timeout from an operation that ended,
  // whether well or with an error.
  std::optional<beast::error_code> result;
  // The trailing pack swallows extra results such as a byte count, so one handler fits connects,
  // handshakes, reads and writes.
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  // An io_context that has run out of work counts as stopped, and run_for would return at once
  // without this.
  io.restart();
  io.run_for(kPatience);
  if (!result) {
    beast::error_code ignored;
    // Closing the socket cancels the operation, and the second run lets its handler finish while
    // `result` and the caller's buffers still exist. Otherwise a later run would write into dead
    // stack memory. The client cannot be used after a timeout.
    socket.close(ignored);
    io.restart();
    io.run();
    return asio::error::timed_out;
  }
  return *result;
}

std::string text_of(const beast::error_code& ec) { return ec.message(); }

beast::error_code connect_socket(asio::io_context& io, tcp::socket& socket, std::uint16_t port) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  return run_op(io, socket, [&](auto handler) { socket.async_connect(endpoint, handler); });
}

}  // namespace

// ---- WebSocket client ---------------------------------------------------------------------------

struct WsClient::Impl {
  // Declared first so that it is destroyed last: the stream below refers to it.
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer buffer;
  std::uint16_t port = 0;

  template <class Start>
  beast::error_code run(Start start) {
    return run_op(io, ws.next_layer(), std::move(start));
  }

  Result<void, std::string> send(std::string_view payload, bool text) {
    // The setting sticks to the stream, so it is set for each message; otherwise a text after a
    // binary would go out as binary.
    ws.text(text);
    // asio::buffer only points at the payload. That is enough because run does not return before
    // the write has ended or been cancelled.
    auto ec = run([&](auto handler) { ws.async_write(asio::buffer(payload), handler); });
    if (ec) return Err(text_of(ec));
    return {};
  }
};

// The constructor, moves and destructor are defined in this file because unique_ptr needs the
// complete Impl to delete it.
WsClient::WsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsClient::WsClient(WsClient&&) noexcept = default;
WsClient& WsClient::operator=(WsClient&&) noexcept = default;
WsClient::~WsClient() = default;

Result<WsClient, std::string> WsClient::connect(std::uint16_t port, const Headers& headers) {
  auto client = open(port);
  if (!client) return client;
  // On failure `client` goes out of scope here, which closes the connection.
  if (auto done = client->handshake(headers); !done) return Err(std::move(done).error());
  return client;
}

Result<WsClient, std::string> WsClient::open(std::uint16_t port) {
  auto impl = std::make_unique<Impl>();
  impl->port = port;
  if (auto ec = connect_socket(impl->io, impl->ws.next_layer(), port)) return Err(text_of(ec));
  return WsClient(std::move(impl));
}

Result<void, std::string> WsClient::handshake(const Headers& headers) {
  // The headers are copied into the decorator, which stays in the stream. set replaces a field of
  // the same name, so a name listed twice keeps its last value.
  impl_->ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
    for (const auto& [name, value] : headers) req.set(name, value);
  }));
  impl_->ws.read_message_max(0);  // no limit: tests look at whatever the server sends
  websocket::response_type res;
  const std::string host = "127.0.0.1:" + std::to_string(impl_->port);
  auto ec = impl_->run([&](auto handler) { impl_->ws.async_handshake(res, host, "/", handler); });
  if (ec) {
    if (res.result_int() != 0) return Err("HTTP " + std::to_string(res.result_int()));
    return Err("no answer: " + text_of(ec));
  }
  return {};
}

Result<void, std::string> WsClient::send_text(std::string_view payload) {
  return impl_->send(payload, true);
}

Result<void, std::string> WsClient::send_binary(std::string_view payload) {
  return impl_->send(payload, false);
}

Result<void, std::string> WsClient::ping() {
  // Succeeds once the ping is written; the pong is taken in by a later read, not awaited here.
  auto ec = impl_->run([&](auto handler) { impl_->ws.async_ping({}, handler); });
  if (ec) return Err(text_of(ec));
  return {};
}

Result<WsMessage, std::string> WsClient::read() {
  // async_read appends to the buffer, so the previous message would otherwise stand in front of
  // this one.
  impl_->buffer.clear();
  auto ec = impl_->run([&](auto handler) { impl_->ws.async_read(impl_->buffer, handler); });
  if (ec) return Err(ec == websocket::error::closed ? std::string("closed") : text_of(ec));
  return WsMessage{impl_->ws.got_text(), beast::buffers_to_string(impl_->buffer.data())};
}

Result<std::string, std::string> WsClient::request(std::string_view text) {
  if (auto sent = send_text(text); !sent) return Err(sent.error());
  // Takes the next data message as the answer, so one the server sent earlier and nobody has read
  // would be mistaken for it.
  auto answer = read();
  if (!answer) return Err(std::move(answer).error());
  if (!answer->text) return Err(std::string("binary answer"));
  return std::move(answer->payload);
}

Result<void, std::string> WsClient::close() {
  // Sends the close frame and waits for the server's; data messages that arrive in between are
  // dropped.
  auto ec = impl_->run(
      [&](auto handler) { impl_->ws.async_close(websocket::close_code::normal, handler); });
  if (ec) return Err(text_of(ec));
  return {};
}

// ---- raw TCP client -----------------------------------------------------------------------------

struct RawClient::Impl {
  asio::io_context io;
  tcp::socket socket{io};
  std::string pending;  // read past the end of an HTTP head

  template <class Start>
  beast::error_code run(Start start) {
    return run_op(io, socket, std::move(start));
  }
};

RawClient::RawClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RawClient::RawClient(RawClient&&) noexcept = default;
RawClient& RawClient::operator=(RawClient&&) noexcept = default;
RawClient::~RawClient() = default;

Result<RawClient, std::string> RawClient::connect(std::uint16_t port) {
  auto impl = std::make_unique<Impl>();
  if (auto ec = connect_socket(impl->io, impl->socket, port)) return Err(text_of(ec));
  return RawClient(std::move(impl));
}

Result<void, std::string> RawClient::send(std::string_view bytes) {
  auto ec = impl_->run(
      [&](auto handler) { asio::async_write(impl_->socket, asio::buffer(bytes), handler); });
  if (ec) return Err(text_of(ec));
  return {};
}

Result<std::string, std::string> RawClient::read_some() {
  // Bytes left over from a head or frame come first, without touching the socket, so the read
  // methods can be mixed without losing data.
  if (!impl_->pending.empty()) return std::exchange(impl_->pending, {});
  std::string chunk(64 * 1024, '\0');
  std::size_t got = 0;
  auto ec = impl_->run([&](auto handler) {
    // run_op drops the byte count, so this wrapper saves it before passing the result on.
    impl_->socket.async_read_some(asio::buffer(chunk),
                                  [&got, handler](beast::error_code e, std::size_t n) mutable {
                                    got = n;
                                    handler(e, n);
                                  });
  });
  if (ec) return Err(text_of(ec));
  // Cuts off the zero bytes the read did not fill.
  chunk.resize(got);
  return chunk;
}

Result<std::string, std::string> RawClient::read_http_head() {
  std::string head = std::exchange(impl_->pending, {});
  while (head.find("\r\n\r\n") == std::string::npos) {
    auto more = read_some();
    if (!more) return Err(std::move(more).error());
    head += *more;
  }
  // For "A: b\r\n\r\nXY" the blank line is found at 4, so end is 8: the head keeps 8 bytes and
  // "XY" waits in `pending`.
  const auto end = head.find("\r\n\r\n") + 4;
  impl_->pending = head.substr(end);
  head.resize(end);
  return head;
}

Result<std::string, std::string> RawClient::read_until_closed() {
  std::string all;
  while (true) {
    auto more = read_some();
    if (!more) {
      // read_some reports errors as text, so the comparison is by text too. A reset counts as a
      // close; a timeout does not, and then what was gathered is discarded.
      if (more.error() == text_of(asio::error::eof) ||
          more.error() == text_of(asio::error::connection_reset)) {
        return all;
      }
      return Err(std::move(more).error());
    }
    all += *more;
  }
}

namespace {
// Length of the whole frame at the start of `bytes`, or nothing while it is incomplete.
std::optional<std::size_t> frame_size(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  std::uint64_t len = static_cast<unsigned char>(bytes[1]) & 0x7f;
  // 126 and 127 are markers, not lengths: the real length follows in 2 or 8 bytes, high byte
  // first.
  const std::size_t extra = len == 126 ? 2 : len == 127 ? 8 : 0;
  if (bytes.size() < 2 + extra) return std::nullopt;
  if (extra) {
    len = 0;
    // Bytes 0x01 0x2C after a 126 give 1 * 256 + 44 = 300, so the whole frame takes 2 + 2 + 300 =
    // 304 bytes.
    for (std::size_t k = 0; k < extra; ++k)
      len = (len << 8) | static_cast<unsigned char>(bytes[2 + k]);
  }
  // Subtracting cannot wrap after the check above, whereas adding a huge announced length to the
  // header size could.
  if (bytes.size() - 2 - extra < len) return std::nullopt;
  return 2 + extra + static_cast<std::size_t>(len);
}
}  // namespace

std::vector<ServerFrame> server_frames(std::string_view bytes) {
  std::vector<ServerFrame> frames;
  // For 0x81 0x02 "hi" 0x81 the size is 4, giving a final frame with opcode 1 and payload "hi";
  // the lone last byte is no whole frame and ends the loop.
  while (const auto size = frame_size(bytes)) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const std::uint64_t len7 = static_cast<unsigned char>(bytes[1]) & 0x7f;
    const std::size_t at = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0);
    frames.push_back({b0 & 0x0fu, (b0 & 0x80) != 0, std::string(bytes.substr(at, *size - at))});
    bytes.remove_prefix(*size);
  }
  return frames;
}

Result<ServerFrame, std::string> RawClient::read_frame() {
  std::string bytes = std::exchange(impl_->pending, {});
  // Measured again from the start after each chunk, since a chunk may end inside the header or
  // bring several frames.
  while (!frame_size(bytes)) {
    auto more = read_some();
    if (!more) return Err(std::move(more).error());
    bytes += *more;
  }
  const std::size_t size = *frame_size(bytes);
  impl_->pending = bytes.substr(size);
  // The slice is exactly one whole frame, so front() has something to return; later frames wait in
  // `pending`.
  return server_frames(std::string_view(bytes).substr(0, size)).front();
}

// ---- frames -------------------------------------------------------------------------------------

std::string upgrade_request(std::string_view extra) {
  std::string req =
      "GET / HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n"
      "Connection: Upgrade\r\n"
      "Upgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  req += extra;
  // Forms the blank line that ends the head, provided each line in `extra` brings its own line
  // break.
  req += "\r\n";
  return req;
}

namespace {
// Written into the header and applied to the payload, so both must use the same four bytes.
constexpr unsigned char kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

std::string frame_header(unsigned opcode, std::uint64_t length, bool fin, bool masked) {
  std::string h;
  h += static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0f));
  const char mask_bit = masked ? static_cast<char>(0x80) : 0;
  // The shortest form that fits is used: up to 125 in the second byte itself, up to 65535 in two
  // more, beyond that in eight. A masked frame of 300 bytes has 0xFE 0x01 0x2C after its first
  // byte.
  if (length < 126) {
    h += static_cast<char>(mask_bit | static_cast<char>(length));
  } else if (length <= 0xffff) {
    h += static_cast<char>(mask_bit | 126);
    h += static_cast<char>(length >> 8);
    h += static_cast<char>(length & 0xff);
  } else {
    h += static_cast<char>(mask_bit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) h += static_cast<char>((length >> shift) & 0xff);
  }
  if (masked) h.append(reinterpret_cast<const char*>(kMask), 4);
  return h;
}
}  // namespace

std::string client_frame(unsigned opcode, std::string_view payload, bool fin, bool masked) {
  std::string f = frame_header(opcode, payload.size(), fin, masked);
  const std::size_t start = f.size();
  f += payload;
  if (masked) {
    for (std::size_t i = 0; i < payload.size(); ++i)
      f[start + i] ^= static_cast<char>(kMask[i % 4]);
  }
  return f;
}

std::string client_frame_header(unsigned opcode, std::uint64_t length, bool fin) {
  // No payload is built, so `length` can be far larger than anything a test could send.
  return frame_header(opcode, length, fin, true);
}

}  // namespace ostrel::test

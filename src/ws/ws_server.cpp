// All of the service's WebSocket and socket code lives in this one file.
#include "ws/ws_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/file_limit.h"
#include "platform/os_error.h"
#include "platform/processors.h"
#include "platform/socket_inheritance.h"
#include "ws/memory_release.h"
#include "ws/message_budget.h"
#include "ws/message_buffer.h"
#include "ws/routing.h"
#include "ws/worker_pool.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace ostrel::ws {

namespace {

constexpr std::size_t kMaxMessage = std::size_t{64} << 20;
constexpr std::uint64_t kMaxFrame = std::uint64_t{16} << 20;
constexpr std::size_t kLargeMessage = std::size_t{1} << 20;
// A connection's message buffer up to this size is its own; a larger one is drawn whole from
// the service's budget and freed once its message is answered.
constexpr std::size_t kOwnBuffer = std::size_t{4} << 10;
constexpr auto kBindRetry = std::chrono::milliseconds(250);
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// One whole line per call, so that lines of different threads do not interleave.
void write_line(std::FILE* to, std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), to);
  std::fflush(to);
}

std::string reason_of(const beast::error_code& ec) {
  if (ec.category() == asio::error::get_system_category()) {
    return platform::os_error_text(ec.value());
  }
  return ec.message();
}

// Follows the frame headers in the client's byte stream. The WebSocket layer bounds whole
// messages only, and a single frame may not exceed kMaxFrame. It also tells whether the stream
// stands inside a message (or a control frame), which must not stall there.
class FrameScanner {
 public:
  // False once a frame announces a payload over the limit.
  bool feed(const unsigned char* p, std::size_t n) {
    while (n > 0) {
      if (payload_left_ > 0) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(payload_left_, n));
        payload_left_ -= k;
        p += k;
        n -= k;
        continue;
      }
      header_[have_++] = *p++;
      --n;
      if (have_ < 2) continue;
      const unsigned len7 = header_[1] & 0x7f;
      const std::size_t need = 2 +
                               (len7 == 126   ? 2
                                : len7 == 127 ? 8
                                              : 0) +
                               ((header_[1] & 0x80) ? 4 : 0);
      if (have_ < need) continue;
      std::uint64_t len = len7;
      if (len7 >= 126) {
        len = 0;
        for (std::size_t k = 2; k < (len7 == 126 ? 4u : 10u); ++k) len = (len << 8) | header_[k];
      }
      if (len > kMaxFrame) return false;
      // Text, binary and continuation frames: the message goes on until a final one.
      if ((header_[0] & 0x0f) <= 2) in_message_ = (header_[0] & 0x80) == 0;
      payload_left_ = len;
      have_ = 0;
    }
    return true;
  }

  bool unfinished() const { return have_ > 0 || payload_left_ > 0 || in_message_; }

 private:
  std::uint64_t payload_left_ = 0;
  unsigned char header_[14] = {};
  std::size_t have_ = 0;
  bool in_message_ = false;
};

class StallWatch;

using Clock = std::chrono::steady_clock;

// The connection's TCP stream, with the frame limit applied to what it reads once the
// handshake is done. It notes when the client last sent a byte.
class FrameLimitedSocket {
 public:
  using executor_type = tcp::socket::executor_type;

  explicit FrameLimitedSocket(tcp::socket socket) : socket_(std::move(socket)) {}

  executor_type get_executor() noexcept { return socket_.get_executor(); }
  tcp::socket& socket() { return socket_; }
  void limit_frames() { limited_ = true; }
  // Read from any thread.
  Clock::time_point last_byte() const {
    return Clock::time_point(Clock::duration(last_byte_.load(std::memory_order_relaxed)));
  }
  // Told whenever the stream enters or leaves a message, once frames are limited.
  void report_to(StallWatch* watch) { watch_ = watch; }
  bool unfinished() const { return scanner_.unfinished(); }
  // Counts as a byte: the stream was not read for a while, through no fault of the client's.
  void touch() {
    last_byte_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }

  // Withdraws the read under way, if any, so that the reader decides whether the client has
  // stalled: only it can tell bytes that wait to be read from bytes that never came. May be
  // called from any thread.
  void question_stall() {
    stall_questioned_.store(true, std::memory_order_relaxed);
    beast::error_code ignored;
    socket_.cancel(ignored);
  }
  // The same for every read from now on, until patient() again: what has arrived is read, and a
  // read that would have to wait for more ends as a stall. May be called from any thread.
  void impatient() {
    impatient_.store(true, std::memory_order_seq_cst);
    question_stall();
  }
  void patient() { impatient_.store(false, std::memory_order_relaxed); }
  // Ends the connection whatever the reader finds. May be called from any thread.
  void cut_off() {
    stall_questioned_.store(false, std::memory_order_relaxed);
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.cancel(ignored);
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(beast::error_code, std::size_t)>(
        [this](auto handler, const Buffers& buffers) {
          this->read_some(buffers, std::move(handler));
        },
        token, buffers);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return socket_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  template <class Buffers>
  bool scan(const Buffers& buffers, std::size_t n) {
    for (auto b : beast::buffers_range_ref(buffers)) {
      if (n == 0) break;
      const std::size_t k = std::min(n, b.size());
      if (!scanner_.feed(static_cast<const unsigned char*>(b.data()), k)) return false;
      n -= k;
    }
    return true;
  }

  template <class Buffers, class Handler>
  void read_some(const Buffers& buffers, Handler handler) {
    auto ex = asio::get_associated_executor(handler, socket_.get_executor());
    socket_.async_read_some(
        buffers, asio::bind_executor(ex, [this, buffers, handler = std::move(handler)](
                                             beast::error_code ec, std::size_t n) mutable {
          const bool questioned = stall_questioned_.exchange(false, std::memory_order_relaxed) ||
                                  impatient_.load(std::memory_order_relaxed);
          if (ec == asio::error::operation_aborted && questioned) {
            // Bytes that arrived while the connection's thread was busy elsewhere are no stall.
            beast::error_code ignored;
            if (socket_.available(ignored) > 0) {
              touch();
              read_some(buffers, std::move(handler));
              return;
            }
            socket_.shutdown(tcp::socket::shutdown_both, ignored);
            ec = asio::error::timed_out;
          }
          if (n > 0) touch();
          if (!ec && limited_) {
            if (!scan(buffers, n)) ec = websocket::error::message_too_big;
            report();
          }
          std::move(handler)(ec, n);
        }));
    // Either impatient() withdraws this read, or this sees that it was called.
    if (impatient_.load(std::memory_order_seq_cst)) question_stall();
  }

  inline void report();

  tcp::socket socket_;
  FrameScanner scanner_;
  bool limited_ = false;
  std::atomic<Clock::rep> last_byte_{Clock::now().time_since_epoch().count()};
  StallWatch* watch_ = nullptr;
  bool reported_unfinished_ = false;
  std::atomic<bool> stall_questioned_{false};
  std::atomic<bool> impatient_{false};
};

// Closing the connection is the plain socket's.
[[maybe_unused]] void teardown(beast::role_type role, FrameLimitedSocket& s,
                               beast::error_code& ec) {
  websocket::teardown(role, s.socket(), ec);
}

[[maybe_unused]] void beast_close_socket(FrameLimitedSocket& s) { beast::close_socket(s.socket()); }

template <class Handler>
void async_teardown(beast::role_type role, FrameLimitedSocket& s, Handler&& handler) {
  websocket::async_teardown(role, s.socket(), std::forward<Handler>(handler));
}

using Request = http::request<http::empty_body>;

bool iequals(std::string_view a, std::string_view b) { return beast::iequals(a, b); }

// Why a request is not a WebSocket opening handshake, or nothing when it is one.
std::optional<std::string> handshake_fault(const Request& req) {
  if (req.version() < 11) return "the request is older than HTTP/1.1";
  if (req.method() != http::verb::get) return "the request method is not GET";
  if (!http::token_list(req[http::field::connection]).exists("upgrade")) {
    return "the Connection header does not hold Upgrade";
  }
  if (!http::token_list(req[http::field::upgrade]).exists("websocket")) {
    return "the Upgrade header is not websocket";
  }
  const auto key = req.find(http::field::sec_websocket_key);
  if (key == req.end()) return "Sec-WebSocket-Key is missing";
  if (key->value().empty() || key->value().size() > 24) return "Sec-WebSocket-Key is malformed";
  const auto version = req.find(http::field::sec_websocket_version);
  if (version == req.end()) return "Sec-WebSocket-Version is missing";
  if (version->value() != "13") return "Sec-WebSocket-Version is not 13";
  return std::nullopt;
}

// Panels inside the host application send no Origin, "null" or "file://". Any other origin is a
// web page, which must not reach a service that writes files.
std::optional<std::string> refused_origin(const Request& req) {
  for (auto it = req.find(http::field::origin);
       it != req.end() && it->name() == http::field::origin; ++it) {
    const std::string_view origin = it->value();
    if (!iequals(origin, "null") && !iequals(origin, "file://")) {
      return "origin \"" + std::string(origin) + "\" is not allowed";
    }
  }
  return std::nullopt;
}

// Closes a connection whose client has not sent its whole opening request in time. Bytes that
// arrived while the connection's thread was busy elsewhere count as in time: once the limit has
// passed, the reader still takes what waits in the socket, and only a read that would have to
// wait for more ends the connection. The timer may fire on another thread of the worker (a lent
// helper), so it only makes the reads impatient, and only while the connection still reads its
// request.
class HandshakeDeadline {
 public:
  HandshakeDeadline(FrameLimitedSocket& socket, std::chrono::milliseconds limit)
      : socket_(socket), state_(std::make_shared<State>(&socket)), timer_(socket.get_executor()) {
    timer_.expires_after(limit);
    timer_.async_wait([state = state_](const beast::error_code& ec) {
      if (ec) return;
      const std::lock_guard lock(state->mutex);
      if (state->socket == nullptr) return;
      state->expired = true;
      state->socket->impatient();
    });
  }
  ~HandshakeDeadline() { met(); }
  HandshakeDeadline(const HandshakeDeadline&) = delete;
  HandshakeDeadline& operator=(const HandshakeDeadline&) = delete;

  // The whole request is in: the timer lets go of the socket, and the answer, 101 or not, is
  // sent whatever the time.
  void met() {
    {
      const std::lock_guard lock(state_->mutex);
      state_->socket = nullptr;
    }
    timer_.cancel();
    socket_.patient();
  }
  bool expired() const {
    const std::lock_guard lock(state_->mutex);
    return state_->expired;
  }

 private:
  struct State {
    explicit State(FrameLimitedSocket* s) : socket(s) {}
    mutable std::mutex mutex;
    FrameLimitedSocket* socket;
    bool expired = false;
  };
  FrameLimitedSocket& socket_;  // for the connection's own thread
  std::shared_ptr<State> state_;
  asio::steady_timer timer_;
};

// Closes a connection whose byte stream has stopped inside a message for the limit. Its timer,
// too, may fire on another thread of the worker: it only withdraws the connection's read (or, on
// the way out, shuts the socket down), and only while the connection still holds it.
class StallWatch {
 public:
  StallWatch(FrameLimitedSocket& socket, std::chrono::milliseconds limit)
      : socket_(socket),
        state_(std::make_shared<State>(&socket)),
        timer_(socket.get_executor()),
        limit_(limit) {
    socket.report_to(this);
  }
  ~StallWatch() {
    const std::lock_guard lock(state_->mutex);
    state_->socket->report_to(nullptr);
    state_->socket = nullptr;
  }
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // From the connection's own thread, as the stream enters or leaves a message.
  void unfinished(bool yes) {
    const std::lock_guard lock(state_->mutex);
    state_->unfinished = yes;
    start();
  }
  // Whatever the stream does: the connection is on its way out and must not linger.
  void always() {
    const std::lock_guard lock(state_->mutex);
    state_->always = true;
    start();
  }
  // While the connection answers a message it reads nothing, so a client that has begun its
  // next one cannot go on with it; the watch waits, and then counts from the end of the pause.
  void pause() {
    if (!socket_.unfinished()) return;
    paused_ = true;
    const std::lock_guard lock(state_->mutex);
    state_->paused = true;
  }
  void resume() {
    if (!std::exchange(paused_, false)) return;
    socket_.touch();
    const std::lock_guard lock(state_->mutex);
    state_->paused = false;
    start();
  }

 private:
  struct State {
    explicit State(FrameLimitedSocket* s) : socket(s) {}
    bool watching() const { return socket != nullptr && !paused && (unfinished || always); }
    std::mutex mutex;
    FrameLimitedSocket* socket;  // null once the connection has let go
    bool unfinished = false;
    bool always = false;
    bool paused = false;
    bool waiting = false;
  };

  // Under the state's mutex. A wait already under way ends no later than the new deadline, and
  // then looks again.
  void start() {
    if (state_->watching() && !state_->waiting) wait(state_->socket->last_byte() + limit_);
  }

  // Under the state's mutex, while the connection holds the socket.
  void wait(Clock::time_point due) {
    state_->waiting = true;
    timer_.expires_at(due);
    timer_.async_wait([this, state = state_](const beast::error_code& ec) {
      if (ec) return;  // cancelled: the watch is gone
      const std::lock_guard lock(state->mutex);
      state->waiting = false;
      if (!state->watching()) return;
      const Clock::time_point due = state->socket->last_byte() + limit_;
      const Clock::time_point now = Clock::now();
      if (now < due) {
        wait(due);
        return;
      }
      if (state->always) {
        state->socket->cut_off();
        return;
      }
      // The reader closes the connection if no byte is waiting; otherwise the watch goes on.
      // Should no read be under way to withdraw, the next look comes a limit later.
      state->socket->question_stall();
      wait(now + limit_);
    });
  }

  FrameLimitedSocket& socket_;  // for the connection's own thread
  std::shared_ptr<State> state_;
  asio::steady_timer timer_;
  const std::chrono::milliseconds limit_;
  bool paused_ = false;
};

void FrameLimitedSocket::report() {
  const bool unfinished = scanner_.unfinished();
  if (unfinished == reported_unfinished_ || watch_ == nullptr) return;
  reported_unfinished_ = unfinished;
  watch_->unfinished(unfinished);
}

void handshake_failed(std::string_view reason) {
  write_line(stderr, "WebSocket handshake failed: " + std::string(reason));
}

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

constexpr const char* kHandshakeTooSlow = "the opening handshake did not complete in time";

// What every connection of one service shares.
struct ConnectionSettings {
  ConnectionSettings(std::shared_ptr<const Responder> respond, const ServiceOptions& options)
      : respond(std::move(respond)), options(options), budget(options.message_budget) {}
  std::shared_ptr<const Responder> respond;
  ServiceOptions options;
  MessageBudget budget;
};

asio::awaitable<void> handle_ws_connection(tcp::socket socket,
                                           std::shared_ptr<ConnectionSettings> settings,
                                           WorkerPool::Lease) {
  websocket::stream<FrameLimitedSocket> ws(std::move(socket));
  beast::flat_buffer buffer;
  // Declared after the stream, so that it lets go of the socket before the socket closes.
  HandshakeDeadline deadline(ws.next_layer(), settings->options.handshake_limit);

  // Read the opening request ourselves: a request that is no handshake gets no HTTP answer.
  http::request_parser<http::empty_body> parser;
  {
    auto [ec, n] = co_await http::async_read(ws.next_layer(), buffer, parser, kNoThrow);
    if (ec) {
      handshake_failed(deadline.expired() ? kHandshakeTooSlow
                       : ec == http::error::end_of_stream
                           ? "the connection closed during the request"
                           : ec.message());
      co_return;
    }
  }
  deadline.met();
  const Request& req = parser.get();
  std::optional<std::string> fault = handshake_fault(req);
  if (!fault && buffer.size() != 0) fault = "data arrived before the handshake was answered";
  if (fault) {
    handshake_failed(*fault);
    co_return;
  }
  if (auto refused = refused_origin(req)) {
    handshake_failed(*refused);
    http::response<http::empty_body> res(http::status::forbidden, req.version());
    res.set(http::field::connection, "close");
    res.content_length(0);
    co_await http::async_write(ws.next_layer(), res, kNoThrow);
    beast::error_code ignored;
    ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return;
  }

  // The request is valid; the WebSocket layer additionally wants exactly HTTP/1.1 and a Host
  // header, which the handshake does not need.
  Request upgrade = req;
  upgrade.version(11);
  if (upgrade.count(http::field::host) == 0) upgrade.set(http::field::host, "");
  ws.read_message_max(kMaxMessage);
  ws.auto_fragment(false);
  ws.next_layer().limit_frames();
  if (auto [ec] = co_await ws.async_accept(upgrade, kNoThrow); ec) {
    handshake_failed(ec.message());
    co_return;
  }

  buffer.shrink_to_fit();
  MessageBuffer message(settings->budget, kOwnBuffer, kMaxMessage + kOwnBuffer);
  StallWatch stall(ws.next_layer(), settings->options.message_stall_limit);
  const Responder& respond = *settings->respond;

  // One message at a time: the next read starts only after the answer has been sent.
  while (true) {
    do {
      if (!message.make_room()) {
        // The memory goes back at once; the peer has the stall limit to answer the close.
        message.clear();
        stall.always();
        co_await ws.async_close(websocket::close_code::too_big, kNoThrow);
        co_return;
      }
      if (auto [ec, n] = co_await ws.async_read_some(message, message.room(), kNoThrow); ec) {
        co_return;
      }
      // Binary messages are not answered, so nothing of them is kept.
      if (!ws.got_text()) message.consume(message.size());
    } while (!ws.is_message_done());
    if (!ws.got_text()) continue;

    const std::string_view text = message.text();
    ws.text(true);
    stall.pause();
    std::optional<std::string> reply;
    {
      const WorkerPool::HandlerScope busy;
      reply = respond(text);
    }
    // A failed send is left alone; the next read notices a broken connection.
    if (reply) {
      co_await ws.async_write(asio::buffer(*reply), kNoThrow);
    } else {
      co_await ws.async_write(message.data(), kNoThrow);
    }
    stall.resume();
    // A large request or reply must not pin its memory for the life of the connection.
    const bool large_reply = reply && reply->size() > kLargeMessage;
    reply.reset();
    message.clear();
    if (large_reply) release_free_memory();
  }
}

using BoundHook = std::function<void(Result<std::uint16_t, std::string>)>;

// A process this program starts (the elevation helper, which may wait at a consent prompt) must
// not hold the service's sockets: the port would stay bound and closed connections open.
beast::error_code keep_from_children(tcp::socket::native_handle_type socket) {
  auto kept = platform::keep_socket_from_children(socket);
  if (kept) return {};
  return {kept.error(), boost::system::system_category()};
}

// Opens the listener. On POSIX, address reuse lets a restarted program bind while connections of
// its previous run linger in TIME_WAIT; there it never lets two listeners share the port. On
// Windows it would, so it stays off there.
beast::error_code listen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  beast::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) ec = keep_from_children(acceptor.native_handle());
#ifndef _WIN32
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  return ec;
}

// Another process holds the port; after a restart that is the previous run, about to exit.
bool port_held(const beast::error_code& ec) {
  return ec == asio::error::address_in_use || ec == asio::error::access_denied;
}

// Failures of one accept that leave the listener sound: out of handles, buffers or memory for
// the moment, or a connection that failed while it waited (Linux reports those from accept).
bool transient_accept_error(const beast::error_code& ec) {
  namespace errc = boost::system::errc;
  return ec == asio::error::no_descriptors || ec == errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
         ec == errc::protocol_error || ec == asio::error::network_down ||
         ec == asio::error::network_unreachable || ec == asio::error::host_unreachable ||
         ec == asio::error::no_protocol_option || ec == asio::error::operation_not_supported ||
         ec == asio::error::no_permission || ec == asio::error::try_again ||
         ec == asio::error::interrupted;
}

asio::awaitable<void> ws_accept_loop(std::uint16_t port, std::shared_ptr<const Responder> respond,
                                     WorkerPool& workers, ServiceOptions options, BoundHook bound) {
  auto settings = std::make_shared<ConnectionSettings>(std::move(respond), options);
  auto ex = co_await asio::this_coro::executor;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  tcp::acceptor acceptor(ex);
  asio::steady_timer pause(ex);
  const auto give_up = std::chrono::steady_clock::now() + options.bind_patience;
  beast::error_code ec;
  while ((ec = listen(acceptor, endpoint)) && port_held(ec) &&
         std::chrono::steady_clock::now() < give_up) {
    pause.expires_after(kBindRetry);
    co_await pause.async_wait(kNoThrow);
  }
  if (ec) {
    const std::string reason = reason_of(ec);
    write_line(stderr, "Failed to bind WebSocket server: " + reason);
    if (bound) bound(Err(reason));
    co_return;
  }
  const std::uint16_t actual = acceptor.local_endpoint(ec).port();
  write_line(stdout, "WebSocket server running on ws://127.0.0.1:" + std::to_string(actual));
  if (bound) std::exchange(bound, nullptr)(actual);

  while (true) {
    WorkerPool::Lease place = workers.place_connection();
    beast::error_code error;
    tcp::socket socket(place.io());
    try {
      std::tie(error, socket) = co_await acceptor.async_accept(place.io(), kNoThrow);
    } catch (const std::bad_alloc&) {
      error = asio::error::no_memory;
    } catch (const boost::system::system_error& e) {
      error = e.code();
    }
    if (error) {
      if (!transient_accept_error(error)) co_return;
      pause.expires_after(kAcceptRetry);
      co_await pause.async_wait(kNoThrow);
      continue;
    }
    // Dropped rather than served where a child could inherit it.
    if (keep_from_children(socket.native_handle())) continue;
    asio::io_context& io = place.io();
    asio::co_spawn(io, handle_ws_connection(std::move(socket), settings, std::move(place)),
                   asio::detached);
  }
}

std::shared_ptr<const Responder> responder_or_routing(Responder respond) {
  if (!respond) respond = [](std::string_view text) { return answer_text(text); };
  return std::make_shared<const Responder>(std::move(respond));
}

}  // namespace

// The service's private runtime: the workers that serve connections (one per processor the
// process may run on; more would only take turns on them, switching for every message) and the
// context of the accept loop, run by the service thread itself or, in the background, by a thread
// of its own. Destroying it ends the accept loop first, then stops the workers and drops every
// connection that is still open.
struct BackgroundService::Runtime {
  Runtime() { limit_retained_memory(); }

  WorkerPool workers{platform::usable_processors()};
  asio::io_context accept_io{1};
  std::thread accept_thread;

  ~Runtime() {
    accept_io.stop();
    if (accept_thread.joinable()) accept_thread.join();
  }
};

void run_ws_server_thread() {
  platform::raise_file_limit();
  std::unique_ptr<BackgroundService::Runtime> runtime;
  try {
    runtime = std::make_unique<BackgroundService::Runtime>();
  } catch (const std::exception& e) {
    write_line(stderr, std::string("Failed to build the WebSocket server runtime: ") + e.what());
    return;
  }
  asio::co_spawn(runtime->accept_io,
                 ws_accept_loop(kServicePort, responder_or_routing({}), runtime->workers, {}, {}),
                 [](std::exception_ptr) {});
  runtime->accept_io.run();
}

BackgroundService::BackgroundService(std::unique_ptr<Runtime> runtime, std::uint16_t port)
    : runtime_(std::move(runtime)), port_(port) {}

BackgroundService::~BackgroundService() = default;

Result<std::unique_ptr<BackgroundService>, std::string> BackgroundService::start(
    std::uint16_t port, Responder respond, ServiceOptions options) {
  std::unique_ptr<Runtime> runtime;
  try {
    runtime = std::make_unique<Runtime>();
  } catch (const std::exception& e) {
    return Err(std::string(e.what()));
  }
  std::promise<Result<std::uint16_t, std::string>> bound;
  auto result = bound.get_future();
  asio::co_spawn(
      runtime->accept_io,
      ws_accept_loop(
          port, responder_or_routing(std::move(respond)), runtime->workers, options,
          [&bound](Result<std::uint16_t, std::string> r) { bound.set_value(std::move(r)); }),
      asio::detached);
  try {
    runtime->accept_thread = std::thread([&io = runtime->accept_io] { io.run(); });
  } catch (const std::exception& e) {
    return Err(std::string(e.what()));
  }
  auto r = result.get();
  if (!r) return Err(std::move(r).error());
  return std::unique_ptr<BackgroundService>(new BackgroundService(std::move(runtime), *r));
}

}  // namespace ostrel::ws

#pragma once
// A real HTTP(S) server on 127.0.0.1 for tests. It records every request it receives and answers
// each with what the test asks for: a built answer, raw bytes, or no answer at all.
//
//   HttpServer server;
//   server.answer(Reply::json(200, R"({"data":[]})"));
//   ... call something with server.base_url() ...
//   EXPECT_EQ(server.requests().at(0).target, "/api/v1/tools");

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::test {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::string head;    // request line and header lines as received, ending in the blank line
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// A body made as it is sent, never held whole: byte i is pattern_byte(i).
//   StreamedBody(1000).announced("100000").stalling()
struct StreamedBody {
  explicit StreamedBody(std::uint64_t bytes) : size(bytes) {}
  // Sends `length` as its Content-Length, which may differ from what is sent.
  StreamedBody announced(std::string length) const {
    StreamedBody b = *this;
    b.announce = std::move(length);
    return b;
  }
  // `bytes` a write, with `gap` between writes.
  StreamedBody in_pieces(std::size_t bytes, std::chrono::milliseconds gap = {}) const {
    StreamedBody b = *this;
    b.piece = bytes;
    b.pause = gap;
    return b;
  }
  // Keeps the connection open without a further word once the bytes are sent.
  StreamedBody stalling() const {
    StreamedBody b = *this;
    b.stall = true;
    return b;
  }

  std::uint64_t size = 0;  // bytes sent
  // The Content-Length sent; none: the body ends when the connection closes.
  std::optional<std::string> announce;
  std::size_t piece = 64 * 1024;
  std::chrono::milliseconds pause{0};
  bool stall = false;
};

char pattern_byte(std::uint64_t i);
// Whether `bytes` are the pattern's bytes from `offset` on.
bool is_pattern(std::uint64_t offset, std::string_view bytes);

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Send these bytes as they are instead of a built answer, then close the connection.
  std::optional<std::string> raw;
  // Send nothing (or only `raw`) and keep the connection open without a further word.
  bool never_answer = false;
  // Send `headers` and this body instead of `body`, then close (or stall).
  std::optional<StreamedBody> streamed;

  static Reply json(int status, std::string body);
  static Reply text(int status, std::string body, std::string content_type = "text/plain");
  static Reply silence();
  static Reply bytes(std::string raw);
  static Reply stream(StreamedBody body, std::string content_type = "application/octet-stream");
};

class HttpServer {
 public:
  // HttpsSelfSigned: a throwaway certificate that no client trusts unless told to.
  // HttpsTrusted: the build's trusted test certificate (see trusted_certificate.h).
  enum class Scheme { Http, HttpsSelfSigned, HttpsTrusted };
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Listens at once on a free loopback port; an HTTPS server uses a certificate made for it.
  explicit HttpServer(Scheme scheme = Scheme::Http);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The same answer to every request from now on (until then: 200 with an empty body).
  void answer(Reply reply);
  void answer(Handler handler);

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a trailing "/".
  std::string base_url() const;
  // The HTTPS server's certificate (for 127.0.0.1) as PEM, for a client told to trust it.
  std::string certificate_pem() const;
  std::uint16_t port() const;
  // Every request received so far, in order of arrival.
  std::vector<RecordedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port where nothing listens, so a connection to it is refused.
std::uint16_t refused_port();

}  // namespace ostrel::test

#pragma once
// A narrow HTTP client: one request in, the answer or an error text out. Every call builds its
// own client and drops it on return, so nothing (connection, cookie, token) outlives the call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ostrel::net {

struct Header {
  std::string name;
  std::string value;
};

// A body kept in memory (JSON answers, release manifests) is refused beyond this size.
inline constexpr std::uint64_t kInMemoryBodyLimit = std::uint64_t{4} << 20;
// A package (an installation file, an update) goes to a file; beyond this size it is refused.
inline constexpr std::uint64_t kPackageBodyLimit = std::uint64_t{1} << 30;
// A transfer that receives nothing for this long fails.
inline constexpr std::chrono::milliseconds kIdleTimeout{30'000};

struct Response;

// Takes the next piece of a body as it arrives. An error ends the transfer; its text becomes the
// cause of the body error.
using BodySink = std::function<Result<void>(std::string_view bytes)>;

// Where the final answer's body goes, decided once its head has arrived.
struct BodyTarget {
  // Without one, the body is kept in Response::body.
  BodySink sink;
  // A body announced or found larger than this is refused with a body error.
  std::uint64_t limit = kInMemoryBodyLimit;
  // False: the body is not read at all.
  bool read = true;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
  // Total time from the start until the answer (its head, for `head_only`) has arrived.
  std::optional<std::chrono::milliseconds> timeout;
  // Stop after the status and headers; the body is never read.
  bool head_only = false;
  // Refuse plain http, for the address and for every redirect.
  bool https_only = false;
  // Fail when nothing arrives for this long: while connecting, waiting for the answer or reading
  // its body.
  std::chrono::milliseconds idle_timeout = kIdleTimeout;
  // Given the final answer's status and headers (no body yet), says where its body goes. Without
  // it the body is kept in memory up to kInMemoryBodyLimit.
  std::function<BodyTarget(const Response& head)> on_head;
};

enum class ErrorKind { Builder, Request, Body, Decode, Redirect };

// "<kind>[ for url (<url>)][: <cause>]".
struct Error {
  ErrorKind kind = ErrorKind::Request;
  std::string url;  // empty when the failure concerns no known address
  std::string cause;

  std::string text() const;
};

struct Response {
  int status = 0;
  // Names as the server sent them, in order.
  std::vector<Header> headers;
  // The body, unless it went to a sink or was not read.
  std::string body;
  // Set when the head arrived but the body could not be read (cut off, too large, stalled, or
  // refused by the sink); the body is then incomplete.
  std::optional<Error> body_error;

  bool success() const { return status >= 200 && status <= 299; }
  // First header of that name, compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Sends one request and waits for its answer. Fails with kind Builder (nothing sent), Request
// (no answer: name resolution, connection, TLS, timeout) or Redirect.
Result<Response, Error> send(const Request& request);

// The causes of the client's own refusals, shared by both back ends.
std::string announced_too_large(std::string_view announced, std::uint64_t limit);
std::string received_too_large(std::uint64_t limit);
std::string nothing_received(std::chrono::milliseconds idle);

// The body limit and the announced length, checked as the head arrives: the refusal's cause, or
// nothing. A length that does not parse is left to the transfer.
std::optional<std::string> announced_refusal(const Response& head, std::string_view method,
                                             std::uint64_t limit);

// The text of a body that does not decode: "error decoding response body: <reader message>".
std::string decode_error_text(std::string_view reader_message);

}  // namespace ostrel::net

#pragma once
// A narrow HTTP client: one request in, the answer or an error text out. Every call builds its
// own client and drops it on return, so nothing (connection, cookie, token) outlives the call.

#include <chrono>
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
  std::string body;
  // Set when the head arrived but the body could not be read; `body` is then incomplete.
  std::optional<Error> body_error;

  bool success() const { return status >= 200 && status <= 299; }
  // First header of that name, compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Sends one request and waits for its answer. Fails with kind Builder (nothing sent), Request
// (no answer: name resolution, connection, TLS, timeout) or Redirect.
Result<Response, Error> send(const Request& request);

// The text of a body that does not decode: "error decoding response body: <reader message>".
std::string decode_error_text(std::string_view reader_message);

}  // namespace ostrel::net

/*
 * Turns failures into one-line texts and checks an announced body size before any of the body is
 * read. The helpers for size and idle time produce a cause only, which the caller puts in an
 * Error; Error::text then joins kind, address and cause. The size check finds Content-Length
 * through Response::header, so it needs only the head.
 */
#include "net/http_client.h"

#include <charconv>

#include "net/request_policy.h"

namespace ostrel::net {

namespace {
std::string_view kind_text(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Builder:
      return "builder error";
    case ErrorKind::Request:
      return "error sending request";
    case ErrorKind::Body:
      return "request or response body error";
    case ErrorKind::Decode:
      return "error decoding response body";
    case ErrorKind::Redirect:
      return "error following redirect";
  }
  return "error sending request";
}
}  // namespace

std::string Error::text() const {
  std::string out(kind_text(kind));
  if (!url.empty()) out += " for url (" + url + ")";
  if (!cause.empty()) out += ": " + cause;
  return out;
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& h : headers) {
    // The view points into this Response's own headers, so it lasts only as long as they stay
    // unchanged.
    if (same_header_name(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::string announced_too_large(std::string_view announced, std::uint64_t limit) {
  return "the answer announces a body of " + std::string(announced) + " bytes, more than the " +
         std::to_string(limit) + " allowed";
}

std::string received_too_large(std::uint64_t limit) {
  return "the body is larger than the " + std::to_string(limit) + " bytes allowed";
}

std::string nothing_received(std::chrono::milliseconds idle) {
  const auto ms = idle.count();
  // 30000 gives "30 s", while 1500 gives "1500 ms".
  const std::string span =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "nothing was received for " + span;
}

std::optional<std::string> announced_refusal(const Response& head, std::string_view method,
                                             std::uint64_t limit) {
  // These carry no body whatever their length says.
  if (method == "HEAD" || head.status == 204 || head.status == 304) return std::nullopt;
  const auto declared = head.header("content-length");
  if (!declared) return std::nullopt;
  std::uint64_t length = 0;
  const char* const end = declared->data() + declared->size();
  const auto [stop, ec] = std::from_chars(declared->data(), end, length);
  // The number must fill the whole value: "12abc" stops at the 'a' and causes no refusal.
  if (stop != end || declared->empty()) return std::nullopt;
  // On overflow from_chars consumes every digit but leaves length at 0, so the range error needs
  // its own test. A length equal to the limit passes.
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && length > limit)) {
    return announced_too_large(*declared, limit);
  }
  return std::nullopt;
}

std::string decode_error_text(std::string_view reader_message) {
  return Error{ErrorKind::Decode, {}, std::string(reader_message)}.text();
}

}  // namespace ostrel::net

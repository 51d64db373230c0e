#include "net/http_client.h"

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
    if (same_header_name(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::string decode_error_text(std::string_view reader_message) {
  return Error{ErrorKind::Decode, {}, std::string(reader_message)}.text();
}

}  // namespace ostrel::net

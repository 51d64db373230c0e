#include "net/http_client.h"

#include <algorithm>
#include <cctype>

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

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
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
    if (equal_ignoring_case(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::string decode_error_text(std::string_view reader_message) {
  return Error{ErrorKind::Decode, {}, std::string(reader_message)}.text();
}

}  // namespace ostrel::net

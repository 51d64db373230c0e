// The WinHTTP back end of the HTTP client. One session per call, the system's proxy settings,
// the Windows certificate store and WinHTTP's own certificate and host-name checks, which are
// never relaxed. Redirects are followed here rather than inside WinHTTP, so that every hop passes
// the same policy as the first address, as in the libcurl back end.

#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
// After windows.h, which they need.
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/body_receiver.h"
#include "net/http_client.h"
#include "net/request_policy.h"
#include "platform/windows/wide_text.h"

namespace ostrel::net {

namespace {

using platform::to_utf8;
using platform::to_wide;
using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;

struct InternetCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

std::string certificate_problems(DWORD flags) {
  struct Flag {
    DWORD bit;
    const char* text;
  };
  static constexpr Flag kFlags[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "issued by an authority that is not trusted"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "made out to another host name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired or not yet valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "of unknown revocation state"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "not meant for a server"},
      {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR,
       "not negotiated (secure channel error)"},
  };
  std::string out;
  for (const auto& f : kFlags) {
    if ((flags & f.bit) == 0) continue;
    out += out.empty() ? ": " : ", ";
    out += f.text;
  }
  return out;
}

// WinHTTP has no message texts of its own under every system, so the causes are ours; the code
// follows as for any other OS error.
std::string cause_text(DWORD code, DWORD certificate_flags = 0) {
  std::string text;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // Wine passes the socket's own code on
      text = "operation timed out";
      break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      text = "could not resolve the host name";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      text = "could not connect to the server";
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED:
      text = "the connection to the server was closed or reset";
      break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      text = "the server's answer is not valid HTTP";
      break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      text =
          "secure channel error: the TLS handshake or the check of the server's certificate "
          "failed";
      break;
    case ERROR_WINHTTP_SECURE_FAILURE:
      text = "the server's certificate was refused" + certificate_problems(certificate_flags);
      break;
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      text = "the server's certificate was issued by an authority that is not trusted";
      break;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      text = "the server's certificate is made out to another host name";
      break;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      text = "the server's certificate has expired or is not yet valid";
      break;
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      text = "the server's certificate is invalid";
      break;
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      text = "the server's certificate was revoked";
      break;
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      text = "the revocation state of the server's certificate could not be checked";
      break;
    case ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR:
    case ERROR_WINHTTP_AUTODETECTION_FAILED:
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
      text = "the automatic proxy configuration failed";
      break;
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      text = "operation cancelled";
      break;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      text = "invalid URL";
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      text = "out of memory";
      break;
    default:
      text = "WinHTTP error";
      break;
  }
  return text + " (os error " + std::to_string(code) + ")";
}

// Where a request goes, as WinHTTP takes it.
struct Target {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_HTTP;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring object;  // path and query, never the fragment

  bool same_origin(const Target& other) const {
    return scheme == other.scheme && port == other.port &&
           CompareStringOrdinal(host.c_str(), static_cast<int>(host.size()), other.host.c_str(),
                                static_cast<int>(other.host.size()), TRUE) == CSTR_EQUAL;
  }
};

std::optional<Target> crack(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return std::nullopt;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::nullopt;
  }
  if (parts.dwHostNameLength == 0) return std::nullopt;
  Target t;
  t.scheme = parts.nScheme;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  if (parts.lpszUrlPath != nullptr) t.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) t.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  t.object = t.object.substr(0, t.object.find(L'#'));
  if (t.object.empty() || t.object.front() != L'/') t.object.insert(0, 1, L'/');
  return t;
}

// The address a Location header points to, seen from `base`.
std::optional<std::wstring> resolve(const std::wstring& base, const std::wstring& location) {
  DWORD size = 8192;  // longer than any address WinHTTP takes
  std::wstring out(size, L'\0');
  if (FAILED(UrlCombineW(base.c_str(), location.c_str(), out.data(), &size, 0))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

bool is_followed_redirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The answer's header lines, in the order the server sent them; the status line is left out.
std::vector<Header> response_headers(HINTERNET request) {
  std::vector<Header> out;
  const auto raw = query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
  if (!raw) return out;
  const std::string text = to_utf8(*raw);
  std::size_t start = text.find('\n');
  while (start != std::string::npos && start + 1 < text.size()) {
    const std::size_t end = text.find('\n', start + 1);
    const std::string_view line = trim(std::string_view(text).substr(
        start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
    start = end;
    const auto colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) continue;
    out.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return out;
}

// One send on the way to the answer: its own handles and what the server said.
class Exchange {
 public:
  static void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                 DWORD length) {
    if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0 || info == nullptr ||
        length < sizeof(DWORD)) {
      return;
    }
    reinterpret_cast<Exchange*>(context)->certificate_flags_ = *static_cast<DWORD*>(info);
  }

  // Nothing when the answer's head has arrived, else the WinHTTP error code.
  std::optional<DWORD> run(HINTERNET session, const Target& target, const std::string& method,
                           const std::vector<Header>& headers, const std::string* body,
                           std::optional<Clock::time_point> deadline,
                           std::chrono::milliseconds idle) {
    idle_ = idle;
    connection_.reset(WinHttpConnect(session, target.host.c_str(), target.port, 0));
    if (!connection_) return GetLastError();
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                        (target.scheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    request_.reset(WinHttpOpenRequest(connection_.get(), to_wide(method).c_str(),
                                      target.object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request_) return GetLastError();
    HINTERNET h = request_.get();

    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    DWORD disabled = WINHTTP_DISABLE_COOKIES;
    if (!WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) ||
        !WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled)) {
      return GetLastError();
    }
    WinHttpSetStatusCallback(h, &Exchange::on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

    std::wstring lines;
    for (const auto& header : headers) {
      lines += to_wide(header.name) + L": " + to_wide(header.value) + L"\r\n";
    }
    if (!lines.empty() && !WinHttpAddRequestHeaders(h, lines.c_str(), static_cast<DWORD>(-1),
                                                    WINHTTP_ADDREQ_FLAG_ADD)) {
      return GetLastError();
    }

    if (auto failed = limit_time(deadline)) return failed;
    void* data = body != nullptr ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA;
    const auto size = static_cast<DWORD>(body != nullptr ? body->size() : 0);
    if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, size, size,
                            reinterpret_cast<DWORD_PTR>(this))) {
      return GetLastError();
    }
    if (auto failed = limit_time(deadline)) return failed;
    if (!WinHttpReceiveResponse(h, nullptr)) return GetLastError();

    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return GetLastError();
    }
    status_ = status;
    return std::nullopt;
  }

  // Reads the whole body into `body`; nothing on success or when `body` refused it, else the
  // WinHTTP error code.
  std::optional<DWORD> read_body(BodyReceiver& body, Response& response,
                                 std::optional<Clock::time_point> deadline) {
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      if (auto failed = limit_time(deadline)) return failed;
      // Waits for what has arrived, however little, so that it is handed on at once: a read of
      // a whole buffer would wait for all of it.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request_.get(), &available)) return GetLastError();
      if (available == 0) return std::nullopt;
      DWORD got = 0;
      if (!WinHttpReadData(request_.get(), buffer.data(),
                           std::min(available, static_cast<DWORD>(buffer.size())), &got)) {
        return GetLastError();
      }
      if (got == 0) return std::nullopt;
      if (!body.take(std::string_view(buffer.data(), got), response)) return std::nullopt;
    }
  }

  HINTERNET handle() const { return request_.get(); }
  DWORD status() const { return status_; }
  DWORD certificate_flags() const { return certificate_flags_; }
  // The last step's time limit was the idle time, not what was left of the total.
  bool idle_limited() const { return idle_limited_; }
  std::chrono::milliseconds idle() const { return idle_; }

 private:
  // WinHTTP limits each step on its own; each step is given the idle time, or what is left of
  // the total when that is less.
  std::optional<DWORD> limit_time(std::optional<Clock::time_point> deadline) {
    long long limit = std::max<long long>(idle_.count(), 1);
    idle_limited_ = true;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        idle_limited_ = false;
        return static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT);
      }
      if (left < limit) {
        limit = left;
        idle_limited_ = false;
      }
    }
    const int ms = static_cast<int>(std::min<long long>(limit, 0x7fffffff));
    // Name resolution has no limit unless given one (the system's resolver may wait far longer
    // than the total). One option at a time: WinHttpSetTimeouts hung under Wine.
    for (const DWORD option : {WINHTTP_OPTION_RESOLVE_TIMEOUT, WINHTTP_OPTION_CONNECT_TIMEOUT,
                               WINHTTP_OPTION_SEND_TIMEOUT, WINHTTP_OPTION_RECEIVE_TIMEOUT,
                               WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT}) {
      DWORD value = static_cast<DWORD>(ms);
      if (!WinHttpSetOption(request_.get(), option, &value, sizeof value)) return GetLastError();
    }
    return std::nullopt;
  }

  Internet connection_;
  Internet request_;
  DWORD status_ = 0;
  DWORD certificate_flags_ = 0;
  std::chrono::milliseconds idle_{kIdleTimeout};
  bool idle_limited_ = false;
};

// WinHTTP may end a body quietly when the connection closes early, so the declared length is
// checked here.
bool body_cut_short(const Response& response, std::uint64_t received, std::string_view method) {
  if (method == "HEAD" || response.status == 204 || response.status == 304) return false;
  if (response.header("transfer-encoding")) return false;
  const auto declared = response.header("content-length");
  if (!declared) return false;
  std::uint64_t length = 0;
  const auto [end, ec] =
      std::from_chars(declared->data(), declared->data() + declared->size(), length);
  return ec == std::errc() && end == declared->data() + declared->size() && received < length;
}

// A step that ran out of the idle time says so; any other failure gives the code's cause.
std::string timeout_or_cause(const Exchange& exchange, DWORD code) {
  const bool timed_out = code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
  if (timed_out && exchange.idle_limited()) return nothing_received(exchange.idle());
  return cause_text(code, exchange.certificate_flags());
}

Error builder_error(std::string cause) { return Error{ErrorKind::Builder, {}, std::move(cause)}; }

Internet open_session() {
  Internet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  // Systems before Windows 8.1 know only the proxy configured for WinHTTP.
  if (!session) {
    session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  }
  return session;
}

}  // namespace

Result<Response, Error> send(const Request& request) {
  if (auto refusal = url_refusal(request.url, request.https_only)) {
    return Err(builder_error(std::move(*refusal)));
  }
  std::wstring url = to_wide(request.url);
  auto target = crack(url);
  if (!target) return Err(builder_error("invalid URL"));
  if (auto refusal = header_refusal(request.headers))
    return Err(builder_error(std::move(*refusal)));

  std::optional<Clock::time_point> deadline;
  if (request.timeout) deadline = Clock::now() + *request.timeout;
  auto request_error = [&](ErrorKind kind, std::string cause) {
    return Err(Error{kind, request.url, std::move(cause)});
  };

  Internet session = open_session();
  if (!session) return request_error(ErrorKind::Request, cause_text(GetLastError()));

  const Target first = *target;
  std::string method = request.method;
  std::vector<Header> headers = request.headers;
  const std::string* body = request.body ? &*request.body : nullptr;
  for (int redirects = 0;; ++redirects) {
    Exchange exchange;
    if (auto failed = exchange.run(session.get(), *target, method, headers, body, deadline,
                                   request.idle_timeout)) {
      return request_error(ErrorKind::Request, timeout_or_cause(exchange, *failed));
    }
    const DWORD status = exchange.status();
    const auto location = query_text(exchange.handle(), WINHTTP_QUERY_LOCATION);
    if (!is_followed_redirect(status) || !location) {
      Response response;
      response.status = static_cast<int>(status);
      response.headers = response_headers(exchange.handle());
      BodyReceiver receiver;
      receiver.start(request, response);
      if (!receiver.wanted()) {
        if (receiver.refusal()) {
          response.body_error = Error{ErrorKind::Body, request.url, *receiver.refusal()};
        }
        return response;
      }
      if (auto failed = exchange.read_body(receiver, response, deadline)) {
        response.body_error =
            Error{ErrorKind::Body, request.url, timeout_or_cause(exchange, *failed)};
      } else if (receiver.refusal()) {
        response.body_error = Error{ErrorKind::Body, request.url, *receiver.refusal()};
      } else if (body_cut_short(response, receiver.received(), method)) {
        response.body_error = Error{ErrorKind::Body, request.url,
                                    "the connection closed before the whole body arrived"};
      }
      return response;
    }

    if (redirects == kMaxRedirects) {
      return request_error(ErrorKind::Redirect, "maximum (10) redirects followed");
    }
    auto next = resolve(url, *location);
    auto next_target = next ? crack(*next) : std::nullopt;
    if (!next_target) return request_error(ErrorKind::Redirect, "invalid redirect address");
    if (auto refusal = url_refusal(to_utf8(*next), request.https_only)) {
      return request_error(ErrorKind::Redirect, std::move(*refusal));
    }
    // As browsers do: a POST moved by 301 or 302, and anything but HEAD moved by 303, goes on as a
    // GET without its body.
    if ((status == 303 && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body = nullptr;
    }
    // The credentials were meant for the first server only.
    if (!next_target->same_origin(first)) {
      std::erase_if(headers, [](const Header& h) {
        return same_header_name(h.name, "authorization") || same_header_name(h.name, "cookie");
      });
    }
    url = std::move(*next);
    target = std::move(next_target);
  }
}

}  // namespace ostrel::net

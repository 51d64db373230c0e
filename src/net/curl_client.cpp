// The libcurl back end of the HTTP client. One easy handle per call; certificate checks stay at
// libcurl's defaults (on), with the system's certificate store.

#include <curl/curl.h>

#include <cstdlib>

#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/body_receiver.h"
#include "net/http_client.h"
#include "net/request_policy.h"

namespace ostrel::net {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a redirect's Location leads from the address being fetched, or the empty text.
std::string redirect_target(CURL* handle, const std::string& location) {
  char* current = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || current == nullptr ||
      curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* target = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &target, 0) != CURLUE_OK) return {};
  std::string text(target);
  curl_free(target);
  return text;
}

using Clock = std::chrono::steady_clock;

// State shared with the callbacks of one transfer.
struct Transfer {
  const Request* request = nullptr;
  CURL* handle = nullptr;
  Response response;
  BodyReceiver body;
  int current_status = 0;
  std::optional<std::string> location;
  std::optional<std::string> refused;  // why a redirect was not followed
  bool head_done = false;              // the final answer's head has arrived
  bool stopped_early = false;          // we ended the transfer on purpose after the head
  Clock::time_point last_received = Clock::now();
  bool idle_expired = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.last_received = Clock::now();
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a redirect or an interim answer): forget the previous head.
    t.response.headers.clear();
    t.location.reset();
    t.current_status = 0;
    const auto sp = line.find(' ');
    if (sp != std::string_view::npos && line.size() >= sp + 4) {
      std::from_chars(line.data() + sp + 1, line.data() + sp + 4, t.current_status);
    }
    return n;
  }
  const auto body = trim(line);
  if (body.empty()) {
    const bool interim = t.current_status < 200;
    const bool redirected = is_followed_redirect(t.current_status) && t.location;
    if (redirected) {
      // Each hop passes the same address rule as the first, before libcurl connects to it.
      if (auto refusal =
              url_refusal(redirect_target(t.handle, *t.location), t.request->https_only)) {
        t.refused = std::move(refusal);
        return 0;
      }
    }
    if (!interim && !redirected) {
      t.head_done = true;
      t.response.status = t.current_status;
      t.body.start(*t.request, t.response);
      // The caller's decision may have taken a while; that was no silence of the server's.
      t.last_received = Clock::now();
      if (!t.body.wanted()) {
        t.stopped_early = !t.body.refusal();
        return 0;  // ends the transfer; the body is never read
      }
    }
    return n;
  }
  const auto colon = body.find(':');
  if (colon == std::string_view::npos) return n;
  Header h{std::string(trim(body.substr(0, colon))), std::string(trim(body.substr(colon + 1)))};
  if (curl_strequal(h.name.c_str(), "location") != 0) t.location = h.value;
  t.response.headers.push_back(std::move(h));
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  t.last_received = Clock::now();
  if (!t.body.take(std::string_view(data, size * count), t.response)) return 0;
  return size * count;
}

// Called about once a second while nothing else happens.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (Clock::now() - t.last_received < t.request->idle_timeout) return 0;
  t.idle_expired = true;
  return 1;  // aborts the transfer
}

Error builder_error(std::string cause) { return Error{ErrorKind::Builder, {}, std::move(cause)}; }

}  // namespace

Result<Response, Error> send(const Request& request) {
  global_init();

  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!url || !easy) return Err(builder_error("out of memory"));

  if (const auto rc = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0);
      rc != CURLUE_OK) {
    return Err(builder_error(curl_url_strerror(rc)));
  }
  if (auto refusal = url_refusal(request.url, request.https_only)) {
    return Err(builder_error(std::move(*refusal)));
  }
  if (auto refusal = header_refusal(request.headers))
    return Err(builder_error(std::move(*refusal)));

  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next != nullptr) {
      (void)headers.release();
      headers.reset(next);
    }
    return next != nullptr;
  };
  bool has_content_type = false;
  for (const auto& h : request.headers) {
    if (curl_strequal(h.name.c_str(), "content-type") != 0) has_content_type = true;
    // "Name;" is how libcurl sends a header with an empty value.
    if (!add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) {
      return Err(builder_error("out of memory"));
    }
  }
  // libcurl would add these on its own for a body; the caller's headers say all there is.
  if (!add("Expect:")) return Err(builder_error("out of memory"));
  if (request.body && !has_content_type && !add("Content-Type:")) {
    return Err(builder_error("out of memory"));
  }

  Transfer t;
  t.request = &request;
  t.handle = easy.get();
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  const char* protocols = request.https_only ? "https" : "http,https";
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // A proxy's answer to CONNECT is not the server's head.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Nothing received for the idle time fails the transfer, while connecting too.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idle_timeout.count()));
  // A limit that runs out during name resolution leaves the lookup to end on its own thread,
  // which then cleans up after itself; otherwise the call would wait for the system's resolver.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#ifdef _WIN32
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  // The usual variable for another trust store (a company proxy's CA, a test CA); it replaces
  // the store, certificate and host-name checks stay on.
  if (const char* ca_file = std::getenv("SSL_CERT_FILE"); ca_file != nullptr && *ca_file != '\0') {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file);
  }
  if (request.timeout) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  }
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  }

  t.last_received = Clock::now();
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);

  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stopped_early)) {
    return std::move(t.response);
  }
  if (t.refused) return Err(Error{ErrorKind::Redirect, request.url, std::move(*t.refused)});
  if (t.body.refusal()) {
    t.response.body_error = Error{ErrorKind::Body, request.url, *t.body.refusal()};
    return std::move(t.response);
  }
  std::string cause = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
  if (t.idle_expired) cause = nothing_received(request.idle_timeout);
  if (rc == CURLE_TOO_MANY_REDIRECTS) {
    return Err(Error{ErrorKind::Redirect, request.url, std::move(cause)});
  }
  if (t.head_done) {
    t.response.body_error = Error{ErrorKind::Body, request.url, std::move(cause)};
    return std::move(t.response);
  }
  return Err(Error{ErrorKind::Request, request.url, std::move(cause)});
}

}  // namespace ostrel::net

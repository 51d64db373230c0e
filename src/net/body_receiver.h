#pragma once
// What both back ends do with the final answer's body: ask the caller where it goes, hold it to
// its limit and to the length the server announced, and hand it on piece by piece.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace ostrel::net {

class BodyReceiver {
 public:
  // Called once the final answer's head is in `head`.
  void start(const Request& request, const Response& head);

  // Whether the body is to be read at all (false too when it was refused at the head).
  bool wanted() const { return target_.read && !refusal_; }
  // Why the body was refused (a limit, or the sink's error), if it was.
  const std::optional<std::string>& refusal() const { return refusal_; }

  // Takes the next piece into the sink or `response.body`. False: the transfer must stop, and
  // refusal() says why.
  bool take(std::string_view bytes, Response& response);

  std::uint64_t received() const { return received_; }

 private:
  BodyTarget target_;
  std::uint64_t received_ = 0;
  std::optional<std::uint64_t> announced_;
  std::optional<std::string> refusal_;
};

}  // namespace ostrel::net

/*
 * Settles at the head whether a body is read and where it goes, then counts and checks each piece
 * before handing it on. start must come before take, as it sets the target, limit and announced
 * length that take relies on. Once refusal_ is set, further take calls return false.
 */
#include "net/body_receiver.h"

#include <charconv>

namespace ostrel::net {
namespace {

// The length a plain (not chunked) body announces.
std::optional<std::uint64_t> announced_length(const Response& head) {
  if (head.header("transfer-encoding")) return std::nullopt;
  const auto declared = head.header("content-length");
  if (!declared) return std::nullopt;
  std::uint64_t length = 0;
  const char* const end = declared->data() + declared->size();
  const auto [stop, ec] = std::from_chars(declared->data(), end, length);
  // The whole field must be one number that fits: "12, 12" or an overflowing value counts as no
  // announcement.
  if (ec != std::errc() || stop != end) return std::nullopt;
  return length;
}

}  // namespace

void BodyReceiver::start(const Request& request, const Response& head) {
  if (request.head_only) {
    target_.read = false;
  } else if (request.on_head) {
    target_ = request.on_head(head);
  }
  if (!target_.read) return;
  refusal_ = announced_refusal(head, request.method, target_.limit);
  announced_ = announced_length(head);
}

bool BodyReceiver::take(std::string_view bytes, Response& response) {
  if (refusal_) return false;
  received_ += bytes.size();
  // Tested before the piece is handed on: with a limit of 10 and 8 bytes received, a piece of 3 is
  // dropped whole, though received_ becomes 11.
  if (received_ > target_.limit) {
    refusal_ = received_too_large(target_.limit);
    return false;
  }
  // Both clients stop at the announced length on their own; this keeps a sink safe regardless.
  if (announced_ && received_ > *announced_) {
    refusal_ =
        "the server sent more than the " + std::to_string(*announced_) + " bytes it announced";
    return false;
  }
  if (target_.sink) {
    if (auto taken = target_.sink(bytes); !taken) {
      refusal_ = std::move(taken).error();
      return false;
    }
    return true;
  }
  response.body.append(bytes);
  return true;
}

}  // namespace ostrel::net

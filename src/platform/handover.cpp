/*
 * Packs a hand-over into one byte string and unpacks it: the working folder, then the arguments,
 * each ended by a NUL, or a bare word for a quit request.
 */
#include "platform/single_instance.h"

namespace ostrel::platform {
namespace {

// Not NUL-ended, so never a hand-over.
constexpr std::string_view kQuitRequest = "quit";

}  // namespace

std::string encode_handover(const Handover& handover) {
  // A quit request carries neither folder nor arguments.
  if (handover.quit) return std::string(kQuitRequest);
  std::string bytes = handover.cwd;
  bytes.push_back('\0');
  for (const auto& arg : handover.args) {
    bytes += arg;
    bytes.push_back('\0');
  }
  return bytes;
}

Result<Handover> decode_handover(std::string_view bytes) {
  if (bytes.size() > kMaxHandoverBytes) return Err(std::string("hand-over too large"));
  if (bytes == kQuitRequest) return Handover{.args = {}, .cwd = {}, .quit = true};
  // With a NUL at the end, each find below succeeds and `end` is never npos.
  if (bytes.empty() || bytes.back() != '\0') return Err(std::string("incomplete hand-over"));
  Handover handover;
  std::size_t start = 0;
  bool first = true;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\0', start);
    std::string part(bytes.substr(start, end - start));
    if (first) {
      handover.cwd = std::move(part);
      first = false;
    } else {
      handover.args.push_back(std::move(part));
    }
    // Two NULs in a row give an empty argument, so empty arguments survive the trip.
    start = end + 1;
  }
  return handover;
}

}  // namespace ostrel::platform

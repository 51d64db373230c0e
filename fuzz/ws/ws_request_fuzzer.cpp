// Feeds arbitrary text to the JSON reader and to the service's request routing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/text_reader.h"
#include "json/writer.h"
#include "ws/routing.h"
#include "ws/text_routes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Whatever the reader accepts, the compact writer writes back into the same value.
  if (auto value = ostrel::json::parse(text)) {
    const std::string written = ostrel::json::to_string(*value);
    auto again = ostrel::json::parse(written);
    if (!again || !(*again == *value)) std::abort();
  }

  // A reply is always one JSON object. The collect-files tool's requests copy and write files
  // wherever the input points, so they are not carried out here.
  auto request = ostrel::json::from_text<ostrel::ws::GenericRequest>(text);
  if (request && request->prefix == "GATHR") return 0;

  // A batch read straight from the text answers exactly as the tree does.
  if (auto straight = ostrel::ws::answer_straight(text)) {
    if (!request || !request->data) std::abort();
    const auto handler = ostrel::ws::find_handler(request->prefix, request->type);
    if (handler == nullptr) std::abort();
    auto reply = handler(request->type, request->prefix, *request->data);
    if (!reply || ostrel::json::to_string(*reply) != *straight) std::abort();
  }
  if (auto reply = ostrel::ws::answer_text(text)) {
    auto parsed = ostrel::json::parse(*reply);
    if (!parsed || !parsed->is_object()) std::abort();
  }
  return 0;
}

// Feeds arbitrary text to the JSON reader and to the service's request routing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/text_reader.h"
#include "json/writer.h"
#include "ws/routing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Whatever the reader accepts, the compact writer writes back into the same value, and passing
  // over it agrees with building it.
  ostrel::json::TextReader passed(text);
  const bool passes = passed.pass_value() && passed.end();
  if (auto value = ostrel::json::parse(text)) {
    const std::string written = ostrel::json::to_string(*value);
    auto again = ostrel::json::parse(written);
    if (!again || !(*again == *value) || !passes) std::abort();
  } else if (passes) {
    std::abort();
  }

  // The collect-files tool's requests copy and write files wherever the input points, so they
  // are not carried out here.
  auto request = ostrel::json::from_text<ostrel::ws::GenericRequest>(text);
  if (request && request->prefix == "GATHR") return 0;

  // Data read straight from the text answers exactly as the tree does; a reply is always one
  // JSON object.
  const auto reply = ostrel::ws::answer_text(text);
  if (reply != ostrel::ws::answer_through_tree(text)) std::abort();
  if (reply) {
    auto parsed = ostrel::json::parse(*reply);
    if (!parsed || !parsed->is_object()) std::abort();
  }
  return 0;
}

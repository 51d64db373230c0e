#pragma once
// Requests whose handlers read their data straight from the text, without the generic tree.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::ws {

// The reply to a request routed to such a handler. nullopt whenever that path does not give
// the answer (another route, an echo, a fault in the text); the request then takes the usual
// path through the tree, which decides.
std::optional<std::string> answer_straight(std::string_view text);

}  // namespace ostrel::ws

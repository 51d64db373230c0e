#pragma once
// Percent-encoding of a query value: everything but the unreserved characters is escaped, so a
// value can never add parameters or end the query.

#include <string>
#include <string_view>

namespace ostrel::net {

std::string percent_encode(std::string_view value);

}  // namespace ostrel::net

#pragma once
// The answer of the collect-files tool's operations.

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace ostrel::operations {

struct CollectReply {
  std::string type;
  std::string prefix;
  std::optional<json::Value> request_id;  // only when the request's data names one
  bool success = false;
  // Only the footage copy lists its paths.
  std::optional<std::vector<std::string>> copied_paths;
  std::optional<std::vector<std::string>> extra_copied_paths;

  json::Value to_value() const;
};

// The reply skeleton for a request: its type, prefix and requestId (null included) carried over.
CollectReply reply_for(std::string type, std::string prefix, const json::Value& data);

}  // namespace ostrel::operations

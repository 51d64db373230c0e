/*
 * Builds the JSON answer in two steps: reply_for carries over what identifies the request, a
 * handler then sets the outcome, and to_value writes the members out, leaving off each optional
 * that is unset.
 */
#include "operations/gathr_operations/collect_reply.h"

namespace ostrel::operations {
namespace {

json::Value text_list(const std::vector<std::string>& items) {
  json::Array out;
  out.reserve(items.size());
  for (const auto& s : items) out.emplace_back(s);
  return out;
}

}  // namespace

json::Value CollectReply::to_value() const {
  json::Object o;
  // A list that is set but empty still gives "copiedPaths": []; only an unset one drops the key.
  if (copied_paths) o.emplace("copiedPaths", text_list(*copied_paths));
  if (extra_copied_paths) o.emplace("extraCopiedPaths", text_list(*extra_copied_paths));
  o.emplace("prefix", prefix);
  if (request_id) o.emplace("requestId", *request_id);
  o.emplace("success", success);
  o.emplace("type", type);
  return o;
}

CollectReply reply_for(std::string type, std::string prefix, const json::Value& data) {
  CollectReply r;
  r.type = std::move(type);
  r.prefix = std::move(prefix);
  if (const auto* id = data.find("requestId")) r.request_id = *id;
  return r;
}

}  // namespace ostrel::operations

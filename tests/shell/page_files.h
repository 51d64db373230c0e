#pragma once
// Serves a test page from a folder to the desktop framework, the way the embedded assets are
// served to the real page: the document carries the given policy.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "shell/config.h"

namespace ostrel::test {

inline shell::ServedAsset serve_page_file(const std::filesystem::path& root, std::string_view path,
                                          std::string_view policy) {
  shell::ServedAsset out;
  std::string key(path);
  if (key.empty() || key == "/") key = "/index.html";
  std::ifstream in(root / key.substr(1), std::ios::binary);
  if (!in) {
    out.status = 404;
    out.content_type = "text/plain";
    return out;
  }
  std::stringstream s;
  s << in.rdbuf();
  out.body = s.str();
  if (key.ends_with(".html")) {
    out.content_type = "text/html";
    out.content_security_policy = std::string(policy);
  } else if (key.ends_with(".js")) {
    out.content_type = "text/javascript";
  } else {
    out.content_type = "application/octet-stream";
  }
  return out;
}

}  // namespace ostrel::test

#include "tools/install.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "account/server_call.h"
#include "json/value.h"
#include "net/url_encode.h"
#include "platform/download_folder.h"
#include "platform/file_io.h"
#include "platform/text_case.h"
#include "tools/elevated.h"
#include "tools/locations.h"
#include "tools/lookup.h"
#include "tools/staged_folder.h"
#include "tools/support_hint.h"
#include "tools/unpack.h"

namespace ostrel::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoFileName =
    "Server did not provide a filename for this installation file";

// Visible ASCII and tab only: what a header value may hold to be looked at.
bool is_plain_header_value(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

bool is_error_report(const net::Response& response) {
  const auto type = response.header("content-type");
  return type && !type->empty() && is_plain_header_value(*type) &&
         type->find("application/json") != std::string_view::npos;
}

// The server's error report: its "error" string, "Unknown error" for another type of member,
// "No file returned" without one.
std::string error_report_text(const net::Response& response) {
  auto value = account::decode_body<json::Value>(response);
  if (!value) return std::move(value).error();
  if (!value->is_object()) return "No file returned";
  const json::Value* error = value->find("error");
  if (!error) return "No file returned";
  return error->is_string() ? error->as_string() : "Unknown error";
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The name of the first "filename=" part. Quotes are not interpreted, so a ";" inside them splits
// too; the extended "filename*=" form is not read.
std::optional<std::string> disposition_file_name(std::string_view value) {
  constexpr std::string_view kKey = "filename=";
  while (true) {
    const auto semicolon = value.find(';');
    std::string_view part = trim_blanks(value.substr(0, semicolon));
    if (part.starts_with(kKey)) {
      while (part.starts_with(kKey)) part.remove_prefix(kKey.size());
      while (!part.empty() && part.front() == '"') part.remove_prefix(1);
      while (!part.empty() && part.back() == '"') part.remove_suffix(1);
      return std::string(part);
    }
    if (semicolon == std::string_view::npos) return std::nullopt;
    value.remove_prefix(semicolon + 1);
  }
}

// The final path component: nothing up to the last "\" or "/", no drive prefix.
std::string safe_file_name(std::string_view name) {
  if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') name.remove_prefix(2);
  return std::string(name);
}

// The lower-cased text after the last ".", empty when there is none or it is the first character.
std::string file_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return platform::lowercase_text(name.substr(dot + 1));
}

// The download as the answer's body arrives: a fresh private folder, and in it a new file under
// a name of our own, so that the server's name decides no path and nothing that someone planted
// in the temporary folder is ever written to or read. Gone with everything in it at scope end.
class Download {
 public:
  // Where the body goes; a failure here ends the transfer, and failure() says why.
  net::BodyTarget start() {
    net::BodyTarget target;
    auto folder = platform::new_download_folder();
    if (!folder) return stop(std::move(folder).error());
    folder_.emplace(std::move(*folder));
    path_ = folder_->path() / "package";
    auto file = platform::OutputFile::create_new(path_);
    if (!file) return stop(std::move(file).error());
    file_.emplace(std::move(*file));
    target.limit = net::kPackageBodyLimit;
    target.sink = [this](std::string_view bytes) -> Result<void> {
      auto written = file_->write(
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      if (!written) failure_ = written.error();
      return written;
    };
    return target;
  }

  // The file, complete: its last bytes on disk and closed.
  Result<void> finish() {
    if (failure_) return Err(*failure_);
    auto closed = file_->close();
    if (!closed) return Err(std::move(closed).error());
    return {};
  }

  const std::optional<std::string>& failure() const { return failure_; }
  const fs::path& path() const { return path_; }

 private:
  net::BodyTarget stop(std::string failure) {
    failure_ = std::move(failure);
    net::BodyTarget target;
    target.read = false;
    return target;
  }

  std::optional<platform::PrivateFolder> folder_;
  std::optional<platform::OutputFile> file_;
  fs::path path_;
  std::optional<std::string> failure_;
};

std::string unknown_prefix(std::string_view prefix) {
  return "Unknown extension prefix: " + std::string(prefix);
}

Result<void> install_zxp(const fs::path& download, const std::optional<std::string>& name,
                         std::string_view prefix) {
  if (!name) return Err(unknown_prefix(prefix));
  auto folder = cep_extension_folder(*name);
  if (!folder) return Err(std::move(folder).error());
  return unpack_in_place_of(download, *folder);
}

Result<void> install_aex(const fs::path& download, const std::optional<std::string>& name,
                         std::string_view prefix) {
  if (!name) return Err(unknown_prefix(prefix));
  auto target = require_plugin_folder(*name + ".aex");
  if (!target) return Err(std::move(target).error());
  return install_aex_elevated(download, *target);
}

Result<void> install_bundle(const fs::path& download, const std::optional<std::string>& name,
                            std::string_view prefix) {
  fs::path extracted = download;
  extracted += "_extracted";  // beside the download, in its private folder
  if (auto unpacked = unpack_in_place_of(download, extracted); !unpacked) return unpacked;
  auto bundle = find_plugin_bundle(extracted);
  if (!bundle) return Err(std::move(bundle).error());
  if (!name) return Err(unknown_prefix(prefix));
  auto target = require_plugin_folder(*name + ".plugin");
  if (!target) return Err(std::move(target).error());
  // Replaced whole, so files that only the old bundle had do not survive the update.
  return replace_folder(*target,
                        [&](const fs::path& staging) { return copy_folder(*bundle, staging); });
}

// Keys of what an installation writes: the tool's own places. Its download and extraction
// folder are its own anyway.
std::vector<std::string> lock_keys(const std::optional<std::string>& name) {
  std::vector<std::string> keys;
  if (name) keys.push_back(tool_lock_key(*name));
  return keys;
}

}  // namespace

KeyedLock& installation_locks() {
  static KeyedLock locks;
  return locks;
}

std::string tool_lock_key(std::string_view name) {
  return "tool:" + platform::lowercase_text(name);
}

Result<void> install_from_server(const account::Context& context, std::string_view prefix) {
  net::Request request;
  // The prefix is encoded so that it can never add or change query parameters.
  request.url = account::api_url(
      context.api_base_url,
      "/tools/installation-file?prefix=" + net::percent_encode(prefix) + "&os=windows");
  request.headers = {account::authorization(account::bearer_token(context))};
  if (context.idle_timeout) request.idle_timeout = *context.idle_timeout;

  // Looked up once, before anything is asked, so that the lock covers the places this name
  // gives: a second installation of the tool waits here until the first is done.
  const std::optional<std::string> name = cached_tool_name(context, prefix);
  const auto held = installation_locks().acquire(lock_keys(name));

  // Where the body goes depends on the head: a JSON answer is an error report, read into memory;
  // an answer with a file name is the file, written to disk as it arrives; anything else is not
  // read at all. The status is not looked at.
  std::optional<std::string> file_name;
  Download download;
  request.on_head = [&](const net::Response& head) {
    net::BodyTarget target;
    if (is_error_report(head)) return target;
    const auto disposition = head.header("content-disposition");
    if (disposition && is_plain_header_value(*disposition)) {
      if (const auto offered = disposition_file_name(*disposition)) {
        file_name = safe_file_name(*offered);
      }
    }
    if (!file_name) {
      target.read = false;
      return target;
    }
    return download.start();
  };
  auto sent = account::send_request(request);
  if (!sent) return Err(std::move(sent).error());
  const net::Response& response = *sent;

  if (is_error_report(response)) return Err(error_report_text(response));
  if (!file_name) return Err(std::string(kNoFileName));
  // A failure to store the body is the file system's, whatever the client made of it.
  if (download.failure()) return Err(*download.failure());
  if (response.body_error) return Err(response.body_error->text());
  if (auto saved = download.finish(); !saved) return saved;

  const std::string extension = file_extension(*file_name);
  if (extension == "zxp") return install_zxp(download.path(), name, prefix);
  if (extension == "aex") return install_aex(download.path(), name, prefix);
  if (extension == "zip") return install_bundle(download.path(), name, prefix);
  return Err("Unsupported file type: ." + extension);
}

Result<void> install_from_server_command(const account::Context& context, std::string_view prefix) {
  auto installed = install_from_server(context, prefix);
  if (installed) return {};
  const std::string line = "install_from_server failed: " + installed.error() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return Err(with_support_hint(installed.error()));
}

}  // namespace ostrel::tools

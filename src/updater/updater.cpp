#include "updater/updater.h"

#include <chrono>

#include "net/http_client.h"
#include "updater/signature.h"

namespace ostrel::updater {
namespace {

constexpr std::chrono::minutes kManifestTimeout{1};
constexpr std::chrono::minutes kPackageTimeout{30};

// Plain HTTP would let anyone on the path swap the manifest.
Result<void> require_https(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "https" || url.find("://") == std::string::npos) {
    return Err("refusing to update over an insecure address (" + url + "): only https is allowed");
  }
  return {};
}

Result<std::string> fetch(const std::string& url, std::chrono::milliseconds timeout) {
  if (Result<void> secure = require_https(url); !secure) return Err(secure.error());
  net::Request request;
  request.url = url;
  request.timeout = timeout;
  request.https_only = true;
  Result<net::Response, net::Error> response = net::send(request);
  if (!response) return Err(response.error().text());
  if (!response->success()) {
    return Err("the update server answered " + std::to_string(response->status) + " for " + url);
  }
  if (response->body_error) return Err(response->body_error->text());
  return std::move(response->body);
}

}  // namespace

Result<Settings> settings_from(const json::Value& facility_settings) {
  if (!facility_settings.is_object()) return Err("the updater settings are not an object");
  Settings settings;
  const json::Value* endpoints = facility_settings.find("endpoints");
  if (endpoints == nullptr || !endpoints->is_array() || endpoints->as_array().empty()) {
    return Err("the updater settings name no endpoint");
  }
  for (const json::Value& e : endpoints->as_array()) {
    if (!e.is_string()) return Err("an updater endpoint is not text");
    settings.endpoints.push_back(e.as_string());
  }
  const json::Value* pubkey = facility_settings.find("pubkey");
  if (pubkey == nullptr || !pubkey->is_string()) return Err("the updater settings lack a pubkey");
  Result<std::string> key_file = decode_base64(pubkey->as_string());
  if (!key_file) return Err("the updater pubkey is not valid base64");
  settings.public_key_file = std::move(*key_file);
  if (const json::Value* windows = facility_settings.find("windows");
      windows != nullptr && windows->is_object()) {
    if (const json::Value* mode = windows->find("installMode"); mode && mode->is_string()) {
      settings.install_mode = mode->as_string();
    }
  }
  return settings;
}

Updater::Updater(Settings settings, config::SemanticVersion current)
    : settings_(std::move(settings)), current_(std::move(current)) {}

Result<std::optional<Update>> Updater::check() const {
  std::string failures;
  for (const std::string& endpoint : settings_.endpoints) {
    Result<std::string> body = fetch(endpoint, kManifestTimeout);
    Result<Release> release =
        body ? parse_manifest(*body, this_target()) : Result<Release>(Err(body.error()));
    if (!release) {
      if (!failures.empty()) failures += "; ";
      failures += release.error();
      continue;
    }
    if (compare_versions(release->version, current_) <= 0) return std::optional<Update>();
    Update update;
    update.version = release->version.to_string();
    update.current_version = current_.to_string();
    update.date = release->pub_date;
    update.notes = release->notes;
    update.release = std::move(*release);
    return std::optional<Update>(std::move(update));
  }
  if (failures.empty()) return Err("no update endpoint is configured");
  return Err("could not check for updates: " + failures);
}

Result<PackageId> Updater::download(const Update& update) {
  Result<std::string> package = fetch(update.release.url, kPackageTimeout);
  if (!package) return Err("could not download the update: " + package.error());
  if (Result<void> verified =
          verify_signature(*package, settings_.public_key_file, update.release.signature);
      !verified) {
    return Err("the downloaded update was discarded: " + verified.error());
  }
  std::lock_guard lock(mutex_);
  const PackageId id = next_id_++;
  // The older package goes now; every check that finds a release downloads it anew.
  kept_.emplace(Kept{id, std::move(*package)});
  return id;
}

Result<AfterInstall> Updater::install(PackageId id, const std::filesystem::path& target) {
  std::string package;
  {
    std::lock_guard lock(mutex_);
    if (!kept_ || kept_->id != id) return Err("no downloaded update is held under that id");
    package = std::move(kept_->bytes);
    kept_.reset();
  }
  Result<AfterInstall> installed = install_package(package, target, settings_.install_mode);
  if (!installed) {
    // Still verified: a retry needs no new download, unless a newer one came meanwhile.
    std::lock_guard lock(mutex_);
    if (!kept_) kept_.emplace(Kept{id, std::move(package)});
  }
  return installed;
}

}  // namespace ostrel::updater

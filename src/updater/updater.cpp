/*
 * Finds, downloads and installs a newer release. settings_from yields the endpoints and the key,
 * check asks the endpoints for a manifest, download writes the package into a new private folder
 * and puts it in kept_ once its signature verifies, and install takes it out again by its id. The
 * mutex guards kept_ and next_id_ and is not held during a transfer or an installation, which may
 * take long.
 */
#include "updater/updater.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "net/http_client.h"
#include "platform/download_folder.h"
#include "platform/file_io.h"
#include "updater/signature.h"

namespace ostrel::updater {
namespace {

constexpr std::chrono::minutes kManifestTimeout{1};
constexpr std::chrono::minutes kPackageTimeout{30};

// Plain HTTP would let anyone on the path swap the manifest.
Result<void> require_https(const std::string& url) {
  // Without a colon, find gives npos and the whole text becomes the scheme: a bare "https" passes
  // the comparison and is refused for its missing "://".
  std::string scheme = url.substr(0, url.find(':'));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "https" || url.find("://") == std::string::npos) {
    return Err("refusing to update over an insecure address (" + url + "): only https is allowed");
  }
  return {};
}

net::Request request_for(const std::string& url, std::chrono::milliseconds timeout,
                         const Settings& settings) {
  net::Request request;
  request.url = url;
  request.timeout = timeout;
  // require_https sees only the address given at the start; this hands the same rule to the HTTP
  // client.
  request.https_only = true;
  if (settings.idle_timeout) request.idle_timeout = *settings.idle_timeout;
  return request;
}

std::string server_answered(int status, const std::string& url) {
  return "the update server answered " + std::to_string(status) + " for " + url;
}

// A small body (the manifest), held in memory.
Result<std::string> fetch(const std::string& url, std::chrono::milliseconds timeout,
                          const Settings& settings) {
  if (Result<void> secure = require_https(url); !secure) return Err(secure.error());
  Result<net::Response, net::Error> response = net::send(request_for(url, timeout, settings));
  if (!response) return Err(response.error().text());
  // The status comes before body_error, so a 404 whose body also broke off is reported as a 404.
  if (!response->success()) return Err(server_answered(response->status, url));
  if (response->body_error) return Err(response->body_error->text());
  return std::move(response->body);
}

// A package, written to `file` as it arrives; a failure leaves the file incomplete.
Result<void> fetch_to_file(const std::string& url, std::chrono::milliseconds timeout,
                           const Settings& settings, const std::filesystem::path& file) {
  // Checked before the file is created, so a refused address leaves nothing on disk.
  if (Result<void> secure = require_https(url); !secure) return Err(secure.error());
  Result<platform::OutputFile> out = platform::OutputFile::create_new(file);
  if (!out) return Err("cannot write the update: " + out.error());
  // Keeps the writer's own message. It is tested before body_error below, so that a failed write
  // is not reported as a broken transfer.
  std::optional<std::string> write_failure;
  net::Request request = request_for(url, timeout, settings);
  request.on_head = [&](const net::Response& head) {
    net::BodyTarget target;
    if (!head.success()) {
      target.read = false;  // an error page is of no use
      return target;
    }
    target.limit = net::kPackageBodyLimit;
    // The sink is called after on_head has returned, so it may refer to locals of fetch_to_file,
    // which last until send returns, but not to `head` or `target`.
    target.sink = [&](std::string_view bytes) -> Result<void> {
      Result<void> written =
          out->write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      if (!written) write_failure = written.error();
      return written;
    };
    return target;
  };
  Result<net::Response, net::Error> response = net::send(request);
  if (!response) return Err(response.error().text());
  if (!response->success()) return Err(server_answered(response->status, url));
  if (write_failure) return Err("cannot write the update: " + *write_failure);
  if (response->body_error) return Err(response->body_error->text());
  // Closing can still bring up a write error, and the caller opens the file again by its path to
  // verify it.
  if (Result<void> closed = out->close(); !closed) {
    return Err("cannot write the update: " + closed.error());
  }
  return {};
}
}  // namespace

// Endpoints and pubkey are required and must have the right type. A missing or mistyped "windows"
// or "installMode" is passed over and leaves the default mode.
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
  // The setting is the whole key file in base64. Its second line is base64 again and is decoded
  // only in parse, so a malformed key inside shows up when a package is verified, not here.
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

// The first endpoint with a readable manifest settles the answer; later ones are asked only after
// a failure. Running 1.4.0, a first endpoint that offers 1.4.0 ends the search with nothing, even
// if the second has 1.5.0.
Result<std::optional<Update>> Updater::check() const {
  std::string failures;
  for (const std::string& endpoint : settings_.endpoints) {
    Result<std::string> body = fetch(endpoint, kManifestTimeout, settings_);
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
    // Moved last, because the lines above still read from `release`.
    update.release = std::move(*release);
    return std::optional<Update>(std::move(update));
  }
  // An empty endpoint list skips the loop and ends here; settings_from refuses one, but Settings
  // can also be filled in directly.
  if (failures.empty()) return Err("no update endpoint is configured");
  return Err("could not check for updates: " + failures);
}

// The new folder stays a local until the signature has verified, so a failure on the way leaves
// kept_ and its id as they were.
Result<PackageId> Updater::download(const Update& update) {
  Result<platform::PrivateFolder> folder = platform::new_download_folder();
  if (!folder) return Err("could not download the update: " + folder.error());
  const std::filesystem::path file = folder->path() / package_file_name();
  if (Result<void> fetched = fetch_to_file(update.release.url, kPackageTimeout, settings_, file);
      !fetched) {
    return Err("could not download the update: " + fetched.error());
  }
  if (Result<void> verified =
          verify_file_signature(file, settings_.public_key_file, update.release.signature);
      !verified) {
    return Err("the downloaded update was discarded: " + verified.error());
  }
  std::lock_guard lock(mutex_);
  // Ids count up from 1 and are not reused, so the id of a replaced package cannot match a newer
  // one.
  const PackageId id = next_id_++;
  // The older package goes now; every check that finds a release downloads it anew.
  kept_.emplace(Kept{id, std::move(*folder), file});
  return id;
}

Result<AfterInstall> Updater::install(PackageId id, const std::filesystem::path& target) {
  std::optional<Kept> package;
  {
    std::lock_guard lock(mutex_);
    if (!kept_ || kept_->id != id) return Err("no downloaded update is held under that id");
    package = std::move(kept_);
    // A moved-from optional still holds a value. Without the reset, a second call with this id
    // would pass the test above and get an emptied package.
    kept_.reset();
  }
  Result<AfterInstall> installed = install_package(package->file, target, settings_.install_mode);
  if (!installed) {
    // Still verified: a retry needs no new download, unless a newer one came meanwhile.
    std::lock_guard lock(mutex_);
    // The package returns with its old id, so the caller can retry with the id it has.
    if (!kept_) kept_ = std::move(package);
    return installed;
  }
  // A setup program runs from the folder once this process has ended; the next start removes it.
  if (*installed == AfterInstall::Exit) package->folder.keep();
  return installed;
}

}  // namespace ostrel::updater

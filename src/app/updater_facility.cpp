#include "app/updater_facility.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "shell/invocation.h"

namespace ostrel::app {

namespace {

struct Found {
  updater::Update update;
  std::optional<updater::PackageId> package;  // set once downloaded and verified
};

}  // namespace

struct UpdaterFacility::State {
  std::optional<updater::Updater> updater;
  std::string unavailable;  // why there is no updater
  std::filesystem::path target;
  std::mutex mutex;
  std::map<std::uint64_t, Found> found;
  std::uint64_t next_rid = 1;

  Result<std::uint64_t> remember(updater::Update update) {
    std::lock_guard lock(mutex);
    const std::uint64_t rid = next_rid++;
    found.emplace(rid, Found{std::move(update), std::nullopt});
    return rid;
  }

  Result<updater::Update> update_of(std::uint64_t rid) {
    std::lock_guard lock(mutex);
    auto it = found.find(rid);
    if (it == found.end()) return Err("no update is known by the rid " + std::to_string(rid));
    return it->second.update;
  }

  Result<void> download(std::uint64_t rid) {
    Result<updater::Update> update = update_of(rid);
    if (!update) return Err(update.error());
    Result<updater::PackageId> package = updater->download(*update);
    if (!package) return Err(package.error());
    std::lock_guard lock(mutex);
    auto it = found.find(rid);
    if (it == found.end()) return Err("no update is known by the rid " + std::to_string(rid));
    it->second.package = *package;
    return {};
  }

  Result<void> install(std::uint64_t rid) {
    updater::PackageId package = 0;
    {
      std::lock_guard lock(mutex);
      auto it = found.find(rid);
      if (it == found.end()) return Err("no update is known by the rid " + std::to_string(rid));
      if (!it->second.package) {
        return Err("the update " + std::to_string(rid) + " has not been downloaded");
      }
      package = *it->second.package;
    }
    if (target.empty()) return Err(std::string("cannot find the running executable"));
    Result<void> installed = updater->install(package, target);
    if (!installed) return installed;  // the package is kept: the page may try again
    std::lock_guard lock(mutex);
    found.erase(rid);
    return {};
  }
};

UpdaterFacility::UpdaterFacility(Result<updater::Settings> settings,
                                 Result<config::SemanticVersion> current, Spawn spawn,
                                 std::filesystem::path target)
    : spawn_(std::move(spawn)), state_(std::make_shared<State>()) {
  state_->target = std::move(target);
  if (!settings) {
    state_->unavailable = "the updater is not configured: " + settings.error();
  } else if (!current) {
    state_->unavailable = "the application's version is unknown: " + current.error();
  } else {
    state_->updater.emplace(std::move(*settings), std::move(*current));
  }
}

UpdaterFacility::~UpdaterFacility() = default;

bool UpdaterFacility::invoke(shell::Invocation& inv) {
  const std::string& command = inv.command;
  if (command != "check" && command != "download" && command != "install" &&
      command != "download_and_install") {
    return false;
  }
  shell::Responder responder = inv.responder;
  if (!state_->updater) {
    responder.reject(state_->unavailable);
    return true;
  }
  std::optional<std::uint64_t> rid;
  if (command != "check") {
    const json::Value* v = inv.args.is_object() ? inv.args.find("rid") : nullptr;
    if (v && v->kind() == json::Kind::UInt) rid = v->as_uint();
    if (v && v->kind() == json::Kind::Int && v->as_int() >= 0) {
      rid = static_cast<std::uint64_t>(v->as_int());
    }
    if (!rid) {
      responder.reject("invalid args `rid` for command `" + command +
                       "`: a non-negative integer is required");
      return true;
    }
  }
  spawn_([state = state_, command, rid, responder] {
    if (command == "check") {
      Result<std::optional<updater::Update>> found = state->updater->check();
      if (!found) return responder.reject(found.error());
      if (!*found) return responder.resolve(nullptr);
      const updater::Update& u = **found;
      json::Object info;
      info["version"] = u.version;
      info["currentVersion"] = u.current_version;
      info["date"] = u.date;
      info["body"] = u.notes;
      info["rid"] = *state->remember(u);
      return responder.resolve(json::Value(std::move(info)));
    }
    Result<void> done = Result<void>{};
    if (command == "download" || command == "download_and_install") done = state->download(*rid);
    if (done && (command == "install" || command == "download_and_install")) {
      done = state->install(*rid);
    }
    if (!done) return responder.reject(done.error());
    responder.resolve(nullptr);
  });
  return true;
}

namespace {

// Resolved at start: once an install has replaced the file, the link names a deleted one.
std::filesystem::path running_executable() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

}  // namespace

std::unique_ptr<UpdaterFacility> make_updater_facility(UpdaterFacility::Spawn spawn) {
  return make_updater_facility(std::move(spawn),
                               updater::settings_from(config::updater_settings()));
}

std::unique_ptr<UpdaterFacility> make_updater_facility(UpdaterFacility::Spawn spawn,
                                                       Result<updater::Settings> settings) {
  return std::make_unique<UpdaterFacility>(
      std::move(settings),
      []() -> Result<config::SemanticVersion> {
        auto details = config::package_details();
        if (!details) return Err(details.error());
        return details->version;
      }(),
      std::move(spawn), running_executable());
}

}  // namespace ostrel::app

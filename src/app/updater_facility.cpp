/*
 * Answers the page's update commands by handing the updater's work to `spawn_` and keeping the
 * results under numbers the page sends back. A check stores its release in `found`, a finished
 * download moves that release to `held`, and an install accepts only the number in `held`. The
 * spawned work shares the state by pointer; the mutex guards the stored releases and the counter,
 * but is not held while the updater downloads or installs. Without an updater, the four commands
 * are rejected with the stored reason.
 */
#include "app/updater_facility.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "shell/invocation.h"

namespace ostrel::app {

namespace {

struct Known {
  std::uint64_t rid = 0;
  updater::Update update;
};

std::string unknown(std::uint64_t rid) {
  return "no update is known by the rid " + std::to_string(rid);
}

}  // namespace

struct UpdaterFacility::State {
  // Set by the constructor and not reassigned afterwards, so the mutex does not cover it.
  std::optional<updater::Updater> updater;
  std::string unavailable;  // why there is no updater
  std::filesystem::path target;
  std::mutex mutex;
  // The newest release a check found, and the release whose verified package the updater keeps
  // (at most one; a newer download replaces it). Older ones are forgotten.
  std::optional<Known> found;
  std::optional<Known> held;
  updater::PackageId package = 0;  // with `held`
  std::uint64_t next_rid = 1;

  // Each check gets a fresh number, even for the same release: after rid 1, the next find is rid
  // 2, and rid 1 then works only while it is in `held`.
  std::uint64_t remember(updater::Update update) {
    std::lock_guard lock(mutex);
    const std::uint64_t rid = next_rid++;
    found = Known{rid, std::move(update)};
    return rid;
  }

  // Returns a copy, so the caller can go on using the release after the lock ends and a new check
  // replaces `found`. Looking in `held` too lets a release be downloaded again.
  Result<updater::Update> update_of(std::uint64_t rid) {
    std::lock_guard lock(mutex);
    if (found && found->rid == rid) return found->update;
    if (held && held->rid == rid) return held->update;
    return Err(unknown(rid));
  }

  Result<void> download(std::uint64_t rid) {
    Result<updater::Update> update = update_of(rid);
    if (!update) return Err(update.error());
    Result<updater::PackageId> downloaded = updater->download(*update);
    if (!downloaded) return Err(downloaded.error());
    // Locked only now, so checks can finish during the download. A failed download has returned
    // above and leaves the earlier `held` and its package id in place.
    std::lock_guard lock(mutex);
    held = Known{rid, std::move(*update)};
    package = *downloaded;
    // A check that finished during the download may have put another release here; that one must
    // stay.
    if (found && found->rid == rid) found.reset();
    return {};
  }

  Result<updater::AfterInstall> install(std::uint64_t rid) {
    updater::PackageId id = 0;
    {
      std::lock_guard lock(mutex);
      if (!held || held->rid != rid) {
        // A release that was found but not downloaded gets its own message, apart from a number
        // that is not known at all.
        if (found && found->rid == rid) {
          return Err("the update " + std::to_string(rid) + " has not been downloaded");
        }
        return Err(unknown(rid));
      }
      // Copied under the lock, because a download finishing during the install may change
      // `package`.
      id = package;
    }
    Result<updater::AfterInstall> installed = updater->install(id, target);
    if (!installed) return installed;  // the package is kept: the page may try again
    std::lock_guard lock(mutex);
    // Compared again for the same reason: a release downloaded meanwhile keeps its place.
    if (held && held->rid == rid) held.reset();
    return installed;
  }
};

UpdaterFacility::UpdaterFacility(Result<updater::Settings> settings,
                                 Result<config::SemanticVersion> current, Spawn spawn,
                                 std::filesystem::path target, Leave leave)
    : spawn_(std::move(spawn)), leave_(std::move(leave)), state_(std::make_shared<State>()) {
  state_->target = std::move(target);
  // When both results are errors, the one from the settings is the reason reported.
  if (!settings) {
    state_->unavailable = "the updater is not configured: " + settings.error();
  } else if (!current) {
    state_->unavailable = "the application's version is unknown: " + current.error();
  } else {
    state_->updater.emplace(std::move(*settings), std::move(*current));
  }
}

UpdaterFacility::~UpdaterFacility() = default;

void UpdaterFacility::exit_app(const shell::AppHandle& app) { app.exit(0); }

bool UpdaterFacility::invoke(shell::Invocation& inv) {
  const std::string& command = inv.command;
  // False leaves the call unanswered; from here on, the responder gets the answer and the result
  // is true.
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
    // The number may be stored as either integer kind, so both are accepted: 3 passes, while -1, a
    // string or a missing `rid` is rejected before any work is spawned.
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
  // The captured shared pointer keeps the state alive if the facility is destroyed while this work
  // still runs.
  spawn_([state = state_, leave = leave_, app = inv.app, command, rid, responder] {
    if (command == "check") {
      Result<std::optional<updater::Update>> found = state->updater->check();
      if (!found) return responder.reject(found.error());
      // Null means there is no update to offer; a failed check rejects instead.
      if (!*found) return responder.resolve(nullptr);
      const updater::Update& u = **found;
      json::Object info;
      info["version"] = u.version;
      info["currentVersion"] = u.current_version;
      info["date"] = u.date;
      info["body"] = u.notes;
      info["rid"] = state->remember(u);
      return responder.resolve(json::Value(std::move(info)));
    }
    if (command == "download" || command == "download_and_install") {
      // A failure ends the combined command here. On success `held` carries this rid, which the
      // install below requires.
      if (Result<void> done = state->download(*rid); !done) return responder.reject(done.error());
    }
    if (command == "install" || command == "download_and_install") {
      Result<updater::AfterInstall> installed = state->install(*rid);
      if (!installed) return responder.reject(installed.error());
      // The setup program has started and waits for this process to end. Leaving before the
      // answer reaches the page makes the restart that follows a no-op, so the old executable
      // never starts again.
      if (*installed == updater::AfterInstall::Exit) leave(app);
    }
    responder.resolve(nullptr);
  });
  return true;
}

std::unique_ptr<UpdaterFacility> make_updater_facility(UpdaterFacility::Spawn spawn) {
  return make_updater_facility(std::move(spawn),
                               updater::settings_from(config::updater_settings()));
}

std::unique_ptr<UpdaterFacility> make_updater_facility(UpdaterFacility::Spawn spawn,
                                                       Result<updater::Settings> settings) {
  // A failed version lookup is passed on as a Result, so the facility is still made and rejects
  // its commands with that reason.
  return std::make_unique<UpdaterFacility>(
      std::move(settings),
      []() -> Result<config::SemanticVersion> {
        auto details = config::package_details();
        if (!details) return Err(details.error());
        return details->version;
      }(),
      std::move(spawn), updater::running_executable());
}

}  // namespace ostrel::app

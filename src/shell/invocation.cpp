/*
 * Passes a command's outcome to its callback as JSON text, at most once: the first resolve or
 * reject wins and later ones are dropped.
 */
#include "shell/invocation.h"

#include <atomic>

#include "json/writer.h"

namespace ostrel::shell {

struct Responder::State {
  std::function<void(bool, std::string)> deliver;
  std::atomic<bool> done{false};

  void answer(bool ok, std::string text) {
    // exchange() tests and sets in one step, so two threads answering together cannot both
    // deliver.
    if (done.exchange(true)) return;
    deliver(ok, std::move(text));
  }
  ~State() {
    // Dropping the last reference unanswered counts as a rejection, so the caller is not left
    // waiting.
    if (!done.load() && deliver) deliver(false, "\"the command ended without an answer\"");
  }
};

Responder::Responder(std::function<void(bool, std::string)> deliver)
    : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::resolve(const json::Value& value) const {
  if (state_) state_->answer(true, json::to_string(value));
}

void Responder::resolve_json(std::string json_text) const {
  if (state_) state_->answer(true, std::move(json_text));
}

void Responder::reject(const std::string& error) const {
  if (state_) state_->answer(false, json::to_string(json::Value(error)));
}

bool Responder::answered() const { return !state_ || state_->done.load(); }

}  // namespace ostrel::shell

#pragma once
// One call of the page as the shell hands it to the dispatcher, and the means to answer it.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_handle.h"
#include "json/value.h"

namespace ostrel::app {

// The answer of one call: compact JSON of the result, or the error text (the shell sends it to
// the page as a JSON string).
struct Answer {
  bool ok = false;
  std::string text;
};

// Answers one call, at most once: the first resolve or reject is delivered, later ones are
// refused. Move-only, so only one owner can answer. The sink may be called on any thread; the
// shell's sink carries the answer to the main thread.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    sink_ = std::exchange(other.sink_, nullptr);
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // Each returns false when the call had already been answered (nothing is sent then).
  bool resolve(std::string json) { return answer({true, std::move(json)}); }
  bool reject(std::string error) { return answer({false, std::move(error)}); }
  bool answered() const { return !sink_; }

 private:
  bool answer(Answer a) {
    if (!sink_) return false;
    auto sink = std::exchange(sink_, nullptr);
    sink(std::move(a));
    return true;
  }

  Sink sink_;
};

// A raw byte payload sent instead of a JSON argument object.
struct BytesPayload {
  std::vector<std::uint8_t> bytes;
};
using Arguments = std::variant<json::Value, BytesPayload>;

struct Invocation {
  std::string command;  // as sent
  Arguments args;       // the page sends an empty object when it gives none
  Responder responder;
  AppHandle app;  // taken from the calling window
};

}  // namespace ostrel::app

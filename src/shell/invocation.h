#pragma once
// One command call from a page and the means to answer it.

#include <functional>
#include <memory>
#include <string>

#include "json/value.h"
#include "shell/app.h"

namespace ostrel::shell {

// Answers one page call exactly once, from any thread; the answer reaches the page on the main
// thread. Copies share the call. When the last copy goes unanswered, the call is rejected so the
// page never waits forever.
class Responder {
 public:
  // `deliver(ok, json_text)` carries the answer to the page.
  explicit Responder(std::function<void(bool ok, std::string json_text)> deliver);
  Responder() = default;

  void resolve(const json::Value& value) const;
  // Resolves with JSON text that is already compact and valid.
  void resolve_json(std::string json_text) const;
  void reject(const std::string& error) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invocation {
  AppHandle app;
  std::string command;
  json::Value args;  // the page's argument object ({} when it gave none)
  std::string window_label;
  Responder responder;
};

}  // namespace ostrel::shell

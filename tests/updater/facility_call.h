#pragma once
// Calls one of the updater facility's commands as the page does and waits for its single answer.

#include <future>
#include <memory>
#include <string>

#include "app/updater_facility.h"
#include "json/value.h"
#include "shell/invocation.h"

namespace ostrel::test {

struct FacilityAnswer {
  bool ok = false;
  std::string text;
};

inline FacilityAnswer call_facility(app::UpdaterFacility& facility, const std::string& command,
                                    json::Value args) {
  auto answer = std::make_shared<std::promise<FacilityAnswer>>();
  shell::Invocation inv;
  inv.command = command;
  inv.args = std::move(args);
  inv.responder = shell::Responder([answer](bool ok, std::string text) {
    answer->set_value(FacilityAnswer{ok, std::move(text)});
  });
  if (!facility.invoke(inv)) return FacilityAnswer{false, "no such command: " + command};
  // The facility keeps its own copy; ours must not keep the promise waiting.
  inv.responder = {};
  return answer->get_future().get();
}

}  // namespace ostrel::test

#pragma once
// Process control for the page: "exit" with a code and "restart".

#include "shell/facility.h"

namespace ostrel::shell {

class ProcessFacility : public Facility {
 public:
  std::string name() const override { return "process"; }
  bool invoke(Invocation& inv) override;
};

}  // namespace ostrel::shell

#include <stdlib.h>

#include "single_instance_fixture.h"

namespace ostrel::test {

// Each test's endpoint lives in a runtime folder of its own.
SingleInstanceTest::SingleInstanceTest() : app_id_("test.app") {
  ::setenv("XDG_RUNTIME_DIR", temp_.path().c_str(), 1);
}

SingleInstanceTest::~SingleInstanceTest() { ::unsetenv("XDG_RUNTIME_DIR"); }

platform::Handover SingleInstanceTest::a_start(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  return {std::move(args), "/two dir"};
}

}  // namespace ostrel::test

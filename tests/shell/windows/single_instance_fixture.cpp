#include <windows.h>

#include "single_instance_fixture.h"

namespace ostrel::test {

// Tests share one Wine prefix with others running at the same time.
SingleInstanceTest::SingleInstanceTest()
    : app_id_("test.ostrel." + std::to_string(GetCurrentProcessId()) + "." +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

SingleInstanceTest::~SingleInstanceTest() = default;

platform::Handover SingleInstanceTest::a_start(std::vector<std::string> args) {
  args.insert(args.begin(), "C:\\Ostrel\\ostrel.exe");
  return {std::move(args), "C:\\two dir"};
}

}  // namespace ostrel::test

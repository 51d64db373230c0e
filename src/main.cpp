#include "app/run_application.h"
#include "platform/elevation.h"
#include "tools/elevated.h"

int main() {
  // An elevated helper instance does its one file operation and ends before anything else starts.
  if (const auto code = ostrel::tools::run_elevated_helper_mode()) return *code;
  // On Windows from the wide command line: main's arguments are a lossy copy in the ANSI code page.
  ostrel::app::run_application(ostrel::platform::process_arguments());
}

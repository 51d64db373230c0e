#include "app/run_application.h"
#include "tools/elevated.h"

int main(int argc, char** argv) {
  // An elevated helper instance does its one file operation and ends before anything else starts.
  if (const auto code = ostrel::tools::run_elevated_helper_mode()) return *code;
  ostrel::app::run_application(argc, argv);
}

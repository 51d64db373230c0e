#include <cstdio>

#include "app/end_process.h"
#include "app/run_application.h"
#include "platform/elevation.h"
#include "platform/library_search.h"
#include "tools/elevated.h"

int main() {
  // Before any library is loaded, the elevated helper's included: this executable's folder may be
  // writable by the user's programs.
  if (const auto confined = ostrel::platform::load_libraries_from_system_folder_only(); !confined) {
    std::fprintf(stderr, "cannot confine the library search to the system folder: %s\n",
                 confined.error().c_str());
    return ostrel::app::kFatalExit;
  }
  // An elevated helper instance does its one file operation and ends before anything else starts.
  if (const auto code = ostrel::tools::run_elevated_helper_mode()) return *code;
  // On Windows from the wide command line: main's arguments are a lossy copy in the ANSI code page.
  ostrel::app::run_application(ostrel::platform::process_arguments());
}

#include "app/run_application.h"

int main(int argc, char** argv) {
  // The elevated plug-in file mode is looked at here, before anything else.
  ostrel::app::run_application(argc, argv);
}

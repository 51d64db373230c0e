#include <windows.h>

#include <cstdio>

#include "platform/windows/wide_text.h"
#include "shell/start_notice.h"

namespace ostrel::shell {

void tell_start_failure(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  // A program of the GUI subsystem has no console: its standard error reaches nobody unless
  // it was redirected. Top-most, as the running copy's window is, which would cover it otherwise:
  // MB_SYSTEMMODAL gives the box that style wherever MB_TOPMOST alone is not honoured (Wine).
  MessageBoxW(nullptr, platform::to_wide(text).c_str(), platform::to_wide(caption).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL);
}

}  // namespace ostrel::shell

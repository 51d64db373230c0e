#include "platform/thread.h"

#include <windows.h>

#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

struct Start {
  std::string name;
  std::function<void()> work;
};

DWORD WINAPI thread_main(LPVOID data) {
  static_cast<Start*>(data)->work();
  return 0;
}

}  // namespace

Result<void> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                    std::function<void()> work) {
  Start start{name, std::move(work)};
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return Err(os_error_text(static_cast<int>(GetLastError())));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace ostrel::platform

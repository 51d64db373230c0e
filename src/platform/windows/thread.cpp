/*
 * Runs one piece of work on a new thread with a chosen stack size and blocks the caller until it
 * has returned. Name and work travel in a Start on the caller's stack, which thread_main reads
 * through a plain pointer, so the wait also keeps that memory alive.
 */
#include "platform/thread.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace ostrel::platform {
namespace {

struct Start {
  std::string name;
  std::function<void()> work;
};

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Windows 10 1607 and later name threads; on older systems the thread runs unnamed.
void name_this_thread(const std::string& name) {
  const auto set = reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set) set(GetCurrentThread(), to_wide(name).c_str());
}

DWORD WINAPI thread_main(LPVOID data) {
  auto* start = static_cast<Start*>(data);
  name_this_thread(start->name);
  start->work();
  return 0;
}

}  // namespace

Result<void> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                    std::function<void()> work) {
  Start start{name, std::move(work)};
  // With this flag stack_bytes is the address space reserved for the stack; without it the number
  // would be the part committed at the start.
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return Err(os_error_text(static_cast<int>(GetLastError())));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace ostrel::platform

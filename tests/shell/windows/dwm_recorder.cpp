// Stands in for dwmapi.dll in the Wine prefix of one test of ostrel.exe (Wine's own takes the
// call and does nothing): each DwmSetWindowAttribute call appends "<attribute> <value>" to
// C:\dwm-calls.txt, so the test sees what the program asked of the window manager.

#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID data, DWORD size) {
  const DWORD value = data && size >= sizeof(DWORD) ? *static_cast<const DWORD*>(data) : 0;
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%lu %lu\n", static_cast<unsigned long>(attribute),
                              static_cast<unsigned long>(value));
  HANDLE file = CreateFileW(L"C:\\dwm-calls.txt", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr);
  CloseHandle(file);
  return S_OK;
}

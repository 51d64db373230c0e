#include "platform/elevation.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/path_text.h"
#include "platform/windows/command_line.h"
#include "platform/windows/unique_handle.h"

namespace ostrel::platform {
namespace {

constexpr DWORD kNoWindow = 0x08000000;  // CREATE_NO_WINDOW

// PowerShell from the folders of PATH, in order; only absolute folders count. Starting it by bare
// name would let CreateProcess look in this program's folder and in the current folder first,
// where anyone who can drop a file could put their own.
Result<std::wstring> powershell_on_path() {
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(size, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find(L';', at);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(at, end - at);
    at = end + 1;
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    const std::filesystem::path dir(folder);
    if (folder.empty() || !dir.is_absolute()) continue;
    const auto candidate = (dir / L"powershell.exe").native();
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return candidate;
    }
  }
  return Err(os_error_text(ERROR_FILE_NOT_FOUND));
}

// The handles a child may inherit, as a process attribute list.
class HandleList {
 public:
  // `handles` must outlive the list.
  static Result<HandleList> make(HANDLE* handles, std::size_t bytes) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    HandleList list;
    list.storage_.resize(size);
    auto* attributes = list.get();
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
      return Err(os_error_text(static_cast<int>(GetLastError())));
    }
    list.initialized_ = true;
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, bytes,
                                   nullptr, nullptr)) {
      return Err(os_error_text(static_cast<int>(GetLastError())));
    }
    return list;
  }
  HandleList(HandleList&& o) noexcept
      : storage_(std::move(o.storage_)), initialized_(std::exchange(o.initialized_, false)) {}
  HandleList& operator=(HandleList&&) = delete;
  ~HandleList() {
    if (initialized_) DeleteProcThreadAttributeList(get());
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  HandleList() = default;
  std::vector<char> storage_;
  bool initialized_ = false;
};

Result<std::wstring> system_folder_wide() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (n == 0) return Err(os_error_text(static_cast<int>(GetLastError())));
  if (n > MAX_PATH) return Err(os_error_text(ERROR_INSUFFICIENT_BUFFER));
  return std::wstring(folder, n);
}

std::string read_all(HANDLE h) {
  std::string text;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  return text;
}

}  // namespace

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(path_text_lossy(std::filesystem::path(argv[i])));
  LocalFree(argv);
  return args;
}

Result<ElevatedRun, std::string> run_self_elevated(
    std::string_view switch_name, const std::vector<std::filesystem::path>& paths) {
  auto exe = executable_path_wide();
  if (!exe) return Err(exe.error());
  std::vector<std::string> path_texts;
  for (const auto& p : paths) path_texts.push_back(path_text_lossy(p));
  const auto command =
      elevation_command_text(path_text_lossy(std::filesystem::path(*exe)), switch_name, path_texts);

  auto powershell = powershell_on_path();
  if (!powershell) return Err(powershell.error());
  std::wstring line = quoted_argument(L"powershell");
  for (const wchar_t* arg : {L"-NoProfile", L"-NonInteractive", L"-Command"}) {
    line += L' ' + quoted_argument(arg);
  }
  line += L' ' + quoted_argument(path_from_text(command).native());

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle out_read, out_write, err_read, err_write, in_read, in_write;
  if (!CreatePipe(out_read.out(), out_write.out(), &inherit, 0) ||
      !CreatePipe(err_read.out(), err_write.out(), &inherit, 0) ||
      !CreatePipe(in_read.out(), in_write.out(), &inherit, 0) ||
      !SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(in_write.get(), HANDLE_FLAG_INHERIT, 0)) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  in_write.reset();  // empty standard input

  // PowerShell gets its own pipe ends and nothing else of this process: it waits at the consent
  // prompt for as long as the user takes, and an inherited socket of the tool service would keep
  // the port bound and the panels' connections open all that time.
  HANDLE inherited[] = {in_read.get(), out_write.get(), err_write.get()};
  auto handle_list = HandleList::make(inherited, sizeof inherited);
  if (!handle_list) return Err(handle_list.error());

  // PowerShell reads its working folder as a wildcard pattern, so one holding [ or ] would make
  // every command fail; the system folder never does.
  auto system_folder = system_folder_wide();
  if (!system_folder) return Err(system_folder.error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in_read.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = handle_list->get();
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(powershell->c_str(), line.data(), nullptr, nullptr, TRUE,
                      kNoWindow | EXTENDED_STARTUPINFO_PRESENT, nullptr, system_folder->c_str(),
                      &startup.StartupInfo, &info)) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  out_write.reset();
  err_write.reset();
  in_read.reset();

  // Both pipes are read at once so that neither fills up and stalls PowerShell.
  ElevatedRun run;
  std::thread out_reader([&out_read] { read_all(out_read.get()); });
  run.standard_error = read_all(err_read.get());
  out_reader.join();

  if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  run.exit_code = static_cast<int>(code);
  return run;
}

}  // namespace ostrel::platform

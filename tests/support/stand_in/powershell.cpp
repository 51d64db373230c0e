// Stands in for PowerShell in the tests of the elevated plug-in file mode (Wine's own PowerShell
// does nothing). It reads the Start-Process command the program gives it, notes the program it
// was asked to start elevated, and then does what the test set in its environment
// (support/elevation_stand_in.h): run another program in its place with the same arguments, or
// fail with an exit code and an error text. It also notes the working folder it was started in.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::wstring variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

void append_to(const std::wstring& file, std::string_view text) {
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

// PowerShell reads any of these as a single quote, and two of them in a row as one literal.
bool is_quote(wchar_t c) { return c == L'\'' || (c >= 0x2018 && c <= 0x201B); }

// The single-quoted text at `at`, which moves past it.
std::optional<std::wstring> quoted(std::wstring_view text, std::size_t& at) {
  if (at >= text.size() || !is_quote(text[at])) return std::nullopt;
  std::wstring out;
  for (++at; at < text.size(); ++at) {
    if (!is_quote(text[at])) {
      out += text[at];
    } else if (at + 1 < text.size() && is_quote(text[at + 1])) {
      out += text[++at];
    } else {
      ++at;
      return out;
    }
  }
  return std::nullopt;
}

struct StartProcess {
  std::wstring file;
  std::vector<std::wstring> arguments;
};

// "... -FilePath '<file>' -ArgumentList '<a>','<b>' ..."
std::optional<StartProcess> parse(std::wstring_view command) {
  StartProcess out;
  auto at = command.find(L"-FilePath ");
  if (at == std::wstring_view::npos) return std::nullopt;
  at += 10;
  auto file = quoted(command, at);
  if (!file) return std::nullopt;
  out.file = *file;
  if (command.substr(at, 15) != L" -ArgumentList ") return out;
  at += 15;
  while (auto arg = quoted(command, at)) {
    out.arguments.push_back(*arg);
    if (at >= command.size() || command[at] != L',') break;
    ++at;
  }
  return out;
}

// Starts `program` the way Start-Process does: the arguments joined by blanks as they are.
int run(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& a : arguments) line += L" " + a;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return 9009;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring command;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wstring_view(argv[i]) == L"-Command") command = argv[i + 1];
  }
  const auto start = parse(command);
  if (!start) {
    const std::string text = "stand-in: no Start-Process command in: " + utf8(command) + "\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), nullptr,
              nullptr);
    return 64;
  }
  if (const auto asked = variable(L"OSTREL_STAND_IN_ASKED"); !asked.empty()) {
    DeleteFileW(asked.c_str());
    append_to(asked, utf8(start->file));
  }
  if (const auto noted = variable(L"OSTREL_STAND_IN_WORKING_FOLDER"); !noted.empty()) {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, folder);
    DeleteFileW(noted.c_str());
    append_to(noted, utf8(std::wstring_view(folder, n <= MAX_PATH ? n : 0)));
  }

  if (const auto code = variable(L"OSTREL_STAND_IN_EXIT"); !code.empty()) {
    const std::string text = utf8(variable(L"OSTREL_STAND_IN_ERROR"));
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), nullptr,
              nullptr);
    return std::stoi(code);
  }
  if (const auto log = variable(L"OSTREL_STAND_IN_LOG"); !log.empty()) {
    const auto release = variable(L"OSTREL_STAND_IN_RELEASE");
    append_to(log, "enter\n");
    while (GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    append_to(log, "leave\n");
  }
  // NAME=VALUE lines for the elevated instance's environment.
  const auto extra = variable(L"OSTREL_STAND_IN_ENV");
  for (std::size_t at = 0; at < extra.size();) {
    auto end = extra.find(L'\n', at);
    if (end == std::wstring::npos) end = extra.size();
    const auto pair = extra.substr(at, end - at);
    if (const auto eq = pair.find(L'='); eq != std::wstring::npos) {
      SetEnvironmentVariableW(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str());
    }
    at = end + 1;
  }
  const auto instead = variable(L"OSTREL_STAND_IN_RUN");
  return run(instead.empty() ? start->file : instead, start->arguments);
}

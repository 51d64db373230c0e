// Looks at ostrel.exe from the outside, as Windows sees it, for the tests that run it under Wine:
//   exe_probe version <exe>       fixed and string versions of the version resource
//   exe_probe icons <exe>         the sizes in the icon group, in order
//   exe_probe manifest <exe>      the text of the program's manifest
//   exe_probe texts <title>       the texts of the shown child windows of the window with that
//                                 title
//   exe_probe click <title> <label>  clicks the shown, enabled button with that label ('&' left
//                                 out) in the window with that title
//   exe_probe box <title>         the texts of the message box with that title;
//                                 box <title> <label> clicks its button with that label
//   exe_probe box-topmost <title> whether the message box with that title is top-most: "yes"
//                                 or "no"
//   exe_probe foreground          the title of the foreground window
//   exe_probe choose <n>          picks the n-th item (separators not counted) of the open menu;
//                                 0 closes it without a choice
//   exe_probe menu-rect           the screen rectangle of the open menu: left top right bottom
//   exe_probe setting <area>      tells every window that the setting `area` changed, as Windows
//                                 does when the user changes it (WM_SETTINGCHANGE)
//   exe_probe hold <title>        suspends the thread of the program's window with that title, as
//                                 a modal wait holds it; free <title> lets it go on
//   exe_probe hold-all <title>    suspends every thread of that window's process, as if it hung;
//                                 free-all <title> lets them go on
//   exe_probe count <class>       how many top-level windows of that class there are
// Prints one line per finding; exits 1 when there is nothing to look at.

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void print(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  std::printf("%s\n", utf8.c_str());
}

int version(const wchar_t* exe) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
  if (size == 0) return 1;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(exe, 0, size, data.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
    auto print_version = [](const char* name, DWORD ms, DWORD ls) {
      std::printf("%s %u.%u.%u.%u\n", name, unsigned{HIWORD(ms)}, unsigned{LOWORD(ms)},
                  unsigned{HIWORD(ls)}, unsigned{LOWORD(ls)});
    };
    print_version("file", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    print_version("product", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  }
  struct Translation {
    WORD language;
    WORD codepage;
  }* translations = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translations), &length)) {
    return 1;
  }
  for (const wchar_t* key :
       {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion"}) {
    wchar_t path[128];
    std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                  translations->codepage, key);
    wchar_t* value = nullptr;
    if (VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &length) && value) {
      print(std::wstring(key) + L" " + value);
    }
  }
  return 0;
}

#pragma pack(push, 2)
struct GroupEntry {
  BYTE width;
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
struct GroupHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

int icons(const wchar_t* exe) {
  HMODULE module =
      LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return 1;
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  if (!group) return 1;
  const auto* header = static_cast<const GroupHeader*>(LockResource(LoadResource(module, group)));
  const auto* entries = reinterpret_cast<const GroupEntry*>(header + 1);
  for (WORD i = 0; i < header->count; ++i) {
    // A width of 0 stands for 256.
    const int size = entries[i].width == 0 ? 256 : entries[i].width;
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(entries[i].id), MAKEINTRESOURCEW(3));
    const auto* bytes =
        static_cast<const unsigned char*>(LockResource(LoadResource(module, image)));
    const bool png =
        bytes && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    std::printf("%d %d-bit %s\n", size, entries[i].bit_count, png ? "png" : "bitmap");
  }
  return 0;
}

int manifest(const wchar_t* exe) {
  HMODULE module =
      LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return 1;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  if (!found) return 1;
  const auto* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
  if (!text) return 1;
  std::fwrite(text, 1, SizeofResource(module, found), stdout);
  return 0;
}

// The program's window first; any other (the setup program's) when it has none of that title.
HWND window_titled(const wchar_t* title) {
  HWND window = FindWindowW(L"Ostrel.Window", title);
  return window ? window : FindWindowW(nullptr, title);
}

std::wstring text_of(HWND window) {
  wchar_t text[2048] = {};
  // Answered by the window's own thread, across processes.
  SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000,
                      nullptr);
  return text;
}

// A message box: the system's dialog class.
HWND box_titled(const wchar_t* title) { return FindWindowW(L"#32770", title); }

int texts(HWND window) {
  if (!window) return 1;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM) -> BOOL {
        if (IsWindowVisible(child)) print(text_of(child));
        return TRUE;
      },
      0);
  return 0;
}

int click(HWND window, const std::wstring& label) {
  if (!window) return 1;
  struct Search {
    const std::wstring& label;
    HWND found = nullptr;
  } search{label};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        std::wstring text = text_of(child);
        std::erase(text, L'&');
        if (!IsWindowVisible(child) || !IsWindowEnabled(child) || text != search->label) {
          return TRUE;
        }
        search->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found) return 1;
  PostMessageW(search.found, BM_CLICK, 0, 0);
  return 0;
}

// The thread that runs the window: the program's main thread for its window.
int hold(const wchar_t* title, bool suspend) {
  HWND window = FindWindowW(L"Ostrel.Window", title);
  if (!window) return 1;
  HANDLE thread =
      OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(window, nullptr));
  if (!thread) return 1;
  const DWORD done = suspend ? SuspendThread(thread) : ResumeThread(thread);
  CloseHandle(thread);
  return done == static_cast<DWORD>(-1) ? 1 : 0;
}

// Every thread of the process of the program's window with that title.
int hold_all(const wchar_t* title, bool suspend) {
  HWND window = FindWindowW(L"Ostrel.Window", title);
  DWORD process = 0;
  if (!window || !GetWindowThreadProcessId(window, &process)) return 1;
  HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (threads == INVALID_HANDLE_VALUE) return 1;
  int failed = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
    if (entry.th32OwnerProcessID != process) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (!thread) {
      ++failed;
      continue;
    }
    const DWORD done = suspend ? SuspendThread(thread) : ResumeThread(thread);
    if (done == static_cast<DWORD>(-1)) ++failed;
    CloseHandle(thread);
  }
  CloseHandle(threads);
  return failed == 0 ? 0 : 1;
}

int count(const wchar_t* window_class) {
  int found = 0;
  for (HWND w = FindWindowExW(nullptr, nullptr, window_class, nullptr); w;
       w = FindWindowExW(nullptr, w, window_class, nullptr)) {
    ++found;
  }
  std::printf("%d\n", found);
  return 0;
}

int setting(const wchar_t* area) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
  return 0;
}

int foreground() {
  HWND window = GetForegroundWindow();
  if (!window) return 1;
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  print(title);
  return 0;
}

int box_topmost(HWND box) {
  if (!box) return 1;
  std::printf("%s\n", (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "yes" : "no");
  return 0;
}

// A hidden menu window may come first in the z-order, so the shown one is looked for.
HWND open_menu() {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
       w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
    if (IsWindowVisible(w)) return w;
  }
  return nullptr;
}

int menu_rect() {
  HWND menu = open_menu();
  RECT r{};
  if (!menu || !GetWindowRect(menu, &r)) return 1;
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  return 0;
}

int choose(int n) {
  // The popup menu's window takes keys from its owner's message loop.
  HWND menu = open_menu();
  if (!menu) return 1;
  auto press = [menu](WPARAM key) {
    PostMessageW(menu, WM_KEYDOWN, key, 0);
    PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
  };
  for (int i = 0; i < n; ++i) press(VK_DOWN);
  press(n > 0 ? VK_RETURN : VK_ESCAPE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"foreground") return foreground();
  if (argc == 2 && std::wstring(argv[1]) == L"menu-rect") return menu_rect();
  if (argc == 4 && std::wstring(argv[1]) == L"click") return click(window_titled(argv[2]), argv[3]);
  if (argc == 4 && std::wstring(argv[1]) == L"box") return click(box_titled(argv[2]), argv[3]);
  if (argc != 3) return 2;
  const std::wstring command = argv[1];
  if (command == L"version") return version(argv[2]);
  if (command == L"icons") return icons(argv[2]);
  if (command == L"manifest") return manifest(argv[2]);
  if (command == L"texts") return texts(window_titled(argv[2]));
  if (command == L"box") return texts(box_titled(argv[2]));
  if (command == L"box-topmost") return box_topmost(box_titled(argv[2]));
  if (command == L"choose") return choose(_wtoi(argv[2]));
  if (command == L"setting") return setting(argv[2]);
  if (command == L"hold") return hold(argv[2], true);
  if (command == L"free") return hold(argv[2], false);
  if (command == L"hold-all") return hold_all(argv[2], true);
  if (command == L"free-all") return hold_all(argv[2], false);
  if (command == L"count") return count(argv[2]);
  return 2;
}

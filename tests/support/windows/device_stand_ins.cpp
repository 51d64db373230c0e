#include "support/device_stand_ins.h"

#include <windows.h>

#include <cstdlib>
#include <string_view>

#include "support/temp_dir.h"
#include "support/wine.h"

namespace ostrel::test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> device_names() {
  std::vector<std::string> out;
  for (const char* kind : {"com", "lpt"}) {
    for (char digit = '1'; digit <= '9'; ++digit) out.push_back(kind + std::string(1, digit));
  }
  out.push_back("prn");
  out.push_back("aux");
  return out;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell script on the Unix side (Wine starts Unix programs too) and waits for the mark it
// leaves when it is done: Wine gives no exit code of such a program.
bool run_unix_script(const fs::path& folder, const std::string& name, std::string script) {
  const fs::path file = folder / (name + ".sh");
  const fs::path done = folder / (name + ".done");
  fs::remove(done);
  script += "touch " + quoted(wine_unix_path(done)) + "\n";
  write_file(file, script);
  const std::string unix = wine_unix_path(file);
  std::wstring line =
      L"/bin/sh \"" + fs::path(std::u8string(unix.begin(), unix.end())).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  for (int i = 0; i < 400 && !fs::exists(done); ++i) Sleep(50);
  return fs::exists(done);
}

// Writes a probe through the device name and reads it back from the stand-in.
bool leads_to_stand_in(const std::string& device, const fs::path& stand_in) {
  const std::wstring name = L"\\\\.\\" + fs::path(device).wstring();
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  WriteFile(h, "probe", 5, &n, nullptr);
  CloseHandle(h);
  const bool arrived = read_file(stand_in) == "probe";
  write_file(stand_in, "");
  return arrived;
}

}  // namespace

DeviceStandIns::DeviceStandIns(const fs::path& folder) : folder_(folder) {
  if (!under_wine()) {
    failure_ = "device names are pointed at files only under Wine";
    return;
  }
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') {
    failure_ = "WINEPREFIX is not set";
    return;
  }
  // Test programs run side by side in one prefix: one holds the devices at a time.
  lock_ = CreateMutexW(nullptr, FALSE, L"Local\\ostrel-test-device-stand-ins");
  if (lock_ == nullptr || WaitForSingleObject(lock_, 120000) == WAIT_TIMEOUT) {
    failure_ = "another test held the devices too long";
    return;
  }
  // An earlier run that ended early left its saved links; those are the real ones.
  std::string script = "cd " + quoted(std::string(prefix) + "/dosdevices") + " || exit 1\n";
  for (const auto& device : device_names()) {
    write_file(folder_ / device, "");
    script += "[ -L " + device + ".ostrel-saved ] || { [ -L " + device + " ] && mv " + device +
              " " + device + ".ostrel-saved; }\nrm -f " + device + "\nln -s " +
              quoted(wine_unix_path(folder_ / device)) + " " + device + "\n";
  }
  placed_ = run_unix_script(folder_, "place", script);
  if (!placed_) {
    failure_ = "the dosdevices links could not be set";
    return;
  }
  for (const auto& device : device_names()) {
    if (!leads_to_stand_in(device, folder_ / device)) {
      failure_ = device + " does not lead to its stand-in";
      return;
    }
  }
}

DeviceStandIns::~DeviceStandIns() {
  if (placed_) {
    std::string script =
        "cd " + quoted(std::string(std::getenv("WINEPREFIX")) + "/dosdevices") + " || exit 1\n";
    for (const auto& device : device_names()) {
      script += "rm -f " + device + "\n[ -L " + device + ".ostrel-saved ] && mv " + device +
                ".ostrel-saved " + device + "\n";
    }
    (void)run_unix_script(folder_, "restore", script);
  }
  if (lock_ != nullptr) {
    ReleaseMutex(lock_);
    CloseHandle(lock_);
  }
}

std::vector<std::string> DeviceStandIns::written() const {
  std::vector<std::string> out;
  for (const auto& device : device_names()) {
    std::error_code ec;
    if (fs::file_size(folder_ / device, ec) != 0 || ec) out.push_back(device);
  }
  return out;
}

}  // namespace ostrel::test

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

// Not named after the device: "com1" in any folder would be the device itself.
fs::path stand_in(const fs::path& folder, const std::string& device) {
  return folder / ("stand-in-" + device);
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
  std::string script = "cd " + shell_quoted(std::string(prefix) + "/dosdevices") + " || exit 1\n";
  for (const auto& device : device_names()) {
    write_file(stand_in(folder_, device), "");
    script += "[ -L " + device + ".ostrel-saved ] || { [ -L " + device + " ] && mv " + device +
              " " + device + ".ostrel-saved; }\nrm -f " + device + "\nln -s " +
              shell_quoted(wine_unix_path(stand_in(folder_, device))) + " " + device + "\n";
  }
  placed_ = run_unix_script(folder_, "place", script);
  if (!placed_) {
    failure_ = "the dosdevices links could not be set";
    return;
  }
  for (const auto& device : device_names()) {
    if (!leads_to_stand_in(device, stand_in(folder_, device))) {
      failure_ = device + " does not lead to its stand-in";
      return;
    }
  }
}

DeviceStandIns::~DeviceStandIns() {
  if (placed_) {
    std::string script = "cd " +
                         shell_quoted(std::string(std::getenv("WINEPREFIX")) + "/dosdevices") +
                         " || exit 1\n";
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
    if (fs::file_size(stand_in(folder_, device), ec) != 0 || ec) {
      out.push_back(device);
    } else if (!leads_to_stand_in(device, stand_in(folder_, device))) {
      // Wine's mount manager may have set the link back meanwhile: then nothing is shown.
      out.push_back(device + " (no longer its stand-in)");
    }
  }
  return out;
}

}  // namespace ostrel::test

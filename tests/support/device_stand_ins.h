#pragma once
// Windows only. Under Wine the device names (COM1, LPT1, PRN, AUX, ...) lead through the Wine
// prefix's dosdevices folder to the machine's real ports, so a test that shows nothing reaches a
// device first points them at empty files of its own.

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::test {

class DeviceStandIns {
 public:
  // Points the prefix's com1-com9, lpt1-lpt9, prn and aux at empty files in `folder`, which
  // exists, and checks that each device name now leads there. One test program at a time holds
  // them; the old links come back at scope end.
  explicit DeviceStandIns(const std::filesystem::path& folder);
  ~DeviceStandIns();
  DeviceStandIns(const DeviceStandIns&) = delete;
  DeviceStandIns& operator=(const DeviceStandIns&) = delete;

  // Empty when the stand-ins are in place, else why not (outside Wine, for one).
  const std::string& failure() const { return failure_; }
  // The devices whose stand-in received data, e.g. {"com1"}, and those that no longer lead to
  // their stand-in, which could not show it.
  std::vector<std::string> written() const;

 private:
  std::filesystem::path folder_;
  std::string failure_;
  void* lock_ = nullptr;
  bool placed_ = false;
};

}  // namespace ostrel::test

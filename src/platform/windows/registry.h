#pragma once
// Registry keys that close themselves, and the few reads the program makes.

#include <windows.h>

#include <optional>
#include <utility>

namespace ostrel::platform {

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(RegistryKey&& o) noexcept : key_(std::exchange(o.key_, nullptr)) {}
  RegistryKey& operator=(RegistryKey&& o) noexcept {
    if (this != &o) {
      reset();
      key_ = std::exchange(o.key_, nullptr);
    }
    return *this;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { reset(); }

  HKEY get() const { return key_; }
  HKEY* out() {
    reset();
    return &key_;
  }
  void reset() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

// The DWORD value `name` of `root\path`; nothing when it is missing or holds another type.
std::optional<DWORD> read_dword(HKEY root, const wchar_t* path, const wchar_t* name);

}  // namespace ostrel::platform

/*
 * Finds and inspects an installed copy from both sides: as Linux paths inside the Wine prefix, and
 * as versions and registry values that Windows reports. InstalledCopy only keeps a reference to
 * the desktop, which must outlive it.
 */
#include "installed_copy.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/ws_client.h"

namespace ostrel::test {

std::filesystem::path from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

std::string InstalledCopy::dir_dos() const {
  // getpwuid() returns null for a user id without an account entry; "root" is then used as the
  // folder name.
  const passwd* user = ::getpwuid(::getuid());
  return std::string("C:\\users\\") + (user ? user->pw_name : "root") +
         "\\AppData\\Local\\Programs\\Ostrel";
}

std::filesystem::path InstalledCopy::dir() const {
  return desktop_.roaming_app_data().parent_path() / "Local" / "Programs" / "Ostrel";
}

std::string InstalledCopy::file_version(const std::string& name) const {
  auto found = desktop_.probe({"version", dir_dos() + "\\" + name});
  const auto at = found.out.find("file ");
  if (at == std::string::npos) return "none: " + found.out;
  return found.out.substr(at + 5, found.out.find('\n', at) - at - 5);
}

std::optional<std::string> InstalledCopy::uninstall_value(const std::string& name) const {
  return desktop_.registry_value(kUninstallKey, name);
}

bool InstalledCopy::service_answers() {
  auto client = WsClient::connect(25528);
  return client && client->request("ping?").ok();
}

}  // namespace ostrel::test

/*
 * Takes the product name at build time for the registrations made later.
 */
#include "shell/autostart.h"

#include "shell/app.h"

namespace ostrel::shell {

std::optional<int> AutostartFacility::on_build(const AppHandle& app) {
  app_name_ = app.config().product_name;
  return std::nullopt;
}

}  // namespace ostrel::shell

/*
 * Gathers configuration, then package details, returning the first error at once, so a context is
 * built only when both succeed.
 */
#include "config/application_context.h"

namespace ostrel::config {

Result<ApplicationContext> generated_context(AssetStore assets) {
  Result<BuiltInConfig> configuration = built_in_config();
  if (!configuration) return Err(configuration.error());
  // Held on the heap because the context owns it through a pointer to the base type Assets.
  auto store = std::make_unique<AssetStore>(assets);
  Result<PackageDetails> package = package_details();
  if (!package) return Err(package.error());
  return ApplicationContext{std::move(*configuration), std::move(*package), default_window_icon(),
                            PermissionAuthority(main_window_grants()), std::move(store)};
}

Result<ApplicationContext> create_generated_context(AssetStore assets) {
  return generated_context(assets);
}

}  // namespace ostrel::config

#pragma once
// The record the desktop shell is started with. Built once at start-up from constants of the
// build and the embedded assets; read-only afterwards.

#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"
#include "config/asset_store.h"
#include "config/built_in_config.h"
#include "config/permission_authority.h"

namespace ostrel::config {

// An image held as constant data: RGBA, 8 bits a channel, rows from the top.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

// The 32 x 32 image of the application icon, decoded when the program is built.
RgbaImage default_window_icon();

// No application icon bytes, tray icon or facility scripts: the configuration sets none (the
// shell draws its tray icon itself).
struct ApplicationContext {
  BuiltInConfig configuration;
  PackageDetails package_details;
  RgbaImage default_window_icon;
  PermissionAuthority permission_authority;
  std::unique_ptr<Assets> assets;
};

// Builds the context from the build's constants and takes over `assets`. Reads no file,
// registry value or environment variable. An error means a constant of the build does not
// parse; start-up then stops.
Result<ApplicationContext> generated_context(AssetStore assets);

// What the shell calls on its context thread (8 MiB stack): generated_context, nothing more.
Result<ApplicationContext> create_generated_context(AssetStore assets);

}  // namespace ostrel::config

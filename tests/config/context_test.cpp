// The application context built from the build's constants.

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>

#include "config/application_context.h"
#include "config/build_settings.h"
#include "config/content_security_policy.h"
#include "test_util.h"

namespace ostrel::config {
// Declared in the outer namespace so that it refers to the shared definition; the unnamed
// namespace would make it a separate function local to this source.
AssetStore fixture_assets();

namespace {

// Builds a new context with its own asset store on each call, so a test can use or change its
// context without affecting the others.
ApplicationContext context() {
  auto c = create_generated_context(fixture_assets());
  EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error());
  return std::move(*c);
}

TEST(GeneratedContext, HoldsTheIdentityAndOneMainWindow) {
  ApplicationContext c = context();
  const BuiltInConfig& cfg = c.configuration;
  EXPECT_EQ(cfg.app_name, "Ostrel");
  EXPECT_EQ(cfg.executable_name, "Ostrel");
  EXPECT_EQ(cfg.app_version, "1.0.4");
  EXPECT_EQ(cfg.app_id.size(), 18u);
  EXPECT_TRUE(cfg.app_id.ends_with(".main"));
  // The text after the first dot must be the company name from the build and then ".main". If
  // there were no dot, npos + 1 would wrap to 0 and the whole id would be compared, which then
  // fails.
  EXPECT_EQ(cfg.app_id.substr(cfg.app_id.find('.') + 1),
            std::string(OSTREL_COMPANY_NAME) + ".main");
  EXPECT_EQ(cfg.content_security_policy, content_security_policy);
  EXPECT_EQ(cfg.dev_server_url.scheme, "http");
  EXPECT_EQ(cfg.dev_server_url.authority, "localhost:1420");
  EXPECT_EQ(cfg.ui_dist_folder, "../dist");
  EXPECT_EQ(cfg.package_icons, (std::vector<std::filesystem::path>{
                                   "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                   "icons/icon.icns", "icons/icon.ico"}));

  ASSERT_EQ(cfg.window_list.size(), 1u);
  const WindowRecord& w = cfg.window_list[0];
  // A default-built record is the reference for some of the fields that the main window leaves
  // alone, so those checks follow a change of the defaults.
  WindowRecord defaults;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Ostrel");
  EXPECT_EQ(w.width, 640);
  EXPECT_EQ(w.height, 460);
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.maximizable);
  EXPECT_FALSE(w.minimizable);
  EXPECT_FALSE(w.drag_drop_enabled);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_TRUE(w.hidden_title);
  // Comparing with an engaged optional tells an explicit true from a setting that was left unset.
  EXPECT_EQ(w.devtools, std::optional<bool>(true));
  // Everything else keeps the defaults: created, visible, focused, decorated, closable.
  EXPECT_TRUE(w.create && w.visible && w.focus && w.decorations && w.closable);
  EXPECT_EQ(w.center, defaults.center);
  EXPECT_EQ(w.use_https_scheme, defaults.use_https_scheme);
  EXPECT_EQ(w.incognito, defaults.incognito);
  EXPECT_FALSE(w.x.has_value() || w.y.has_value() || w.min_width.has_value());
}

TEST(GeneratedContext, PackageDetailsCarryTheParsedVersion) {
  ApplicationContext c = context();
  EXPECT_EQ(c.package_details.name, "Ostrel");
  // Nothing follows the three numbers in 1.0.4, so both text fields have to be empty.
  EXPECT_EQ(c.package_details.version, (SemanticVersion{1, 0, 4, "", ""}));
  EXPECT_EQ(c.package_details.version.to_string(), "1.0.4");
  EXPECT_EQ(c.package_details.authors, "Ostrel");
  EXPECT_EQ(c.package_details.description, "Ostrel app");
  EXPECT_EQ(c.package_details.package_name, "Ostrel");
}

TEST(GeneratedContext, UpdaterIsTheOnlyFacilityEntry) {
  ApplicationContext c = context();
  const auto& facilities = c.configuration.facility_config;
  ASSERT_EQ(facilities.size(), 1u);
  const json::Value& updater = facilities.at("updater");
  ASSERT_TRUE(updater.is_object());
  std::vector<std::string> keys;
  // Collecting the keys also fixes their order and shows any extra entry, which looking up the
  // three names would miss.
  for (const auto& [k, v] : updater.as_object()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));

  const json::Array& endpoints = updater.find("endpoints")->as_array();
  ASSERT_EQ(endpoints.size(), 1u);
  auto url = parse_absolute_url(endpoints[0].as_string());
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->path, "/latest.json");
  // The parsed path leaves out a query, so the raw text is checked too: it must end here, with no
  // query or fragment after it.
  EXPECT_TRUE(endpoints[0].as_string().ends_with("/latest.json"));

  const json::Object& windows = updater.find("windows")->as_object();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows.at("installMode").as_string(), "passive");
}

TEST(GeneratedContext, PublicKeyIsTheEncodedTwoLineKeyFile) {
  ApplicationContext c = context();
  const std::string& pubkey =
      c.configuration.facility_config.at("updater").find("pubkey")->as_string();
  // Base64 turns each started group of 3 bytes into 4 characters: 113 bytes make 38 groups, hence
  // 152 characters.
  ASSERT_EQ(pubkey.size(), 152u);
  std::string file = test::base64_decode(pubkey);
  // A comment line, then the 56 base64 characters of the key, each ending in a line feed.
  ASSERT_EQ(file.size(), 113u);
  // The layout is 55 characters of comment, a line feed at 55, 56 characters of key from 56 to
  // 111, and the last line feed at 112.
  EXPECT_EQ(file[55], '\n');
  EXPECT_EQ(file[112], '\n');
  std::string comment = file.substr(0, 55);
  std::string key_line = file.substr(56, 56);
  EXPECT_TRUE(comment.starts_with("untrusted comment: ")) << comment;
  std::string key = test::base64_decode(key_line);
  // 56 base64 characters without padding give 42 bytes: 2 for the algorithm mark "Ed", 8 for the
  // key id and 32 for the key itself.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  // The comment names the key id, written as hexadecimal of the id's bytes in reverse.
  std::string id;
  static const char* hex = "0123456789ABCDEF";
  // The id is in bytes 2 to 9 and is read from the last to the first. Each byte gives two digits,
  // high half first, so 0x1F is written as "1F" and the id always has 16 digits.
  for (int i = 9; i >= 2; --i) {
    auto b = static_cast<unsigned char>(key[static_cast<std::size_t>(i)]);
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  EXPECT_TRUE(comment.ends_with(id)) << comment << " / " << id;
}

TEST(GeneratedContext, ChecksCommandsWithTheMainWindowTable) {
  ApplicationContext c = context();
  EXPECT_TRUE(c.permission_authority.check("plugin:window|close", "main", {}).ok());
  EXPECT_FALSE(c.permission_authority.check("plugin:http|fetch", "main", {}).ok());
  // The exact size makes any added or dropped permission show up here, even one that the two
  // checks above don't touch.
  EXPECT_EQ(c.permission_authority.table().allowed.size(), 113u);
}

TEST(GeneratedContext, OwnsTheAssetsHandedIn) {
  ApplicationContext c = context();
  ASSERT_NE(c.assets, nullptr);
  // The assets have to stay readable after the setup hook has run.
  c.assets->on_app_setup();
  auto page = c.assets->read_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(test::bytes_text(*page),
            test::bytes_text(test::file_bytes(std::string(FIXTURE_DIST) + "/index.html")));
  EXPECT_EQ(c.assets->list_assets().size(), fixture_assets().list_assets().size());
}

// Decodes a PNG held in memory to tightly packed RGBA through libpng's simplified interface. On
// failure it returns an empty vector and leaves w and h as they were, so callers start them at 0.
std::vector<std::uint8_t> decode_png(const std::vector<std::uint8_t>& png, unsigned& w,
                                     unsigned& h) {
  // The simplified interface requires a zeroed structure with its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Reading the header fills in the file's own format, so the wanted one has to be set after that
  // and before PNG_IMAGE_SIZE, which computes width × height × 4 from it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for rows without gaps, from the top down, which matches the buffer's
  // size.
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  w = image.width;
  h = image.height;
  return rgba;
}

TEST(DefaultWindowIcon, IsTheFirstImageOfTheIconDecoded) {
  ApplicationContext c = context();
  EXPECT_EQ(c.default_window_icon.width, 32u);
  EXPECT_EQ(c.default_window_icon.height, 32u);
  // 32 × 32 pixels of 4 bytes each.
  ASSERT_EQ(c.default_window_icon.rgba.size(), 4096u);

  // The icon group holds six PNG images, 32, 16, 24, 48, 64 and 256 pixels, in that order.
  std::vector<std::uint8_t> ico = test::file_bytes(std::string(ICONS_DIR) + "/icon.ico");
  // The header takes 6 bytes and each of the six directory entries 16, so 102 bytes must be there
  // before the fields are read.
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  auto u16 = [&](std::size_t at) { return ico[at] | ico[at + 1] << 8; };
  // ICO numbers are little-endian. The upper half is made unsigned before the shift, because
  // shifting a set top bit into the sign of an int would go wrong.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  };
  // Type 1 marks an icon; the same layout with type 2 would be a cursor.
  ASSERT_EQ(u16(2), 1);
  ASSERT_EQ(u16(4), 6);
  const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
  std::vector<std::uint8_t> first_rgba;
  for (std::size_t i = 0; i < 6; ++i) {
    // Entry 2, for example, starts at 6 + 32 = 38. Within an entry the bit depth is at offset 6,
    // the image's length at 8 and its position in the file at 12.
    std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(u16(entry + 6), 32) << "bits per pixel of image " << i;
    std::vector<std::uint8_t> png(ico.begin() + u32(entry + 12),
                                  ico.begin() + u32(entry + 12) + u32(entry + 8));
    ASSERT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0) << i;
    unsigned w = 0, h = 0;
    // The size is taken from the decoded PNG, since the directory has a single byte for each side
    // and can't hold 256.
    std::vector<std::uint8_t> rgba = decode_png(png, w, h);
    EXPECT_EQ(w, sizes[i]);
    EXPECT_EQ(h, sizes[i]);
    if (i == 0) first_rgba = rgba;
  }
  std::vector<std::uint8_t> embedded(c.default_window_icon.rgba.begin(),
                                     c.default_window_icon.rgba.end());
  // Comparing pixels rather than PNG bytes shows that the embedded icon is the decoded form of
  // image 0 and not of one of the other sizes.
  EXPECT_EQ(embedded, first_rgba);
}

TEST(ParseSemanticVersion, AcceptsValidVersionsOnly) {
  // Printing must give back the pre-release and build parts unchanged. Refused are a wrong count
  // of numbers, a leading zero as in "01", a part that isn't a number, and a hyphen with nothing
  // after it.
  struct Case {
    std::string text;
    bool ok;
    std::string printed;
  } cases[] = {
      {"1.0.4", true, "1.0.4"}, {"10.20.30-rc.1+build.5", true, "10.20.30-rc.1+build.5"},
      {"1.0", false, ""},       {"1.0.4.0", false, ""},
      {"01.0.4", false, ""},    {"1.x.4", false, ""},
      {"1.0.4-", false, ""},    {"", false, ""},
  };
  for (const Case& c : cases) {
    auto v = parse_semantic_version(c.text);
    EXPECT_EQ(v.ok(), c.ok) << c.text;
    if (v.ok()) {
      EXPECT_EQ(v->to_string(), c.printed);
    }
  }
}

TEST(ParseAbsoluteUrl, NeedsSchemeAndHost) {
  struct Case {
    std::string text;
    bool ok;
    std::string path;
  } cases[] = {
      {"http://localhost:1420/", true, "/"},
      {"https://updates.example/latest.json?x=1", true, "/latest.json"},
      {"https://host", true, "/"},
      {"localhost:1420", false, ""},
      {"http:///path", false, ""},
      {"1http://host/", false, ""},
  };
  for (const Case& c : cases) {
    auto u = parse_absolute_url(c.text);
    EXPECT_EQ(u.ok(), c.ok) << c.text;
    if (u.ok()) {
      EXPECT_EQ(u->path, c.path) << c.text;
    }
  }
}

}  // namespace
}  // namespace ostrel::config

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/file_identity.h"
#include "support/links.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "support/wine.h"
#else
#include "support/mount_namespace.h"
#endif

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

std::optional<FileIdentity> id_of(const fs::path& p) {
  auto r = file_identity(p);
  EXPECT_TRUE(r.ok()) << p << ": " << (r ? "" : r.error());
  return r ? *r : std::nullopt;
}

std::optional<FileIdentity> folder_id_of(const fs::path& p) {
  auto r = folder_identity(p);
  EXPECT_TRUE(r.ok()) << p << ": " << (r ? "" : r.error());
  return r ? *r : std::nullopt;
}

bool root(const fs::path& p) {
  auto r = is_volume_root(p);
  EXPECT_TRUE(r.ok()) << p << ": " << (r ? "" : r.error());
  return r && *r;
}

TEST(FileIdentity, OneIdentityWhateverTheName) {
  test::TempDir dir;
  fs::create_directories(dir / "a" / "b");
  test::write_file(dir / "a" / "f.txt", "f");
  const auto a = id_of(dir / "a");
  ASSERT_TRUE(a.has_value());

  EXPECT_EQ(id_of(dir / "a" / "b" / ".."), a);
  EXPECT_EQ(id_of(dir.path() / "a" / ""), a);
  EXPECT_NE(id_of(dir / "a" / "b"), a);
  EXPECT_NE(id_of(dir / "a" / "f.txt"), a);
  EXPECT_EQ(id_of(dir / "missing"), std::nullopt);
  EXPECT_EQ(id_of(dir / "a" / "f.txt" / "below"), std::nullopt);

  // Only a folder that is not a link has a folder identity.
  EXPECT_EQ(folder_id_of(dir / "a"), a);
  EXPECT_EQ(folder_id_of(dir / "a" / "f.txt"), std::nullopt);
  EXPECT_EQ(folder_id_of(dir / "missing"), std::nullopt);
  if (test::folder_link(dir / "a", dir / "link")) {
    EXPECT_EQ(id_of(dir / "link"), a);
    EXPECT_EQ(folder_id_of(dir / "link"), std::nullopt);
  }
#ifdef _WIN32
  // Wine's drive Z: names the same folder another way, as a mapped drive does on Windows.
  if (test::under_wine()) {
    EXPECT_EQ(id_of(test::wine_z_name(dir / "a")), a);
    EXPECT_EQ(folder_id_of(test::wine_z_name(dir / "a")), a);
  }
#endif
}

TEST(VolumeRoot, RootsOfDrivesAndMountsAndNothingBelow) {
  test::TempDir dir;
  fs::create_directory(dir / "sub");
  EXPECT_TRUE(root(dir.path().root_path()));
  EXPECT_FALSE(root(dir.path()));
  EXPECT_FALSE(root(dir / "sub"));
  EXPECT_FALSE(is_volume_root(dir / "missing").ok());
#ifdef _WIN32
  if (test::under_wine()) {
    EXPECT_TRUE(root(L"Z:\\"));
    // The root of drive C: reached through drive Z: is still a drive's root.
    EXPECT_TRUE(root(test::wine_z_name(L"C:\\")));
    EXPECT_FALSE(root(test::wine_z_name(dir / "sub")));
  }
#else
  // A folder mounted again elsewhere in the same file system: only the mount tells.
  const int code = test::in_mount_namespace([&] {
    fs::create_directory(dir / "again");
    if (!test::bind_mount(dir / "sub", dir / "again")) return 2;
    const auto r = is_volume_root(dir / "again");
    return r && *r ? 0 : 1;
  });
  if (code == test::kNoMountNamespace) GTEST_SKIP() << "no mount namespace on this system";
  EXPECT_EQ(code, 0);
#endif
}

}  // namespace
}  // namespace ostrel::platform

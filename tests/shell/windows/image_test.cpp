// Built-in images decoded and made into icons with the system's own means.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "shell/image.h"
#include "shell/win32/icon.h"

using namespace ostrel::shell;

namespace {

std::vector<std::uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageTest, TheTrayPngDecodesToStraightRgbaAndBecomesAnIcon) {
  const auto png = read_bytes(OSTREL_TEST_TRAY_PNG);
  ASSERT_FALSE(png.empty());
  auto image = decode_png(png);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->width, 44);
  EXPECT_EQ(image->height, 44);
  ASSERT_EQ(image->rgba.size(), 44u * 44u * 4u);
  // A white mark shaped by its alpha: opaque pixels are white, and some are transparent.
  bool opaque = false, transparent = false;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    if (image->rgba[i + 3] == 255) {
      opaque = true;
      EXPECT_EQ(image->rgba[i], 255);
    }
    if (image->rgba[i + 3] == 0) transparent = true;
  }
  EXPECT_TRUE(opaque && transparent);

  HICON icon = win32::icon_from_rgba(*image, 16);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 16);
  EXPECT_EQ(bitmap.bmHeight, 16);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

TEST(ImageTest, NotAPngIsAnError) {
  const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(decode_png(junk).ok());
}

TEST(ImageTest, ScalingDownAveragesAndTransparentPixelsLendNoColour) {
  // One opaque red pixel beside three transparent green ones.
  RgbaImage image{2, 2, {255, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0}};
  RgbaImage one = win32::scale_rgba(image, 1, 1);
  EXPECT_EQ(one.rgba, (std::vector<std::uint8_t>{255, 0, 0, 64}));
}

}  // namespace

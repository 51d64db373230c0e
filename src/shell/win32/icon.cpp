/*
 * Turns straight-alpha RGBA images into Win32 icons of a requested size. icon_from_rgba checks the
 * image, has scale_rgba resample it when its size differs, and copies the result into a 32-bit
 * bitmap in the channel order GDI expects. That bitmap and an empty mask then become the icon. No
 * state is kept between calls, and the temporary GDI objects are released before returning.
 */
#include "shell/win32/icon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ostrel::shell::win32 {

// An empty source gives a fully transparent image of the requested size. Enlarging takes the same
// path: each target pixel then covers less than one source pixel.
RgbaImage scale_rgba(const RgbaImage& image, int width, int height) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;
  // Each target pixel averages the source area it covers, weighted by alpha so that transparent
  // pixels lend no colour to the edges.
  for (int y = 0; y < height; ++y) {
    // The target row covers source rows y0 to y1, with fractions. Three source pixels scaled to
    // two give the spans 0 to 1.5 and 1.5 to 3, so the middle one counts half in each.
    const double y0 = static_cast<double>(y) * image.height / height;
    const double y1 = static_cast<double>(y + 1) * image.height / height;
    for (int x = 0; x < width; ++x) {
      const double x0 = static_cast<double>(x) * image.width / width;
      const double x1 = static_cast<double>(x + 1) * image.width / width;
      double sum[4] = {0, 0, 0, 0};
      double area = 0;
      const int sy_end = std::min(image.height, static_cast<int>(std::ceil(y1)));
      const int sx_end = std::min(image.width, static_cast<int>(std::ceil(x1)));
      for (int sy = static_cast<int>(y0); sy < sy_end; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < sx_end; ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          if (w <= 0) continue;
          const auto* p = &image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
          const double a = p[3] / 255.0;
          // Colour is summed times alpha and divided by the summed alpha below. Opaque red beside
          // an equal area of transparent pixels stays 255 red, with alpha 128.
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * a * w;
          sum[3] += a * w;
          area += w;
        }
      }
      auto* q = &out.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      // With no alpha there is no colour to recover and the division would be by zero; the pixel
      // keeps its zeros.
      if (area <= 0 || sum[3] <= 0) continue;
      for (int c = 0; c < 3; ++c) {
        q[c] = static_cast<std::uint8_t>(std::clamp(sum[c] / sum[3] + 0.5, 0.0, 255.0));
      }
      q[3] = static_cast<std::uint8_t>(std::clamp(sum[3] / area * 255.0 + 0.5, 0.0, 255.0));
    }
  }
  return out;
}

HICON icon_from_rgba(const RgbaImage& image, int size) {
  if (image.width <= 0 || image.height <= 0 || size <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return nullptr;
  }
  const RgbaImage scaled =
      (image.width == size && image.height == size) ? image : scale_rgba(image, size, size);
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // rows from the top
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  // Read as little-endian 32-bit values, these masks put the bytes in memory as B, G, R, A, which
  // is why the copy below swaps red and blue.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return nullptr;
  auto* bgra = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < scaled.rgba.size(); i += 4) {
    bgra[i] = scaled.rgba[i + 2];
    bgra[i + 1] = scaled.rgba[i + 1];
    bgra[i + 2] = scaled.rgba[i];
    bgra[i + 3] = scaled.rgba[i + 3];
  }
  // The alpha channel decides; the mask is only required to exist.
  std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>((size + 15) / 16 * 2) * size, 0);
  // Mask rows are padded to 16 bits: a 20 pixel row takes (20 + 15) / 16 * 2 = 4 bytes.
  HBITMAP mask = CreateBitmap(size, size, 1, 1, mask_bits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return icon;
}

}  // namespace ostrel::shell::win32

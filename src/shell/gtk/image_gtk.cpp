/*
 * Turns PNG bytes in memory into tightly packed RGBA rows by way of a gdk-pixbuf loader.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/image.h"

namespace ostrel::shell {

Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return Err(std::string("no PNG decoder"));
  GError* error = nullptr;
  // Closing marks the end of the data, so a truncated image can fail here although its bytes were
  // accepted.
  bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  if (!ok) {
    std::string message = error ? error->message : "cannot decode PNG";
    if (error) g_error_free(error);
    g_object_unref(loader);
    return Err(message);
  }
  // The pixbuf is borrowed from the loader, which must therefore live until the pixels are copied.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!pixbuf) {
    g_object_unref(loader);
    return Err(std::string("cannot decode PNG"));
  }
  RgbaImage image;
  image.width = gdk_pixbuf_get_width(pixbuf);
  image.height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    // Rows may be padded: three RGB pixels take 9 bytes but can have a stride of 12, so each row
    // starts at a multiple of the stride.
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < image.width; ++x) {
      const guchar* p = row + x * channels;
      // Without an alpha channel the pixel becomes opaque.
      image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guchar{255}});
    }
  }
  g_object_unref(loader);
  return image;
}

}  // namespace ostrel::shell

// PNG decoding through the Windows Imaging Component.

// clang-format off
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>
// clang-format on

#include "platform/os_error.h"
#include "shell/image.h"

namespace ostrel::shell {
namespace {

using Microsoft::WRL::ComPtr;

// Only the low 16 bits go to the message lookup: 0x80070002, a Win32 error wrapped in an HRESULT,
// is looked up as 2.
std::string hresult_text(HRESULT hr) {
  return platform::os_error_text(static_cast<int>(HRESULT_CODE(hr)));
}

// COM for the calling thread, for as long as this lives; a thread that already has it keeps its.
class ComScope {
 public:
  // On a thread already in a single-threaded apartment this fails, yet COM stays usable there.
  // Keeping the result stops the destructor from undoing an initialisation that is not its own.
  // S_FALSE (already initialised the same way) counts as success and needs its matching
  // CoUninitialize.
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

}  // namespace

Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  // Declared before the COM pointers so that it is destroyed after them: they must be released
  // while COM is still initialised.
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr =
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IWICImagingFactory, reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr)) return Err(hresult_text(hr));
  ComPtr<IWICStream> stream;
  // From here each step runs only if the one before succeeded, so the first failure reaches the
  // single check after GetSize.
  hr = factory->CreateStream(stream.GetAddressOf());
  if (SUCCEEDED(hr)) {
    // The stream reads the caller's bytes in place, so `png` has to stay valid until the pixels
    // are copied.
    hr =
        stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()));
  }
  ComPtr<IWICBitmapDecoder> decoder;
  if (SUCCEEDED(hr)) {
    hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          decoder.GetAddressOf());
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.GetAddressOf());
  // Straight (not premultiplied) RGBA, whatever the file holds.
  ComPtr<IWICBitmapSource> converted;
  if (SUCCEEDED(hr)) {
    hr =
        WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.Get(), converted.GetAddressOf());
  }
  UINT width = 0, height = 0;
  if (SUCCEEDED(hr)) hr = converted->GetSize(&width, &height);
  if (FAILED(hr)) return Err("cannot decode PNG: " + hresult_text(hr));

  RgbaImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  // Rows are packed without padding, as icon_from_rgba requires: 3 x 2 pixels take 24 bytes.
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  hr = converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()),
                             image.rgba.data());
  if (FAILED(hr)) return Err("cannot decode PNG: " + hresult_text(hr));
  return image;
}

}  // namespace ostrel::shell

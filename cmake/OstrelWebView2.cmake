# The WebView2 SDK for the Windows build: fetched from NuGet into the build folder when the build is
# configured, unless scripts/setup fetched it already. Only its build/native files are used: the
# headers and the loader DLL, which is shipped beside the executable and loaded at run time.
#
# Defines the interface target ostrel_webview2_sdk and OSTREL_WEBVIEW2_LOADER_DLL.

include(WindowsInputs)
ostrel_restore_webview2(${CMAKE_BINARY_DIR}/nuget webview2_native)

# WebView2.h includes EventToken.h; MinGW ships it in lower case.
set(webview2_forward ${CMAKE_BINARY_DIR}/webview2_include)
file(WRITE ${webview2_forward}/EventToken.h "#include <eventtoken.h>\n")

add_library(ostrel_webview2_sdk INTERFACE)
# System headers: the SDK's own code is not held to our warning flags.
target_include_directories(ostrel_webview2_sdk SYSTEM INTERFACE
  ${webview2_native}/include ${webview2_forward})
set(OSTREL_WEBVIEW2_LOADER_DLL ${webview2_native}/x64/WebView2Loader.dll CACHE INTERNAL
  "The WebView2 loader shipped beside the executable")

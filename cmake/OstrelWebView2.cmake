# The WebView2 SDK for the Windows build: restored from NuGet with the machine's dotnet client into
# the build folder when the build is configured. Only its build/native files are used: the headers
# and the loader DLL, which is shipped beside the executable and loaded at run time.
#
# Defines the interface target ostrel_webview2_sdk and OSTREL_WEBVIEW2_LOADER_DLL.

set(OSTREL_WEBVIEW2_VERSION 1.0.3719.77)
# SHA-512 of the .nupkg, so a changed package is never built in.
set(OSTREL_WEBVIEW2_SHA512
  0a9abb1068228e208dd258354654d9b99711933ca8fd4494f5c1093123e1e851b83cb8e64c4a49e4d2ae26a434e8e36755501109c4cb7f7d488e3845254ac0a7)

set(webview2_root ${CMAKE_BINARY_DIR}/nuget)
set(webview2_package ${webview2_root}/packages/microsoft.web.webview2/${OSTREL_WEBVIEW2_VERSION})
set(webview2_native ${webview2_package}/build/native)

if(NOT EXISTS ${webview2_native}/include/WebView2.h)
  find_program(OSTREL_DOTNET dotnet)
  if(NOT OSTREL_DOTNET)
    message(FATAL_ERROR "The WebView2 SDK is restored with dotnet, which is not installed. "
      "Configure with -DOSTREL_WEBVIEW2=OFF to build without the web view.")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/webview2/webview2_sdk.proj
    ${webview2_root}/webview2_sdk.proj @ONLY)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${OSTREL_WEBVIEW2_VERSION} from NuGet")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${OSTREL_DOTNET} restore ${webview2_root}/webview2_sdk.proj
            --packages ${webview2_root}/packages
    WORKING_DIRECTORY ${webview2_root}
    RESULT_VARIABLE restored
    OUTPUT_VARIABLE restore_output
    ERROR_VARIABLE restore_output)
  if(NOT restored EQUAL 0 OR NOT EXISTS ${webview2_native}/include/WebView2.h)
    message(FATAL_ERROR "Restoring the WebView2 SDK failed:\n${restore_output}\n"
      "Configure with -DOSTREL_WEBVIEW2=OFF to build without the web view.")
  endif()
endif()

set(webview2_nupkg
  ${webview2_package}/microsoft.web.webview2.${OSTREL_WEBVIEW2_VERSION}.nupkg)
file(SHA512 ${webview2_nupkg} webview2_sha512)
if(NOT webview2_sha512 STREQUAL OSTREL_WEBVIEW2_SHA512)
  file(REMOVE_RECURSE ${webview2_package})
  message(FATAL_ERROR "The restored WebView2 package does not match its pinned SHA-512; removed it.")
endif()

# WebView2.h includes EventToken.h; MinGW ships it in lower case.
set(webview2_forward ${CMAKE_BINARY_DIR}/webview2_include)
file(WRITE ${webview2_forward}/EventToken.h "#include <eventtoken.h>\n")

add_library(ostrel_webview2_sdk INTERFACE)
# System headers: the SDK's own code is not held to our warning flags.
target_include_directories(ostrel_webview2_sdk SYSTEM INTERFACE
  ${webview2_native}/include ${webview2_forward})
set(OSTREL_WEBVIEW2_LOADER_DLL ${webview2_native}/x64/WebView2Loader.dll CACHE INTERNAL
  "The WebView2 loader shipped beside the executable")

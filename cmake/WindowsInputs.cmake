# What the Windows build downloads: Debian's source packages of its libraries and the WebView2
# SDK. `scripts/setup` fetches both ahead (cmake -P cmake/FetchWindowsInputs.cmake), so building
# and testing need no network afterwards; configuring fetches whatever is still missing.

set(OSTREL_DEBIAN_RELEASE bookworm)
set(OSTREL_WINDOWS_DEBIAN_SOURCES brotli libsodium libzstd xz-utils bzip2)

set(OSTREL_WEBVIEW2_VERSION 1.0.3719.77)
# SHA-512 of the .nupkg, so a changed package is never built in.
set(OSTREL_WEBVIEW2_SHA512
  0a9abb1068228e208dd258354654d9b99711933ca8fd4494f5c1093123e1e851b83cb8e64c4a49e4d2ae26a434e8e36755501109c4cb7f7d488e3845254ac0a7)

# Downloads source package `package` (its .dsc and archives, checked by apt against the signed
# index) into `dir` unless a .dsc is there already; sets `out_dsc` to the .dsc's path.
function(ostrel_fetch_debian_source package dir out_dsc)
  file(GLOB dsc ${dir}/*.dsc)
  if(NOT dsc)
    message(STATUS "Fetching Debian's source package ${package}/${OSTREL_DEBIAN_RELEASE}")
    file(MAKE_DIRECTORY ${dir})
    execute_process(
      COMMAND apt-get source -qq --download-only --only-source
              ${package}/${OSTREL_DEBIAN_RELEASE}
      WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    file(GLOB dsc ${dir}/*.dsc)
    if(NOT rc EQUAL 0 OR NOT dsc)
      message(FATAL_ERROR "apt-get source ${package} failed (${rc}): ${out}\n"
        "scripts/setup adds the deb-src entry it needs.")
    endif()
  endif()
  list(GET dsc 0 first)
  set(${out_dsc} ${first} PARENT_SCOPE)
endfunction()

# Restores the WebView2 SDK with the machine's dotnet client under `root` unless it is there;
# sets `out_native` to the package's build/native folder after checking its SHA-512.
function(ostrel_restore_webview2 root out_native)
  set(package ${root}/packages/microsoft.web.webview2/${OSTREL_WEBVIEW2_VERSION})
  set(native ${package}/build/native)
  if(NOT EXISTS ${native}/include/WebView2.h)
    find_program(OSTREL_DOTNET dotnet)
    if(NOT OSTREL_DOTNET)
      message(FATAL_ERROR "The WebView2 SDK is restored with dotnet, which is not installed. "
        "Configure with -DOSTREL_WEBVIEW2=OFF to build without the web view.")
    endif()
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/webview2/webview2_sdk.proj
      ${root}/webview2_sdk.proj @ONLY)
    message(STATUS "Restoring Microsoft.Web.WebView2 ${OSTREL_WEBVIEW2_VERSION} from NuGet")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
              DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
              ${OSTREL_DOTNET} restore ${root}/webview2_sdk.proj --packages ${root}/packages
      WORKING_DIRECTORY ${root}
      RESULT_VARIABLE restored
      OUTPUT_VARIABLE restore_output
      ERROR_VARIABLE restore_output)
    if(NOT restored EQUAL 0 OR NOT EXISTS ${native}/include/WebView2.h)
      message(FATAL_ERROR "Restoring the WebView2 SDK failed:\n${restore_output}\n"
        "Configure with -DOSTREL_WEBVIEW2=OFF to build without the web view.")
    endif()
  endif()
  file(SHA512 ${package}/microsoft.web.webview2.${OSTREL_WEBVIEW2_VERSION}.nupkg sha512)
  if(NOT sha512 STREQUAL OSTREL_WEBVIEW2_SHA512)
    file(REMOVE_RECURSE ${package})
    message(FATAL_ERROR
      "The restored WebView2 package does not match its pinned SHA-512; removed it.")
  endif()
  set(${out_native} ${native} PARENT_SCOPE)
endfunction()

# What the Windows build downloads: Debian's source packages of its libraries and the WebView2
# SDK. `scripts/setup` fetches both ahead (cmake -P cmake/FetchWindowsInputs.cmake), so building
# and testing need no network afterwards; configuring fetches whatever is still missing.

set(OSTREL_DEBIAN_RELEASE bookworm)
set(OSTREL_WINDOWS_DEBIAN_SOURCES brotli libsodium libzstd xz-utils bzip2)

set(OSTREL_WEBVIEW2_VERSION 1.0.3719.77)
# The NuGet registry's flat-container address (a package at <id>/<version>/<id>.<version>.nupkg,
# the id in lower case).
set(OSTREL_NUGET_FLAT_CONTAINER https://api.nuget.org/v3-flatcontainer)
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

# Fetches the WebView2 SDK package under `root` unless it is there (a NuGet package is a ZIP that
# the registry serves over HTTPS), checks it against its pinned SHA-512 before anything of it is
# unpacked, and sets `out_native` to the package's build/native folder.
function(ostrel_restore_webview2 root out_native)
  set(id microsoft.web.webview2)
  set(package ${root}/packages/${id}/${OSTREL_WEBVIEW2_VERSION})
  set(nupkg ${package}/${id}.${OSTREL_WEBVIEW2_VERSION}.nupkg)
  set(native ${package}/build/native)
  if(NOT EXISTS ${native}/include/WebView2.h)
    set(url "${OSTREL_NUGET_FLAT_CONTAINER}/${id}/${OSTREL_WEBVIEW2_VERSION}/${id}.${OSTREL_WEBVIEW2_VERSION}.nupkg")
    set(part ${root}/${id}.${OSTREL_WEBVIEW2_VERSION}.nupkg.part)
    message(STATUS "Fetching Microsoft.Web.WebView2 ${OSTREL_WEBVIEW2_VERSION} from NuGet")
    file(DOWNLOAD ${url} ${part} TLS_VERIFY ON STATUS status)
    list(GET status 0 code)
    if(NOT code EQUAL 0)
      list(GET status 1 reason)
      file(REMOVE ${part})
      message(FATAL_ERROR "Fetching the WebView2 SDK from ${url} failed: ${reason}\n"
        "Configure with -DOSTREL_WEBVIEW2=OFF to build without the web view.")
    endif()
    file(SHA512 ${part} sha512)
    if(NOT sha512 STREQUAL OSTREL_WEBVIEW2_SHA512)
      file(REMOVE ${part})
      message(FATAL_ERROR "The WebView2 package from ${url} does not match its pinned SHA-512; "
        "nothing of it was kept.")
    endif()
    # Only what the build uses; the package itself stays beside it, as a restore leaves it.
    file(REMOVE_RECURSE ${package})
    file(ARCHIVE_EXTRACT INPUT ${part} DESTINATION ${package} PATTERNS build/native)
    file(RENAME ${part} ${nupkg})
    if(NOT EXISTS ${native}/include/WebView2.h)
      message(FATAL_ERROR "The WebView2 package holds no build/native/include/WebView2.h.")
    endif()
  endif()
  file(SHA512 ${nupkg} sha512)
  if(NOT sha512 STREQUAL OSTREL_WEBVIEW2_SHA512)
    file(REMOVE_RECURSE ${package})
    message(FATAL_ERROR
      "The WebView2 package in ${package} does not match its pinned SHA-512; removed it.")
  endif()
  set(${out_native} ${native} PARENT_SCOPE)
endfunction()

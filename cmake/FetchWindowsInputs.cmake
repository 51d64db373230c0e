# cmake -DOSTREL_BUILD_DIR=<the windows preset's build folder> -P cmake/FetchWindowsInputs.cmake
# Downloads what configuring the Windows build would, into the same places.
include(${CMAKE_CURRENT_LIST_DIR}/WindowsInputs.cmake)
if(NOT OSTREL_BUILD_DIR)
  message(FATAL_ERROR "OSTREL_BUILD_DIR is not set")
endif()
foreach(package IN LISTS OSTREL_WINDOWS_DEBIAN_SOURCES)
  ostrel_fetch_debian_source(${package} ${OSTREL_BUILD_DIR}/deps/sources/${package} dsc)
endforeach()
ostrel_restore_webview2(${OSTREL_BUILD_DIR}/nuget native)

# The build machine's part of a cross build, built with its own compiler in build-folder/host
# from the same sources: the build-time tools (embed_ui_assets, embed_icon_rgba), and the POSIX
# unpacking and updater tests, whose run records what the archivers and the signing tool of this
# machine make for the Windows tests (tests/support/recorded_runs.h), and the TLS front of the
# Windows tests' HTTPS server (tests/support/tls_front).
#
# OSTREL_HOST_BUILD names a native build of this source tree that is already configured (scripts/test
# builds build/ first): the cross build then has these targets built there, up to date already,
# instead of configuring and compiling them a second time.
include(ExternalProject)
set(OSTREL_HOST_BUILD "" CACHE PATH
  "A configured native build folder of this source tree to take the host tools from (default: host/)")
if(OSTREL_HOST_BUILD)
  if(NOT EXISTS ${OSTREL_HOST_BUILD}/CMakeCache.txt)
    message(FATAL_ERROR "OSTREL_HOST_BUILD: ${OSTREL_HOST_BUILD} is no configured build folder")
  endif()
  set(host_build ${OSTREL_HOST_BUILD})
  # Its own configuration stays as it is.
  set(host_configure CONFIGURE_COMMAND "")
else()
  set(host_build ${CMAKE_BINARY_DIR}/host)
  set(host_configure CMAKE_ARGS -DOSTREL_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
endif()
set(OSTREL_EMBED_UI_ASSETS ${host_build}/host-tools/embed_ui_assets CACHE INTERNAL "")
set(OSTREL_EMBED_ICON_RGBA ${host_build}/host-tools/embed_icon_rgba CACHE INTERNAL "")
set(OSTREL_HOST_UNPACK_TEST ${host_build}/tests/unpack_test CACHE INTERNAL "")
set(OSTREL_HOST_UPDATER_TEST ${host_build}/tests/updater_test CACHE INTERNAL "")
set(OSTREL_TLS_FRONT ${host_build}/tests/ostrel_tls_front CACHE INTERNAL "")
ExternalProject_Add(ostrel_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${host_build}
  ${host_configure}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_build}
    --target embed_ui_assets embed_icon_rgba unpack_test updater_test ostrel_tls_front
  INSTALL_COMMAND ""
  # The host build knows what changed.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${OSTREL_EMBED_UI_ASSETS} ${OSTREL_EMBED_ICON_RGBA} ${OSTREL_HOST_UNPACK_TEST}
    ${OSTREL_HOST_UPDATER_TEST} ${OSTREL_TLS_FRONT})

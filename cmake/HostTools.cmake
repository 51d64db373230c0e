# The build machine's part of a cross build, built with its own compiler in build-folder/host
# from the same sources: the build-time tools (embed_ui_assets, embed_icon_rgba), and the POSIX
# unpacking and updater tests, whose run records what the archivers and the signing tool of this
# machine make for the Windows tests (tests/support/recorded_runs.h), and the TLS front of the
# Windows tests' HTTPS server (tests/support/tls_front).
include(ExternalProject)
set(host_build ${CMAKE_BINARY_DIR}/host)
set(OSTREL_EMBED_UI_ASSETS ${host_build}/host-tools/embed_ui_assets CACHE INTERNAL "")
set(OSTREL_EMBED_ICON_RGBA ${host_build}/host-tools/embed_icon_rgba CACHE INTERNAL "")
set(OSTREL_HOST_UNPACK_TEST ${host_build}/tests/unpack_test CACHE INTERNAL "")
set(OSTREL_HOST_UPDATER_TEST ${host_build}/tests/updater_test CACHE INTERNAL "")
set(OSTREL_TLS_FRONT ${host_build}/tests/ostrel_tls_front CACHE INTERNAL "")
ExternalProject_Add(ostrel_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${host_build}
  CMAKE_ARGS -DOSTREL_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_build}
    --target embed_ui_assets embed_icon_rgba unpack_test updater_test ostrel_tls_front
  INSTALL_COMMAND ""
  # The host build knows what changed.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${OSTREL_EMBED_UI_ASSETS} ${OSTREL_EMBED_ICON_RGBA} ${OSTREL_HOST_UNPACK_TEST}
    ${OSTREL_HOST_UPDATER_TEST} ${OSTREL_TLS_FRONT})

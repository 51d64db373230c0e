# The build-time tools (embed_ui_assets, embed_icon_rgba) for a cross build: taken from a native
# build given as OSTREL_HOST_TOOLS_DIR, or else built here from the same sources with the build
# machine's compiler, in build-folder/host.
set(OSTREL_HOST_TOOLS_DIR "" CACHE PATH
  "Folder with embed_ui_assets and embed_icon_rgba built for the build machine (empty: build them)")
if(OSTREL_HOST_TOOLS_DIR)
  set(OSTREL_EMBED_UI_ASSETS ${OSTREL_HOST_TOOLS_DIR}/embed_ui_assets CACHE INTERNAL "")
  set(OSTREL_EMBED_ICON_RGBA ${OSTREL_HOST_TOOLS_DIR}/embed_icon_rgba CACHE INTERNAL "")
  return()
endif()

include(ExternalProject)
set(host_build ${CMAKE_BINARY_DIR}/host)
set(OSTREL_EMBED_UI_ASSETS ${host_build}/host-tools/embed_ui_assets CACHE INTERNAL "")
set(OSTREL_EMBED_ICON_RGBA ${host_build}/host-tools/embed_icon_rgba CACHE INTERNAL "")
ExternalProject_Add(ostrel_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${host_build}
  CMAKE_ARGS -DOSTREL_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_build} --target embed_ui_assets embed_icon_rgba
  INSTALL_COMMAND ""
  # The tools' own build knows what changed.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${OSTREL_EMBED_UI_ASSETS} ${OSTREL_EMBED_ICON_RGBA})

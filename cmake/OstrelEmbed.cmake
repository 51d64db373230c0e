# ostrel_embed_ui_assets(<target> DIST <folder> [FUNCTION <name>] [DEPENDS <files>...])
# Builds a static library whose generated source holds the files of <folder> as embedded tables,
# reached through `ostrel::config::AssetStore ostrel::config::<name>()` (default embedded_assets).
function(ostrel_embed_ui_assets target)
  cmake_parse_arguments(E "" "DIST;FUNCTION" "DEPENDS" ${ARGN})
  if(NOT E_FUNCTION)
    set(E_FUNCTION embedded_assets)
  endif()
  # Folders that exist at configure time (test fixtures) are tracked file by file; a folder made
  # by the page build is tracked through that build's DEPENDS.
  file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS ${E_DIST}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${OSTREL_EMBED_UI_ASSETS} ${E_DIST} ${out} ${E_FUNCTION}
    DEPENDS ${OSTREL_EMBED_UI_ASSETS} ${dist_files} ${E_DEPENDS}
    COMMENT "Embedding the user interface from ${E_DIST}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC ostrel_config PRIVATE ostrel_options)
endfunction()

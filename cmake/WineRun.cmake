# Windows programs of the cross build (tests, benchmarks) run under Wine through a wrapper with a
# fixed prefix under the build folder: `build-windows/wine-run program.exe args...`.
find_program(OSTREL_WINE wine)
if(NOT OSTREL_WINE)
  message(FATAL_ERROR "wine is needed to run the Windows tests (run scripts/setup)")
endif()
set(OSTREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

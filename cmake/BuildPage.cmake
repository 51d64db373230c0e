# Builds the page (npm run build) into OUT_DIR/dist unless it is there already, built from the same
# inputs: the build settings, the npm lock and every file under ui/ that the page is made of.
# Every build folder whose settings are the same shares one OUT_DIR (the default, sanitizer, fuzz
# and Windows builds), so the page is built once for them; a lock keeps two builds from writing it
# at once.
#
#   cmake -DUI_DIR=<ui> -DOUT_DIR=<folder> -DSETTINGS=<build_settings.json> -DSTAMP=<file>
#         -DNPM=<npm> [-DNODE_ENV=PATH=...] -P BuildPage.cmake
foreach(var UI_DIR OUT_DIR SETTINGS STAMP NPM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BuildPage.cmake: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${OUT_DIR})
file(LOCK ${OUT_DIR}/.lock GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "The page's build folder ${OUT_DIR} stayed locked: ${locked}")
endif()

# What the page is made of, named and hashed, so that a change, a new or a removed file counts.
file(GLOB_RECURSE inputs LIST_DIRECTORIES false RELATIVE ${UI_DIR}
  ${UI_DIR}/src/* ${UI_DIR}/public/*)
file(GLOB top RELATIVE ${UI_DIR} ${UI_DIR}/*.html ${UI_DIR}/*.json ${UI_DIR}/*.ts)
list(APPEND inputs ${top})
list(SORT inputs)
set(manifest "settings ")
file(SHA256 ${SETTINGS} hash)
string(APPEND manifest "${hash}\n")
foreach(input IN LISTS inputs)
  file(SHA256 ${UI_DIR}/${input} hash)
  string(APPEND manifest "${input} ${hash}\n")
endforeach()
string(SHA256 key "${manifest}")

set(built_stamp ${OUT_DIR}/built-from)
if(EXISTS ${built_stamp} AND EXISTS ${OUT_DIR}/dist/index.html)
  file(READ ${built_stamp} built_key)
  if(built_key STREQUAL key)
    # This build folder's stamp only tells its own build that the page is current.
    file(TOUCH ${STAMP})
    return()
  endif()
endif()

file(REMOVE ${built_stamp})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${NODE_ENV} OSTREL_BUILD_SETTINGS=${SETTINGS}
    OSTREL_UI_OUT_DIR=${OUT_DIR}/dist ${NPM} run build --silent
  WORKING_DIRECTORY ${UI_DIR}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Building the page failed (npm run build: ${rc}); run scripts/setup if its "
    "npm packages are missing")
endif()
file(WRITE ${built_stamp} "${key}")
file(TOUCH ${STAMP})

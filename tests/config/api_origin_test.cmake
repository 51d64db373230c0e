cmake_minimum_required(VERSION 3.25)
# Which API origins a build takes: https everywhere, plain http only to this machine and only in a
# build with the development option. Run with cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/OstrelApiOrigin.cmake)

# origin | taken by a default build | taken by a development build
set(cases
  "https://api.ostrel.studio|1|1"
  "https://api.ostrel.studio:8443|1|1"
  "https://api.ostrel.studio/v1|0|0"
  "http://127.0.0.1:8731|0|1"
  "http://127.1.2.3|0|1"
  "http://localhost:8731|0|1"
  "http://[::1]:8731|0|1"
  "http://127.0.0.1:8731/api|0|0"
  "http://127.0.0.1.example.com|0|0"
  "http://localhost.example.com:80|0|0"
  "http://10.0.0.5:8731|0|0"
  "http://api.ostrel.studio|0|0"
  "ftp://127.0.0.1|0|0")
set(failures 0)
foreach(c ${cases})
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 origin)
  list(GET fields 1 default_takes)
  list(GET fields 2 dev_takes)
  foreach(build default dev)
    if(build STREQUAL "dev")
      set(dev ON)
      set(expected ${dev_takes})
    else()
      set(dev OFF)
      set(expected ${default_takes})
    endif()
    ostrel_api_origin_error(error "${origin}" ${dev})
    if(error)
      set(taken 0)
    else()
      set(taken 1)
    endif()
    if(NOT taken EQUAL expected)
      message(SEND_ERROR "${build} build: ${origin} taken=${taken}, expected ${expected}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} origins judged wrongly")
endif()

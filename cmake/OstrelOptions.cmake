# Warnings and sanitizers shared by every target of the project.
add_library(ostrel_options INTERFACE)
target_compile_options(ostrel_options INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${OSTREL_WERROR}>:-Werror>
  # GCC 12 reports moved-from std::variant/std::optional members as maybe-uninitialized, and
  # at -O3 (the Windows build) overlapping copies inside std::string's operator+ that cannot be.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
if(OSTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OSTREL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# mold links the Linux programs (scripts/setup installs it): linking the test executables took a
# good part of a build with the system's linker. Cross builds keep MinGW's.
if(NOT CMAKE_CROSSCOMPILING)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold OSTREL_HAVE_MOLD)
  if(OSTREL_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# Sets the variables every test is given on the cases discovered from test executable `name`.
# gtest_discover_tests passes its PROPERTIES on as a flat list, so a list-valued ENVIRONMENT would
# arrive cut to its first entry; a script read after the discovery's sets it whole instead.
function(ostrel_test_environment name)
  set(variables "OSTREL_BINARY=${CMAKE_BINARY_DIR}/ostrel${CMAKE_EXECUTABLE_SUFFIX}" "OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(CONFIGURE OUTPUT ${script} CONTENT [==[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES ENVIRONMENT [=[@variables@]=])
endif()
]==] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Adds a GoogleTest executable named after its subject and registers its cases with CTest.
# TIMEOUT gives the cases of a test that is slow by design more time than the usual limit.
function(ostrel_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main ostrel_options)
  # Its files are compiled together in batches, so GoogleTest's and the project's headers are
  # parsed and their templates instantiated once a batch rather than once a file.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD ON)
  # Under Wine a case takes seconds; one that hangs while a program starts there ends sooner and
  # runs again (the windows test preset).
  if(T_TIMEOUT)
    set(timeout ${T_TIMEOUT})
  elseif(CMAKE_CROSSCOMPILING)
    set(timeout 120)
  else()
    set(timeout 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout})
  ostrel_test_environment(${name})
endfunction()

# What the Windows cross build needs beyond MinGW's own libraries, set up while configuring
# (find_package and pkg-config look for it then):
# - brotli (decoder), libsodium, zstd, liblzma and bzip2, built static from Debian's source
#   packages of this release (fetched into deps/sources) into deps/prefix. Each is built once and
#   reused while this file and the toolchain file stay the same; `scripts/setup` adds the deb-src
#   entry they come from and fetches them.
# - Boost's headers, from a folder that holds nothing but a link to the system's `boost` folder,
#   so the cross compiler never sees the rest of /usr/include.
# - zlib from Debian's MinGW package (libz-mingw-w64-dev), linked static.

include(WindowsInputs)

set(OSTREL_DEPS_DIR ${CMAKE_BINARY_DIR}/deps)
set(OSTREL_DEPS_PREFIX ${OSTREL_DEPS_DIR}/prefix)

file(SHA256 ${CMAKE_CURRENT_LIST_FILE} deps_recipe)
file(SHA256 ${CMAKE_TOOLCHAIN_FILE} deps_toolchain)
set(deps_key "${deps_recipe} ${deps_toolchain}")

cmake_host_system_information(RESULT deps_jobs QUERY NUMBER_OF_LOGICAL_CORES)
if(deps_jobs GREATER 4)
  set(deps_jobs 4)
endif()

# Runs one step of building `package`, its output in the package's log; stops with the log's
# path when the step fails.
function(ostrel_deps_step package)
  execute_process(COMMAND ${ARGN}
    WORKING_DIRECTORY ${deps_work}
    OUTPUT_FILE ${deps_log_dir}/${package}.step.log ERROR_FILE ${deps_log_dir}/${package}.step.log
    RESULT_VARIABLE rc)
  file(READ ${deps_log_dir}/${package}.step.log output)
  file(APPEND ${deps_log_dir}/${package}.log "$ ${ARGN}\n${output}\n")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Building ${package} for Windows failed (${rc}) in: ${ARGN}\n"
      "See ${deps_log_dir}/${package}.log")
  endif()
endfunction()

# Builds Debian source package `package` with `recipe` (a function that gets the unpacked source
# folder) unless its stamp says it is built with this recipe and toolchain.
function(ostrel_deps_package package recipe)
  set(stamp ${OSTREL_DEPS_PREFIX}/stamps/${package})
  if(EXISTS ${stamp})
    file(READ ${stamp} built_with)
    if(built_with STREQUAL deps_key)
      return()
    endif()
  endif()
  message(STATUS "Windows dependencies: building ${package} from Debian's source package")
  set(deps_work ${OSTREL_DEPS_DIR}/work/${package})
  set(deps_log_dir ${OSTREL_DEPS_DIR}/logs)
  file(REMOVE_RECURSE ${deps_work})
  file(MAKE_DIRECTORY ${deps_work} ${deps_log_dir})
  file(REMOVE ${deps_log_dir}/${package}.log)
  ostrel_fetch_debian_source(${package} ${OSTREL_DEPS_DIR}/sources/${package} dsc)
  # apt-get source unpacks the same way once it has checked the files against the signed index.
  ostrel_deps_step(${package} dpkg-source --no-check -x ${dsc})
  file(GLOB unpacked LIST_DIRECTORIES true ${deps_work}/${package}-*)
  list(FILTER unpacked EXCLUDE REGEX "\\.(dsc|tar\\..*|asc)$")
  if(NOT unpacked)
    message(FATAL_ERROR "dpkg-source unpacked nothing of ${package} in ${deps_work}")
  endif()
  cmake_language(CALL ${recipe} ${unpacked})
  file(WRITE ${stamp} "${deps_key}")
  # The sources and objects are not needed again.
  file(REMOVE_RECURSE ${deps_work})
endfunction()

# Configures, builds `targets` and installs `components` of a CMake project with our toolchain.
function(ostrel_deps_cmake package source_dir)
  cmake_parse_arguments(D "" "" "OPTIONS;TARGETS;COMPONENTS" ${ARGN})
  set(build ${deps_work}/build)
  ostrel_deps_step(${package} ${CMAKE_COMMAND} -S ${source_dir} -B ${build} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${OSTREL_DEPS_PREFIX} -DCMAKE_INSTALL_LIBDIR=lib
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF ${D_OPTIONS})
  ostrel_deps_step(${package} ${CMAKE_COMMAND} --build ${build} -j ${deps_jobs}
    --target ${D_TARGETS})
  foreach(component IN LISTS D_COMPONENTS)
    ostrel_deps_step(${package} ${CMAKE_COMMAND} --install ${build} --component ${component})
  endforeach()
endfunction()

# A pkg-config file from the package's own template, its autoconf values filled in.
function(ostrel_deps_pc template output version)
  file(READ ${template} pc)
  foreach(pair "prefix=${OSTREL_DEPS_PREFIX}" "exec_prefix=\${prefix}" "libdir=\${prefix}/lib"
      "includedir=\${prefix}/include" "PACKAGE_VERSION=${version}" "PACKAGE_URL=" "PTHREAD_CFLAGS="
      "LIBS=")
    string(REGEX MATCH "^[^=]+" key "${pair}")
    string(REGEX REPLACE "^[^=]+=" "" value "${pair}")
    string(REPLACE "@${key}@" "${value}" pc "${pc}")
  endforeach()
  file(WRITE ${OSTREL_DEPS_PREFIX}/lib/pkgconfig/${output} "${pc}")
endfunction()

function(ostrel_deps_brotli source)
  # The decoder only: the program reads the page's compressed assets.
  ostrel_deps_cmake(brotli ${source} OPTIONS -DBROTLI_DISABLE_TESTS=ON
    TARGETS brotlidec-static)
  foreach(lib brotlicommon brotlidec)
    file(COPY_FILE ${deps_work}/build/lib${lib}-static.a ${OSTREL_DEPS_PREFIX}/lib/lib${lib}.a)
    file(COPY_FILE ${deps_work}/build/lib${lib}.pc
      ${OSTREL_DEPS_PREFIX}/lib/pkgconfig/lib${lib}.pc)
  endforeach()
  file(COPY ${source}/c/include/brotli DESTINATION ${OSTREL_DEPS_PREFIX}/include)
endfunction()

function(ostrel_deps_libzstd source)
  ostrel_deps_cmake(libzstd ${source}/build/cmake
    OPTIONS -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_SHARED=OFF
      -DZSTD_BUILD_STATIC=ON -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
    TARGETS libzstd_static COMPONENTS Unspecified)
endfunction()

function(ostrel_deps_xz_utils source)
  ostrel_deps_cmake(xz-utils ${source} TARGETS liblzma COMPONENTS liblzma_Development)
  file(STRINGS ${source}/src/liblzma/api/lzma/version.h parts
    REGEX "^#define LZMA_VERSION_(MAJOR|MINOR|PATCH) ")
  string(REGEX REPLACE "[^;]* ([0-9]+)(;|$)" "\\1." version "${parts}")
  string(REGEX REPLACE "\\.$" "" version "${version}")
  ostrel_deps_pc(${source}/src/liblzma/liblzma.pc.in liblzma.pc ${version})
endfunction()

function(ostrel_deps_libsodium source)
  # Autotools (the script is generated first, as Debian's build does), configured for the MinGW
  # host with the toolchain's compilers.
  ostrel_deps_step(libsodium autoreconf -fi ${source})
  ostrel_deps_step(libsodium ${CMAKE_COMMAND} -E env CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR}
    RANLIB=${CMAKE_RANLIB} CFLAGS=-O2
    ${source}/configure --host=x86_64-w64-mingw32 --prefix=${OSTREL_DEPS_PREFIX}
    --disable-shared --enable-static --disable-dependency-tracking)
  ostrel_deps_step(libsodium make -j${deps_jobs} -C src/libsodium install)
  ostrel_deps_step(libsodium make install-pkgconfigDATA)
endfunction()

function(ostrel_deps_bzip2 source)
  # Upstream's plain makefile: the library target only.
  set(deps_work ${source})
  ostrel_deps_step(bzip2 make -j${deps_jobs} CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR}
    RANLIB=${CMAKE_RANLIB} "CFLAGS=-O2 -D_FILE_OFFSET_BITS=64" libbz2.a)
  file(COPY ${source}/libbz2.a DESTINATION ${OSTREL_DEPS_PREFIX}/lib)
  file(COPY ${source}/bzlib.h DESTINATION ${OSTREL_DEPS_PREFIX}/include)
endfunction()

file(MAKE_DIRECTORY ${OSTREL_DEPS_PREFIX}/lib/pkgconfig ${OSTREL_DEPS_PREFIX}/include)
ostrel_deps_package(brotli ostrel_deps_brotli)
ostrel_deps_package(libsodium ostrel_deps_libsodium)
ostrel_deps_package(libzstd ostrel_deps_libzstd)
ostrel_deps_package(xz-utils ostrel_deps_xz_utils)
ostrel_deps_package(bzip2 ostrel_deps_bzip2)

set(OSTREL_BOOST_ROOT ${OSTREL_DEPS_DIR}/boost)
if(NOT EXISTS ${OSTREL_BOOST_ROOT}/include/boost/version.hpp)
  if(NOT EXISTS /usr/include/boost/version.hpp)
    message(FATAL_ERROR "Boost's headers are missing (libboost1.81-dev; run scripts/setup)")
  endif()
  file(MAKE_DIRECTORY ${OSTREL_BOOST_ROOT}/include)
  file(CREATE_LINK /usr/include/boost ${OSTREL_BOOST_ROOT}/include/boost SYMBOLIC)
endif()

# Found like MinGW's own libraries, under the find roots; pkg-config sees only our prefix and
# gives what static linking needs (private libraries included).
list(APPEND CMAKE_FIND_ROOT_PATH ${OSTREL_DEPS_PREFIX} ${OSTREL_BOOST_ROOT})
set(Boost_NO_BOOST_CMAKE ON)
set(ZLIB_USE_STATIC_LIBS ON)
set(ENV{PKG_CONFIG_LIBDIR} ${OSTREL_DEPS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

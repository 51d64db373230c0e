# Delay-import libraries for the system DLLs that are not known DLLs. Windows looks for a DLL a
# program imports in the program's own folder before the system folder, and a per-user
# installation's folder is writable by every program of the user: a DLL dropped there would run
# inside Ostrel, elevated in its plug-in file mode. With a delay import nothing is loaded at
# start; the first call loads the DLL, after main has confined the search to the system folder.
#
# ostrel_delay_import(<name> <dll>) defines the imported library ostrel_delay::<name>, which
# takes the place of <name> (MinGW's lib<name>.a) on a target's link line. Every function of
# MinGW's import library is in it; data exports (GUIDs and the like) stay with the import library.
find_program(OSTREL_MINGW_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
find_program(OSTREL_MINGW_NM x86_64-w64-mingw32-nm REQUIRED)

function(ostrel_delay_import name dll)
  if(TARGET ostrel_delay::${name})
    return()
  endif()
  find_library(OSTREL_IMPORT_LIB_${name} NAMES ${name} REQUIRED)
  set(import_lib ${OSTREL_IMPORT_LIB_${name}})
  set(dir ${CMAKE_BINARY_DIR}/delay-imports)
  set(def ${dir}/${name}.def)
  set(lib ${dir}/lib${name}_delay.a)
  if(NOT EXISTS ${lib} OR ${import_lib} IS_NEWER_THAN ${lib})
    execute_process(COMMAND ${OSTREL_MINGW_NM} -g --defined-only ${import_lib}
      OUTPUT_VARIABLE symbols RESULT_VARIABLE rc ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "nm cannot read ${import_lib}")
    endif()
    # The import thunks are the functions: "0000000000000000 T WinHttpOpen".
    string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_@]*" thunks "${symbols}")
    list(TRANSFORM thunks REPLACE "^[0-9a-f]+ T " "")
    list(REMOVE_DUPLICATES thunks)
    list(SORT thunks)
    list(JOIN thunks "\n" exports)
    file(MAKE_DIRECTORY ${dir})
    file(WRITE ${def} "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
    execute_process(COMMAND ${OSTREL_MINGW_DLLTOOL} --input-def ${def} --output-delaylib ${lib}
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dlltool cannot make the delay-import library of ${dll}")
    endif()
  endif()
  add_library(ostrel_delay::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(ostrel_delay::${name} PROPERTIES IMPORTED_LOCATION ${lib})
endfunction()

ostrel_delay_import(comctl32 comctl32.dll)
ostrel_delay_import(crypt32 crypt32.dll)
ostrel_delay_import(mswsock mswsock.dll)
ostrel_delay_import(version version.dll)
ostrel_delay_import(windowscodecs windowscodecs.dll)
ostrel_delay_import(winhttp winhttp.dll)

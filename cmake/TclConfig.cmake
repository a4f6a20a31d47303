# Finds Tcl through tclConfig.sh and sets:
#   TCL_DEFINITIONS   the definitions Tcl was built with (TCL_DEFS), as a list
#   TCL_INCLUDE_DIRS  the public and the private (internal) header folders
#   TCL_PUBLIC_INCLUDE_DIR  the public header folder alone (tcl.h)
#   TCL_STUB_LIBRARY  the stub library extensions link
#   TCL_LIBRARY       the shared library an embedding host links
#   TCL_TCLSH         a tclsh of the same version

find_file(TCL_CONFIG_SH tclConfig.sh
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/tcl8.6 /usr/lib/tcl8.6
        /usr/local/lib /usr/lib
  NO_DEFAULT_PATH)
if(NOT TCL_CONFIG_SH)
  message(FATAL_ERROR "tclConfig.sh not found: install tcl8.6-dev")
endif()

# Let the shell split TCL_DEFS exactly as Tcl's own build did, one word a line.
execute_process(
  COMMAND sh -c ". \"$0\"; eval \"set -- $TCL_DEFS\"; for w; do printf '%s\\n' \"$w\"; done"
          ${TCL_CONFIG_SH}
  OUTPUT_VARIABLE _tcl_defs OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND sh -c ". \"$0\"; printf '%s;%s;%s;%s' \"$TCL_VERSION\" \"$TCL_INCLUDE_SPEC\" \"$TCL_STUB_LIB_PATH\" \"$TCL_PREFIX\""
          ${TCL_CONFIG_SH}
  OUTPUT_VARIABLE _tcl_vars COMMAND_ERROR_IS_FATAL ANY)
list(GET _tcl_vars 0 TCL_VERSION)
list(GET _tcl_vars 1 _tcl_inc)
list(GET _tcl_vars 2 TCL_STUB_LIBRARY)

string(REPLACE "\n" ";" _tcl_defs "${_tcl_defs}")
set(TCL_DEFINITIONS "")
foreach(d IN LISTS _tcl_defs)
  string(REGEX REPLACE "^-D" "" d "${d}")
  # PACKAGE_* name Tcl's own autoconf package, not ours; NDEBUG is Tcl's
  # own build choice, which changes no record layout, and would silence
  # the assertions of our Debug builds (the build type sets it otherwise).
  if(NOT d MATCHES "^(PACKAGE_|NDEBUG)")
    list(APPEND TCL_DEFINITIONS "${d}")
  endif()
endforeach()

string(REGEX REPLACE "^-I" "" _tcl_inc "${_tcl_inc}")
set(TCL_PUBLIC_INCLUDE_DIR ${_tcl_inc})
set(TCL_INCLUDE_DIRS ${_tcl_inc} ${_tcl_inc}/tcl-private/generic ${_tcl_inc}/tcl-private/unix)
if(NOT EXISTS ${_tcl_inc}/tcl-private/generic/tclInt.h)
  message(FATAL_ERROR "tclInt.h not found under ${_tcl_inc}: install tcl8.6-dev")
endif()

find_library(TCL_LIBRARY NAMES tcl${TCL_VERSION} REQUIRED)
find_program(TCL_TCLSH NAMES tclsh${TCL_VERSION} tclsh REQUIRED)
message(STATUS "Tcl ${TCL_VERSION}: ${TCL_LIBRARY}, stubs ${TCL_STUB_LIBRARY}")

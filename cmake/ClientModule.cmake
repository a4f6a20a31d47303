# vesk_client_module(NAME VERSION version FLAGS target SOURCES file...)
#
# Builds a loadable extension of the object system as any client of it is
# built: with Tcl's and Vesk's stubs, linking the two stub libraries and
# neither libtcl nor the Vesk library (--no-undefined proves that every call
# goes through a stub table), only its entry point exported (the stub
# libraries' own names stay inside the module). FLAGS names the interface
# target it compiles with. The module, libNAMEversion.so, goes into
# lib/NAME of the build tree, where Tcl finds the pkgIndex.tcl that the
# caller writes beside it: Tcl looks for pkgIndex.tcl in the subfolders of
# the folders on auto_path, so the build's lib folder serves every package.
function(vesk_client_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;FLAGS" "SOURCES")
  add_library(${name} MODULE ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${name}${arg_VERSION}
    PREFIX lib
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib/${name})
  target_compile_definitions(${name} PRIVATE USE_TCL_STUBS USE_VESK_STUBS)
  target_link_libraries(${name} PRIVATE ${arg_FLAGS} veskstub
    ${TCL_STUB_LIBRARY})
  target_link_options(${name} PRIVATE -Wl,--no-undefined
    -Wl,--exclude-libs,ALL)
  add_dependencies(${name} vesk)
endfunction()

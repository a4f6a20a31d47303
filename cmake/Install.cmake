# Installation in the layout of Tcl extensions: the loadable library and
# its pkgIndex.tcl in a vesk<version> folder (and the packages Vesk::util
# and Vesk::tk in veskutil<version> and vesktk<version> folders beside it)
# of a library folder on
# tclsh's default auto_path (lib/tcltk under /usr/local or /usr on Debian;
# under another prefix, put <prefix>/lib/tcltk on TCLLIBPATH), the headers
# under include/vesk, the client stub library and vesk.pc under the
# library folder, and the manual pages.

include(GNUInstallDirs)

set(VESK_PACKAGE_DIR lib/tcltk/vesk${PROJECT_VERSION} CACHE STRING
  "Folder, relative to the prefix, for the loadable library and pkgIndex.tcl")

install(TARGETS vesk LIBRARY DESTINATION ${VESK_PACKAGE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/lib/pkgIndex.tcl DESTINATION ${VESK_PACKAGE_DIR})

# The companion package Vesk::util, in a folder of its own beside the core's.
set(VESK_UTIL_PACKAGE_DIR lib/tcltk/veskutil${PROJECT_VERSION} CACHE STRING
  "Folder, relative to the prefix, for the package Vesk::util")
install(TARGETS veskutil LIBRARY DESTINATION ${VESK_UTIL_PACKAGE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/lib/veskutil/pkgIndex.tcl
  ${PROJECT_BINARY_DIR}/lib/veskutil/util.tcl DESTINATION ${VESK_UTIL_PACKAGE_DIR})

# The megawidget package Vesk::tk, beside them too.
set(VESK_TK_PACKAGE_DIR lib/tcltk/vesktk${PROJECT_VERSION} CACHE STRING
  "Folder, relative to the prefix, for the package Vesk::tk")
install(TARGETS vesktk LIBRARY DESTINATION ${VESK_TK_PACKAGE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/lib/vesktk/pkgIndex.tcl
  ${PROJECT_BINARY_DIR}/lib/vesktk/tk.tcl
  ${PROJECT_BINARY_DIR}/lib/vesktk/delegate.tcl DESTINATION ${VESK_TK_PACKAGE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vesk.h
  ${PROJECT_SOURCE_DIR}/include/veskInt.h
  ${PROJECT_SOURCE_DIR}/include/veskExt.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vesk)
install(TARGETS veskstub ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# vesk.pc names Tcl's public header folder and stub library as found by
# tclConfig.sh. Clients of the internal interface also need Tcl's private
# header folders (internal_cflags) and must compile with the TCL_DEFS of
# Tcl's own build (tclconfig), so that Tcl's internal records match.
# The prefix is written at install time, so that "cmake --install
# --prefix" gives a pc file naming where the files went.
get_filename_component(VESK_TCL_STUB_DIR ${TCL_STUB_LIBRARY} DIRECTORY)
get_filename_component(VESK_TCL_STUB_NAME ${TCL_STUB_LIBRARY} NAME)
string(REGEX REPLACE "^lib(.*)\\.a$" "\\1" VESK_TCL_STUB_NAME ${VESK_TCL_STUB_NAME})
list(JOIN TCL_INCLUDE_DIRS " -I" VESK_INTERNAL_CFLAGS)
set(VESK_INTERNAL_CFLAGS "-I${VESK_INTERNAL_CFLAGS}")
set(VESK_PC_PREFIX "@VESK_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vesk.pc.in ${PROJECT_BINARY_DIR}/vesk.pc.in @ONLY)
install(CODE "
  set(VESK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/vesk.pc.in\" \"${PROJECT_BINARY_DIR}/vesk.pc\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/vesk.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

file(GLOB VESK_MAN_N CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/man/*.n)
file(GLOB VESK_MAN_3 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/man/*.3)
install(FILES ${VESK_MAN_N} DESTINATION ${CMAKE_INSTALL_MANDIR}/mann)
install(FILES ${VESK_MAN_3} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

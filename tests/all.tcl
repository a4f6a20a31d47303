# all.tcl --
#
#	Runs every .test file of this folder through tcltest, each in a
#	process of its own, against the Vesk package that "package require"
#	finds: a build tree's when VESK_LIBRARY_DIR or TCLLIBPATH names its
#	lib folder, otherwise an installed copy. Exits 1 when any case of any
#	file fails or a file cannot be run, 0 otherwise.
#
#	Usage: tclsh all.tcl ?tcltest option ...?
#	  e.g. TCLLIBPATH=build/lib tclsh tests/all.tcl -file 'copy*.test'

package require tcltest 2

set testDir [file dirname [file normalize [info script]]]

# The test files find the sources (the manual, the export map) through
# VESK_SOURCE_DIR and the library's folder through VESK_LIBRARY_DIR; the
# processes that run them find the package through TCLLIBPATH.
if {![info exists env(VESK_SOURCE_DIR)]} {
    set env(VESK_SOURCE_DIR) [file dirname $testDir]
}
if {[info exists env(VESK_LIBRARY_DIR)]} {
    set auto_path [linsert $auto_path 0 $env(VESK_LIBRARY_DIR)]
}
if {[catch {package require Vesk} message]} {
    puts stderr "all.tcl: $message (set TCLLIBPATH or VESK_LIBRARY_DIR to the\
	    folder of pkgIndex.tcl, for example build/lib)"
    exit 1
}
set libraryDir [file dirname [file normalize \
	[lindex [lsearch -inline -index 1 [info loaded] Vesk] 0]]]
if {![info exists env(VESK_LIBRARY_DIR)]} {
    set env(VESK_LIBRARY_DIR) $libraryDir
}
set env(TCLLIBPATH) [linsert [expr {[info exists env(TCLLIBPATH)]
	? $env(TCLLIBPATH) : {}}] 0 $env(VESK_LIBRARY_DIR)]
puts "Vesk [package provide Vesk] from $libraryDir"

tcltest::configure -testdir $testDir -singleproc 0 {*}$argv
exit [tcltest::runAllTests]

# run.tcl --
#
#	Runs one tcltest file against the built package and returns the
#	number of failed cases, which the host turns into its exit status.
#	A file that cannot be sourced, or that runs no test, fails too.
#
#	Usage: vesksh run.tcl file.test ?tcltest option ...?

package require tcltest 2
set testFile [file normalize [lindex $argv 0]]
set auto_path [linsert $auto_path 0 $env(VESK_LIBRARY_DIR)]
tcltest::configure -testdir [file dirname $testFile] {*}[lrange $argv 1 end]

namespace eval ::vesktest {
    variable failed 0
    variable total 0
}
rename ::tcltest::cleanupTests ::tcltest::VeskCleanupTests
proc ::tcltest::cleanupTests {args} {
    incr ::vesktest::failed $::tcltest::numTests(Failed)
    incr ::vesktest::total $::tcltest::numTests(Total)
    # With Tk loaded in a shell that is not interactive, tcltest ends the
    # process here with status 0, which would hide the failures; the file
    # goes on to its end instead, and this script returns the count.
    if {![catch {package present Tk}]} {
	::tcltest::testConstraint interactive 1
    }
    uplevel 1 [list ::tcltest::VeskCleanupTests {*}$args]
}

if {[catch {uplevel #0 [list source $testFile]} msg opts]} {
    puts stderr "error sourcing $testFile: [dict get $opts -errorinfo]"
    return 1
}
if {$::vesktest::total == 0} {
    puts stderr "$testFile ran no test"
    return 1
}
return [expr {$::vesktest::failed > 0}]

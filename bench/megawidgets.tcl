# megawidgets.tcl --
#
#	The group megawidgets and its table: creating and destroying a
#	megawidget of two components (a label and an entry in a frame, the
#	label's -text and every other option and method of the entry
#	delegated), against the same Tk widgets made and destroyed without
#	any object, timed alternately in the same child; a thousand of each
#	are made, then destroyed (each under a path name of its own: Tk
#	makes a name just destroyed again far more slowly). Vesk's
#	megawidgets are Vesk::tk's, snit's are snit::widget; the other
#	systems have none. The windows are never
#	mapped, so the figures are Tk's and the systems' work, not the X
#	server's. Without a display (DISPLAY unset, or Tk failing to start)
#	every figure is n/a; bench/run.sh gives the run an Xvfb of its own
#	when there is none.

::bench::defineGroup megawidgets -takes 2
::bench::defineSection megawidgets {Megawidgets: create + destroy} \
	"1000 megawidgets of two components (label and entry in a frame,\
	with delegated options and methods) made, then destroyed, per\
	megawidget; the ratio is to the same 3000 Tk widgets made and\
	destroyed without objects (first column), timed alternately in the\
	same process." \
	megawidgetTable

namespace eval ::bench {
    variable megawidgets 1000
}

# Makes ::BenchMega (and ::BenchPlain): makes count megawidgets with the
# command make (the same Tk widgets without objects), then destroys them.
proc ::bench::megawidgetBodies {make} {
    variable megawidgets
    set loop "for {set i 0} {\$i < $megawidgets} {incr i}"
    proc ::BenchMega {} "$loop {$make .bw\$i}; $loop {destroy .bw\$i}"
    proc ::BenchPlain {} "$loop {
	frame .bw\$i -class BenchField; label .bw\$i.label
	entry .bw\$i.entry
    }; $loop {destroy .bw\$i}"
}

proc ::bench::group.megawidgets {sys} {
    variable runs
    variable megawidgets
    if {![info exists ::env(DISPLAY)]} {
	emitNa megawidget "no display"
	return
    }
    if {[catch {package require Tk} message]} {
	emitNa megawidget $message
	return
    }
    wm withdraw .
    if {![llength [info commands ::bench::sys::${sys}::megawidget]]} {
	emitNa megawidget "no megawidgets"
	return
    }
    if {[catch {
	lassign [sysCall $sys megawidget] setup make
	uplevel #0 $setup
	megawidgetBodies $make
	::BenchMega
	::BenchPlain
	# Best of the runs, the two bodies alternating.
	set best {Inf Inf}
	for {set r 0} {$r < $runs} {incr r} {
	    foreach body {::BenchMega ::BenchPlain} i {0 1} {
		set t [lindex [time $body] 0]
		lset best $i [expr {min([lindex $best $i], $t)}]
	    }
	}
    } message]} {
	emitErr megawidget $message
	return
    }
    emit megawidget [expr {[lindex $best 0] * 1000.0 / $megawidgets}]
    emit megawidget/base [expr {[lindex $best 1] * 1000.0 / $megawidgets}]
}

proc ::bench::megawidgetTable {} {
    set plain [lowest [columns] {::bench::get $s megawidget/base}]
    set row [list "create + destroy" [fmtNs $plain]]
    foreach s [columns] {
	lappend row [fmtCell [get $s megawidget] [get $s megawidget/base]]
    }
    return [mdTable [linsert [headerFor {}] 1 "plain Tk widgets"] [list $row]]
}

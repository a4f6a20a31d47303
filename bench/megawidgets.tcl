# megawidgets.tcl --
#
#	The group megawidgets and its table: creating and destroying a
#	megawidget of two components (a label and an entry in a frame, the
#	label's -text and every other option and method of the entry
#	delegated), against the same Tk widgets made and destroyed without
#	any object (the proc system's scenario tkplain, timed alternately in
#	the same child). Vesk's megawidgets are Vesk::tk's, snit's are
#	snit::widget; the other systems have none. The windows are never
#	mapped, so the figures are Tk's and the systems' work, not the X
#	server's. Without a display (DISPLAY unset, or Tk failing to start)
#	every figure is n/a; bench/run.sh gives the run an Xvfb of its own
#	when there is none.

::bench::defineGroup megawidgets -takes 2
::bench::defineSection megawidgets {Megawidgets: create + destroy} \
	"One megawidget of two components (label and entry in a frame, with\
	delegated options and methods) made and destroyed; the ratio is to\
	the same three Tk widgets made and destroyed without objects, timed\
	alternately in the same process (the first column)." \
	megawidgetTable

proc ::bench::group.megawidgets {sys} {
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
    timeCase megawidget [sysCall $sys megawidget] tkplain
}

proc ::bench::megawidgetTable {} {
    set plain [lowest [columns] {::bench::get $s megawidget/base}]
    set row [list "create + destroy" [fmtNs $plain]]
    foreach s [columns] {
	lappend row [fmtCell [get $s megawidget] [get $s megawidget/base]]
    }
    return [mdTable [linsert [headerFor {}] 1 "plain Tk widgets"] [list $row]]
}

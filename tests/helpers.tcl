# helpers.tcl --
#
#	Procedures that several test files share; each sources this file
#	from beside itself.

# Runs a script; gives {code result}.
proc outcome {script} {
    set code [catch {uplevel 1 $script} msg]
    return [list $code $msg]
}

# Collects background errors (destructor failures, for one) while a script
# runs, and gives them in the order they were reported.
proc backgroundErrors {script} {
    set ::bgerrors {}
    set saved [interp bgerror {}]
    interp bgerror {} {apply {{msg opts} {lappend ::bgerrors $msg}}}
    try {
	uplevel 1 $script
	update
    } finally {
	interp bgerror {} $saved
    }
    return $::bgerrors
}

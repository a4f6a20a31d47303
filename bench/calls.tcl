# calls.tcl --
#
#	The groups of call measures and their tables: calls (every call
#	scenario of systems.tcl against its proc equivalent), depth (call cost
#	against inheritance depth) and methods (call cost against methods per
#	class).

::bench::defineGroup calls -proc 1
::bench::defineSection calls Scenarios {} callTable

# Every call scenario against its proc equivalent; the proc child times
# the proc equivalents themselves.
proc ::bench::group.calls {sys} {
    variable scenarios
    variable procScenarios
    if {$sys eq "proc"} {
	foreach {key label} $procScenarios {
	    timeCase $key [sysCall $sys scenario $key] {}
	}
	return
    }
    foreach {key label base} $scenarios {
	timeCase $key [sysCall $sys scenario $key] $base
    }
}

# One row a scenario: the proc child's figure of its proc equivalent, then
# each system's figure and ratio.
proc ::bench::callTable {} {
    variable scenarios
    set rows {}
    foreach {key label base} $scenarios {
	set row [list $label "$base: [fmtNs [get proc $base]]"]
	foreach s [columns] {
	    lappend row [fmtCell [get $s $key] [baseOf $s $key $base]]
	}
	lappend rows $row
    }
    return [mdTable [linsert [headerFor scenario] 1 "proc equivalent"] \
	    $rows]
}

::bench::defineGroup depth -sizes {1 4 16 64}
::bench::defineSection depth {Call cost against inheritance depth} \
	"The method is defined on the root of a single-inheritance chain of\
	that depth and called on an instance of its leaf." \
	{scaleTable depth depth}

proc ::bench::group.depth {sys} {
    foreach d [sizes depth] {
	timeCase depth.$d [sysCall $sys depth $d] proc1
    }
}

::bench::defineGroup methods -sizes {1 100 10000}
::bench::defineSection methods {Call cost against methods per class} \
	"The class has that many methods; one of them is called." \
	{scaleTable methods methods}

proc ::bench::group.methods {sys} {
    foreach n [sizes methods] {
	timeCase methods.$n [sysCall $sys methods $n] proc1
    }
}

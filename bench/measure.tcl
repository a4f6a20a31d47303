# measure.tcl --
#
#	Child-side helpers shared by every group of measures: the result
#	lines a child prints, the calibrated timing of unrolled snippets
#	against their proc equivalents (with retakes in slow spells), the
#	object maker, and the clock settling a timed child starts with.
#
#	Results go to stdout as lines
#	    @ key value		a figure (ns per operation, or bytes)
#	    @na key reason	the system lacks the feature
#	    @err key message	the scenario failed
#
#	Timed figures are the best of 5 runs of [time] over a generated body
#	of 50 unrolled operations, divided by 50.

namespace eval ::bench {
    variable unroll 50
    variable runs 5
    # The fastest figure seen in this process for each proc equivalent,
    # and what timeSnippet took: key -> {snippet base ops probe figure}.
    variable reference {}
    variable taken {}
}

proc ::bench::emit {args} {
    puts [list @ {*}$args]
    flush stdout
}

proc ::bench::emitNa {key reason} {
    puts [list @na $key $reason]
    flush stdout
}

proc ::bench::emitErr {key message} {
    puts [list @err $key [lindex [split $message \n] 0]]
    flush stdout
}

# Defines the proc name whose body is the snippet unrolled to 50
# operations; a snippet may hold ops operations (50 must be a multiple).
proc ::bench::makeBody {name snippet {ops 1}} {
    variable unroll
    proc $name {} [string repeat "$snippet\n" [expr {$unroll / $ops}]]
}

# Calibrated iteration count of body: one run lasts about 50 ms (10 ms in
# quick mode).
proc ::bench::iterations {body} {
    variable opt
    $body
    set us [lindex [time $body 3] 0]
    set target [expr {$opt(-quick) ? 10000.0 : 50000.0}]
    return [expr {max(1, int($target / max($us, 0.001)))}]
}

# Best of the configured number of [time] runs of each body, in ns per
# unrolled operation. The runs of the bodies alternate, so that a figure
# and its ratio base see the same machine load.
proc ::bench::bestTimes {bodies} {
    variable unroll
    variable runs
    set iters [lmap body $bodies {iterations $body}]
    set best [lrepeat [llength $bodies] Inf]
    for {set r 0} {$r < $runs} {incr r} {
	foreach body $bodies n $iters i [lsearch -all $bodies *] {
	    set t [lindex [time $body $n] 0]
	    lset best $i [expr {min([lindex $best $i], $t)}]
	}
    }
    return [lmap t $best {expr {$t * 1000.0 / $unroll}}]
}

# Times the unrolled snippet, alternating with the proc-equivalent
# scenario base when one is named; emits key and key/base. The machine has
# spells of several seconds in which everything runs at about half speed,
# and ratios taken then come out high: a measurement whose proc figure
# (the base, or the snippet itself in the proc child) is more than 20%
# above the fastest one this process has seen for it is taken again, up
# to three more times, and the attempt with the fastest proc figure counts.
proc ::bench::timeSnippet {key snippet base {ops 1}} {
    variable reference
    variable taken
    makeBody ::BenchBody $snippet $ops
    set bodies ::BenchBody
    if {$base ne ""} {
	lassign [sys::proc::scenario $base] baseSetup baseSnippet
	uplevel #0 $baseSetup
	makeBody ::BenchBase $baseSnippet
	lappend bodies ::BenchBase
    }
    set probe [expr {$base ne "" ? $base : $key}]
    set best {}
    for {set attempt 0} {$attempt < 4} {incr attempt} {
	set times [bestTimes $bodies]
	set check [lindex $times end]
	if {$best eq "" || $check < [lindex $best end]} {
	    set best $times
	}
	if {![dict exists $reference $probe]
		|| $check < [dict get $reference $probe]} {
	    dict set reference $probe $check
	}
	if {$check <= 1.2 * [dict get $reference $probe]} {
	    break
	}
    }
    emit $key [lindex $best 0]
    if {$base ne ""} {
	emit $key/base [lindex $best 1]
    }
    dict set taken $key [list $snippet $base $ops $probe [lindex $best end]]
}

# Takes again, at the end of a child, the figures whose proc figure is
# still more than 20% above the fastest seen for it (the whole start of the
# process may have run in a slow spell); the later lines replace the
# earlier ones.
proc ::bench::retake {} {
    variable reference
    variable taken
    dict for {key entry} $taken {
	lassign $entry snippet base ops probe check
	if {$check > 1.2 * [dict get $reference $probe]} {
	    timeSnippet $key $snippet $base $ops
	}
    }
}

# Runs one {setup call expect} triple: sets up, checks the snippet's
# result once, then times it against base.
proc ::bench::timeCase {key case base} {
    if {$case eq ""} {
	emitNa $key "not available"
	return
    }
    lassign $case setup snippet expect ops
    if {$ops eq ""} {
	set ops 1
    }
    if {[catch {
	uplevel #0 $setup
	set got [uplevel #0 $snippet]
	if {$expect ne "-" && $got ne $expect} {
	    error "returned \"$got\", expected \"$expect\""
	}
	timeSnippet $key $snippet $base $ops
    } msg]} {
	emitErr $key $msg
    }
}

# Makes ::BenchMake from to: creates instances ::<prefix>$i of cls for i in
# [from, to).
proc ::bench::defineMaker {sys cls prefix} {
    proc ::BenchMake {from to} "for {set i \$from} {\$i < \$to} {incr i} {
	[sysCall $sys create $cls ::$prefix\$i]
    }"
}

# Runs the plain proc body until its figure stops improving (three
# figures in a row within 3% of the best so far, or 3 seconds): a fresh
# process on this kind of machine can run at a lower clock for a while,
# and figures taken then would not compare with later ones. Then takes the
# reference figures of the proc equivalents (see timeSnippet).
proc ::bench::settle {} {
    variable reference
    variable procScenarios
    lassign [sys::proc::scenario proc1] setup snippet
    uplevel #0 $setup
    makeBody ::BenchSettle $snippet
    set iters [iterations ::BenchSettle]
    set best Inf
    set steady 0
    set end [expr {[clock milliseconds] + 3000}]
    while {$steady < 3 && [clock milliseconds] < $end} {
	set t [lindex [time ::BenchSettle [expr {max(1, $iters / 2)}]] 0]
	if {$t <= 1.03 * $best} {
	    incr steady
	} else {
	    set steady 0
	}
	set best [expr {min($best, $t)}]
    }
    foreach key [dict keys $procScenarios] {
	lassign [sys::proc::scenario $key] setup snippet
	uplevel #0 $setup
	makeBody ::BenchSettle $snippet
	dict set reference $key [lindex [bestTimes ::BenchSettle] 0]
    }
}

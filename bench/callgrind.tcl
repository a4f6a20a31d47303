# callgrind.tcl --
#
#	Instruction counts under callgrind: the child that runs a scenario a
#	fixed number of times (group cg, which no run lists), the parent side
#	that runs it twice under valgrind and takes the difference (the
#	-callgrind mode, and the report's section for the call, alt, my and
#	next scenarios), and the per-function profile of -profile n. A key
#	that no system scenario has is looked up among the option rows.

# One fixed-count run for the instruction-count mode: sets the scenario up,
# warms it, then runs ::BenchBody the given number of times.
proc ::bench::group.cg {sys} {
    variable opt
    set key $opt(-cg)
    lassign [sysCall $sys scenario $key] setup snippet expect ops
    if {$snippet eq ""} {
	lassign [optionScenario $sys $key] setup snippet expect
    }
    if {$ops eq ""} {
	set ops 1
    }
    if {$snippet eq ""} {
	error "$sys has no scenario $key"
    }
    uplevel #0 $setup
    set got [uplevel #0 $snippet]
    if {$expect ne "-" && $got ne $expect} {
	error "$key returned \"$got\", expected \"$expect\""
    }
    makeBody ::BenchBody $snippet $ops
    ::BenchBody
    time ::BenchBody $opt(-iters)
}

# Runs one child under callgrind; returns the total instruction count and
# the output file.
proc ::bench::callgrindRun {sys key iters} {
    set file [file join [tmpDir] cg.$sys.$key.$iters]
    set cmd [list valgrind --tool=callgrind --callgrind-out-file=$file \
	    {*}[childCommand $sys cg -cg $key -iters $iters]]
    if {[catch {exec {*}$cmd 2>@1} out]} {
	error "callgrind run of $sys $key failed: [string range $out 0 2000]"
    }
    set total {}
    set f [open $file]
    while {[gets $f line] >= 0} {
	if {[regexp {^(?:summary|totals):\s+(\d+)} $line -> total]} {
	    break
	}
    }
    close $f
    if {$total eq ""} {
	error "no instruction total in $file"
    }
    return [list $total $file]
}

# Per-function exclusive instruction counts of a callgrind output file.
proc ::bench::functionCounts {file} {
    set out [exec callgrind_annotate --threshold=100 $file]
    set counts {}
    foreach line [split $out \n] {
	if {[regexp {^\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(\S.*)$} $line -> n fn]
		&& ![string match *PROGRAM* $fn] && [string match *:* $fn]} {
	    # Functions without a symbol keep the library's name; recursion
	    # levels (f'2) count as the function itself.
	    set lib {}
	    regexp { \[([^\]]*)\]$} $fn -> lib
	    regsub { \[[^\]]*\]$} $fn {} fn
	    regsub {'\d+$} $fn {} fn
	    regsub {^\?\?\?:} $fn {} fn
	    # Plain names: no source path, symbol version or C++ signature.
	    regsub {^[^ ]*/[^/: ]*:} $fn {} fn
	    regsub {@@.*$} $fn {} fn
	    regsub {^([A-Za-z_][A-Za-z0-9_:]*)\(.*$} $fn {\1} fn
	    if {[string match 0x* $fn] && $lib ne ""} {
		set fn "[file tail $lib] $fn"
	    }
	    dict incr counts $fn [string map {, {}} $n]
	}
    }
    return $counts
}

# Instructions per operation of one scenario: the difference of two runs
# with different iteration counts divided by the difference in operations.
# Also returns the per-function differences when asked for a profile.
proc ::bench::instructionsPerCall {sys key profile} {
    variable unroll
    lassign {200 1200} n1 n2
    lassign [callgrindRun $sys $key $n1] t1 f1
    lassign [callgrindRun $sys $key $n2] t2 f2
    set ops [expr {($n2 - $n1) * $unroll}]
    set per [expr {double($t2 - $t1) / $ops}]
    set top {}
    if {$profile > 0} {
	set c1 [functionCounts $f1]
	set c2 [functionCounts $f2]
	set diffs {}
	dict for {fn n} $c2 {
	    set d [expr {($n - ([dict exists $c1 $fn] ? [dict get $c1 $fn] : 0))
		    / double($ops)}]
	    if {$d >= 0.5} {
		lappend diffs [list $fn $d]
	    }
	}
	set top [lrange [lsort -real -decreasing -index 1 $diffs] 0 \
		[expr {$profile - 1}]]
    }
    return [list $per $top]
}

# The lines of the instruction-count report for the scenarios keys of sys:
# instructions per operation, those of the proc equivalent, and for the
# scenarios in profiled the profile functions that take most of them.
proc ::bench::callgrindLines {sys keys profiled profile} {
    variable scenarios
    if {$profile > 0 && $sys ni {vesk proc}} {
	# The peers are measured as black boxes only.
	error "-profile is for vesk and proc only"
    }
    set lines {}
    foreach key $keys {
	set base {}
	foreach {k label b} $scenarios {
	    if {$k eq $key} {
		set base $b
	    }
	}
	set n [expr {$key in $profiled ? $profile : 0}]
	lassign [instructionsPerCall $sys $key $n] per top
	set line [format "%-8s %-8s %8.0f instructions per call" \
		$key $sys $per]
	if {$base ne ""} {
	    if {![info exists baseCount($base)]} {
		set baseCount($base) [lindex [instructionsPerCall proc $base 0] 0]
	    }
	    append line [format "   %s %.0f (%.2fx)" $base $baseCount($base) \
		    [expr {$per / $baseCount($base)}]]
	}
	lappend lines $line
	foreach entry $top {
	    lassign $entry fn d
	    lappend lines [format "    %8.1f  %s" $d $fn]
	}
    }
    return $lines
}

# The callgrind lines of a whole run: the call, alt, my and next scenarios
# of vesk with the public call's profile, when vesk runs and valgrind is
# there (none otherwise, or with -nocallgrind); a failure becomes one line.
proc ::bench::callgrindSummary {} {
    variable opt
    variable result
    set cg {}
    if {!$opt(-nocallgrind) && "vesk" in [selectedSystems]
	    && ![info exists result(vesk,unavailable)]
	    && [auto_execok valgrind] ne ""
	    && [auto_execok callgrind_annotate] ne ""} {
	progress "callgrind: call, alt, my, next"
	if {[catch {
	    set cg [callgrindLines vesk {call alt my next} call 12]
	} msg]} {
	    progress "  callgrind: $msg"
	    set cg [list "callgrind failed: [lindex [split $msg \n] 0]"]
	}
    }
    return $cg
}

# The report's section of the callgrind lines cg, or nothing without any.
proc ::bench::callgrindSection {cg} {
    if {![llength $cg]} {
	return ""
    }
    set md "## Instructions per call (callgrind, Vesk)\n\nThe difference\
	    of two runs with different iteration counts over the\
	    difference in calls; for the public call, the functions that\
	    take most of them (instructions per call).\n\n```\n"
    append md [join $cg \n]\n```\n\n
    return $md
}

# run.tcl --
#
#	Benchmark runner: measures Vesk side by side with plain procs, a
#	hand-rolled namespace-ensemble object and the peer object systems
#	Itcl, XOTcl and snit (used as black boxes, when installed) on the same
#	scenarios, and prints tables of nanoseconds per operation with each
#	figure's ratio to the plain-proc figure of the same run.
#
#	Every system is measured in child processes of its own (one or two
#	per group of measurements), so that systems and heavy scaling runs do
#	not disturb each other's heap or caches. The parent only spawns children,
#	collects their "@" lines and renders the tables.
#
#	Usage (tclsh8.6 or the build's vesksh):
#	    run.tcl ?-lib dir? ?-quick? ?-only system,...? ?-groups group,...?
#		    ?-results file? ?-noresults? ?-nocallgrind? ?-command text?
#	    run.tcl -callgrind scenario,... ?-system name? ?-profile n? ?-lib dir?
#
#	Systems: proc ensemble vesk itcl xotcl snit. Groups: calls depth
#	methods live stale classdestroy interpdelete memory memory0 memory1
#	memory10 options megawidgets.
#	-callgrind prints the instructions per operation of each scenario (a
#	call scenario or a row of the options group; default system vesk)
#	and of its proc equivalent; -profile n adds the
#	n functions that take most of them, for vesk and proc only: the peers
#	are measured as black boxes.
#
#	The files of the suite, all sourced by this one (parent and children):
#	run.tcl		this driver: options, the group registry, the
#			parent side (children, their "@" lines, the
#			report's file) and the child's dispatch
#	systems.tcl	the systems under test (::bench::sys::*) and the
#			call scenarios they implement
#	measure.tcl	child-side helpers of every group: result lines,
#			calibrated timing, retakes, object makers
#	report.tcl	parent-side figures, cell and table formatting,
#			the report's sections and its frame
#	targets.tcl	the targets judged on a run's figures
#	callgrind.tcl	instruction counts under callgrind
#	calls.tcl	groups calls, depth, methods
#	scaling.tcl	groups live, stale, classdestroy, interpdelete
#	memory.tcl	groups memory, memory0, memory1, memory10
#	options.tcl	group options (Vesk::util's options and
#			delegation against the peers')
#	megawidgets.tcl	group megawidgets (needs a display)
#
#	Adding a group of measures takes one file, named in groupFiles below
#	(the order of that list and of the registrations in each file is the
#	run and report order). The file
#	    - registers the group: ::bench::defineGroup name ?option value...?
#	      (its sizes and how it is taken; see defineGroup below);
#	    - defines ::bench::group.name {sys}, which a child runs to measure
#	      system sys and emit its figures (the helpers of measure.tcl);
#	    - adds its section of the report: ::bench::defineSection, with a
#	      table built from ::bench::get (see report.tcl).
#	It may add a proc to the systems' protocol (systems.tcl) for the
#	setup its measure needs. Targets judged on its figures go in
#	targets.tcl, whose lines are in a fixed order.

namespace eval ::bench {
    variable script [file normalize [info script]]
    # Option defaults; see the usage above.
    variable opt
    array set opt {
	-lib {} -quick 0 -only {} -groups {} -results {} -noresults 0
	-nocallgrind 0 -command {} -callgrind {} -system vesk -profile 0
	-child {} -group {} -cg {} -iters 0
    }
    # The files of the groups of measures, in run and report order.
    variable groupFiles {calls.tcl scaling.tcl memory.tcl options.tcl
	megawidgets.tcl}
    # The registered groups, in run order: name -> their defineGroup
    # options.
    variable groupDefs {}
}

# Registers the group of measures name, run by ::bench::group.name in its
# children. Options:
#	-sizes list		the row sizes of its tables (see sizes)
#	-quicksizes list	the same in quick mode (default: -sizes)
#	-takes n		children per system in a full run: the faster
#				take of each figure counts (default 2; quick
#				runs take one)
#	-settle bool		whether its children first settle the clock,
#				as timed measures need (default 1)
#	-proc bool		whether the plain proc system is measured in
#				it too (default 0: only the ratio bases)
proc ::bench::defineGroup {name args} {
    variable groupDefs
    set def {-sizes {} -takes 2 -settle 1 -proc 0}
    foreach {k v} $args {
	if {$k ni {-sizes -quicksizes -takes -settle -proc}} {
	    error "defineGroup $name: unknown option \"$k\""
	}
	dict set def $k $v
    }
    if {![dict exists $def -quicksizes]} {
	dict set def -quicksizes [dict get $def -sizes]
    }
    dict set groupDefs $name $def
}

# The row sizes of group what in this run, full or quick.
proc ::bench::sizes {what} {
    variable opt
    variable groupDefs
    return [dict get $groupDefs $what \
	    [expr {$opt(-quick) ? "-quicksizes" : "-sizes"}]]
}

foreach file [list systems.tcl measure.tcl report.tcl targets.tcl \
	callgrind.tcl {*}$::bench::groupFiles] {
    source [file join [file dirname $::bench::script] $file]
}
unset file

# ----------------------------------------------------------------------
# Child side: loads the system and runs one group (or the callgrind
# child, group cg).
# ----------------------------------------------------------------------

# A child's whole work: loads system -child (or reports it unavailable),
# settles the clock for a timed group, runs group -group, then takes again
# the figures measured in a slow spell.
proc ::bench::child {} {
    variable opt
    variable groupDefs
    set sys $opt(-child)
    if {[catch {sysCall $sys load} msg]} {
	puts [list @unavailable $msg]
	return
    }
    if {$opt(-group) ne "cg" && [dict get $groupDefs $opt(-group) -settle]} {
	settle
    }
    group.$opt(-group) $sys
    retake
    # A child that loaded Tk (the megawidgets group) ends here: tclsh
    # would run Tk's event loop after the script.
    if {[llength [info commands ::tk]]} {
	exit
    }
}

# ----------------------------------------------------------------------
# Parent side.
# ----------------------------------------------------------------------

proc ::bench::progress {text} {
    puts stderr $text
    flush stderr
}

# The command that starts a child: this interpreter's executable on this
# script with the shared options.
proc ::bench::childCommand {sys group args} {
    variable script
    variable opt
    return [list [info nameofexecutable] $script -child $sys -group $group \
	    -lib $opt(-lib) -quick $opt(-quick) {*}$args]
}

# Runs one child and stores its results in ::bench::result(sys,key). A
# child that crashes keeps the lines it printed before.
proc ::bench::runChild {sys group} {
    variable result
    set out [file join [tmpDir] out.$sys.$group]
    set err [file join [tmpDir] err.$sys.$group]
    set failed [catch {exec {*}[childCommand $sys $group] >$out 2>$err} msg]
    set f [open $out]
    set lines [split [read $f] \n]
    close $f
    foreach line $lines {
	switch -- [lindex $line 0] {
	    @ {
		# A figure taken again (retake, or a repeated child) keeps the
		# fastest of its takes: a best-of over all of them.
		set key $sys,[lindex $line 1]
		set v [lindex $line 2]
		if {![info exists result($key)] || ![isNumber $result($key)]
			|| $v < $result($key)} {
		    set result($key) $v
		}
	    }
	    @na {set result($sys,[lindex $line 1]) n/a}
	    @err {
		if {![info exists result($sys,[lindex $line 1])]} {
		    set result($sys,[lindex $line 1]) err
		}
		progress "  $sys [lindex $line 1]: [lindex $line 2]"
	    }
	    @unavailable {
		set result($sys,unavailable) [lindex $line 1]
		return
	    }
	}
    }
    if {$failed} {
	set f [open $err]
	set text [string trim [read $f]]
	close $f
	progress "  $sys/$group child failed: [lindex [split $msg \n] 0]\
		[lindex [split $text \n] 0]"
	set result($sys,crashed.$group) 1
    }
}

proc ::bench::tmpDir {} {
    variable tmp
    if {![info exists tmp]} {
	set tmp [file join [expr {[info exists ::env(TMPDIR)]
		? $::env(TMPDIR) : "/tmp"}] vesk-bench-[pid]]
	file mkdir $tmp
    }
    return $tmp
}

proc ::bench::selectedSystems {} {
    variable opt
    variable systems
    if {$opt(-only) eq ""} {
	return $systems
    }
    set only [split $opt(-only) ,]
    foreach s $only {
	if {$s ni $systems} {
	    error "unknown system \"$s\": must be one of [join $systems {, }]"
	}
    }
    # The plain proc always runs: every ratio refers to it.
    return [lmap s $systems {
	if {$s ne "proc" && $s ni $only} continue
	set s
    }]
}

# The groups of this run, in run order: every registered one, or those of
# -groups.
proc ::bench::selectedGroups {} {
    variable opt
    variable groupDefs
    if {$opt(-groups) eq ""} {
	return [dict keys $groupDefs]
    }
    set groups [split $opt(-groups) ,]
    foreach g $groups {
	if {![dict exists $groupDefs $g]} {
	    error "unknown group \"$g\": must be one of\
		    [join [dict keys $groupDefs] {, }]"
	}
    }
    return $groups
}

# The whole run: every selected group on every selected system, then the
# callgrind lines; prints the report and writes it to -results, or to
# RESULTS.md in a full run of everything.
proc ::bench::runAll {} {
    variable opt
    variable groupDefs
    set groups [selectedGroups]
    foreach group $groups {
	foreach sys [selectedSystems] {
	    if {$sys eq "proc" && ![dict get $groupDefs $group -proc]} {
		continue
	    }
	    set takes [expr {$opt(-quick) ? 1
		    : [dict get $groupDefs $group -takes]}]
	    for {set i 0} {$i < $takes} {incr i} {
		progress "$group: $sys"
		runChild $sys $group
	    }
	}
    }
    set cg [callgrindSummary]
    set report [report $groups $cg]
    puts $report
    set file $opt(-results)
    if {$file eq "" && !$opt(-noresults) && !$opt(-quick)
	    && $opt(-only) eq "" && $opt(-groups) eq ""} {
	set file [file join [file dirname $::bench::script] RESULTS.md]
    }
    if {$file ne ""} {
	set f [open $file w]
	puts -nonewline $f $report
	close $f
	progress "wrote $file"
    }
}

proc ::bench::main {argv} {
    variable opt
    # The flags -quick, -noresults and -nocallgrind may stand alone or be
    # followed by a boolean (children get "-quick 0").
    for {set i 0} {$i < [llength $argv]} {incr i} {
	set k [lindex $argv $i]
	if {![info exists opt($k)]} {
	    error "unknown option \"$k\": must be one of\
		    [join [lsort [array names opt]] {, }]"
	}
	if {$k in {-quick -noresults -nocallgrind}
		&& ![string is boolean -strict [lindex $argv $i+1]]} {
	    set opt($k) 1
	} else {
	    set opt($k) [lindex $argv [incr i]]
	}
    }
    if {$opt(-child) ne ""} {
	child
	return
    }
    if {$opt(-callgrind) ne ""} {
	set keys [split $opt(-callgrind) ,]
	puts [join [callgrindLines $opt(-system) $keys $keys $opt(-profile)] \n]
    } else {
	runAll
    }
    file delete -force [tmpDir]
    return
}

if {[catch {::bench::main $::argv} msg]} {
    puts stderr "run.tcl: $msg"
    exit 1
}

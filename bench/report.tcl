# report.tcl --
#
#	Parent-side rendering of RESULTS.md: the figures collected from the
#	children, the formatting of cells and tables shared by the groups'
#	tables, the report's sections (each group file adds its own with
#	defineSection) and the report's frame around them.

namespace eval ::bench {
    # The report's sections, in the order they appear: one
    # {groups title note table} each, shown when any of its groups ran;
    # table is a script evaluated in ::bench that returns the table.
    variable sections {}
}

# Adds the section that shows the figures of groups: a "##" heading title,
# the paragraph note (none when empty), then the table that the script
# table returns.
proc ::bench::defineSection {groups title note table} {
    variable sections
    lappend sections [list $groups $title $note $table]
}

# A figure collected from the children: n/a when the system is missing or
# lacks the feature, err when the scenario failed or its child crashed.
proc ::bench::get {sys key} {
    variable result
    if {[info exists result($sys,unavailable)]} {
	return n/a
    }
    if {[info exists result($sys,$key)]} {
	return $result($sys,$key)
    }
    if {[array names result $sys,crashed.*] ne ""} {
	return err
    }
    return n/a
}

proc ::bench::isNumber {v} {
    return [string is double -strict $v]
}

proc ::bench::fmtNs {v} {
    if {![isNumber $v]} {
	return $v
    }
    if {$v >= 1e6} {
	return [format "%.2f ms" [expr {$v / 1e6}]]
    } elseif {$v >= 1e4} {
	return [format "%.1f us" [expr {$v / 1e3}]]
    }
    return [format "%.0f ns" $v]
}

# The ratio base of a system's figure for key: the proc equivalent timed
# alternately with it in the same child, else the proc child's figure.
proc ::bench::baseOf {sys key base} {
    set b [get $sys $key/base]
    if {[isNumber $b]} {
	return $b
    }
    return [get proc $base]
}

proc ::bench::fmtCell {v base} {
    set text [fmtNs $v]
    if {[isNumber $v] && [isNumber $base] && $base > 0} {
	append text [format " (%.2fx)" [expr {$v / $base}]]
    }
    return $text
}

proc ::bench::mdTable {header rows} {
    set out "| [join $header { | }] |\n"
    append out "|[string repeat ---| [llength $header]]\n"
    foreach row $rows {
	append out "| [join $row { | }] |\n"
    }
    return $out
}

proc ::bench::columns {} {
    set cols {}
    foreach s [selectedSystems] {
	if {$s ne "proc"} {
	    lappend cols $s
	}
    }
    return $cols
}

proc ::bench::headerFor {first} {
    variable sysLabel
    set h [list $first]
    foreach s [columns] {
	lappend h $sysLabel($s)
    }
    return $h
}

proc ::bench::scaleTable {what label} {
    set rows {}
    foreach n [sizes $what] {
	set row [list $n]
	foreach s [columns] {
	    lappend row [fmtCell [get $s $what.$n] [baseOf $s $what.$n proc1]]
	}
	lappend rows $row
    }
    return [mdTable [headerFor $label] $rows]
}

proc ::bench::machine {} {
    set model unknown
    catch {
	set f [open /proc/cpuinfo]
	regexp -line {^model name\s*:\s*(.*)$} [read $f] -> model
	close $f
    }
    set cpus [exec nproc]
    return "$model, $cpus CPUs, Tcl [info patchlevel]"
}

# The whole of RESULTS.md for a run of groups, with the callgrind lines
# cg (none when callgrind did not run).
proc ::bench::report {groups cg} {
    variable opt
    variable sections
    set command $opt(-command)
    if {$command eq ""} {
	set command [join [concat [list [info nameofexecutable] \
		$::bench::script] $::argv]]
    }
    set md "# Benchmark results\n\n"
    append md "How to run: `bench/setup.sh` (as root, once) installs the\
	    peer systems Itcl 3.4, XOTcl 1.6 and snit (tcllib) and valgrind\
	    from Debian's packages; `bench/run.sh` builds the library in\
	    `build-bench` (Release), runs every scenario for every system\
	    and rewrites this file. `bench/run.sh --quick` is a shorter run\
	    with smaller scaling sizes that only prints;\
	    `bench/run.sh --callgrind call,my,next --profile 20` prints\
	    instructions per call (and where they go) under callgrind.\
	    Systems that are not installed show n/a.\n\n"
    append md "- Machine: [machine]\n"
    append md "- Date: [clock format [clock seconds] -gmt 1 \
	    -format {%Y-%m-%d %H:%M UTC}]\n"
    append md "- Command: `$command`\n"
    append md "- Method: best of 5 runs of `time`, 50 operations unrolled\
	    per iteration; every system in child processes of its own.\
	    Each ratio is to the plain-proc figure (for the self-call, chain,\
	    mixin and filter rows, to the proc equivalent named in the\
	    second column) timed in the same process, its runs alternating\
	    with the figure's own, so that machine load cancels out; the\
	    second column shows the figures of a process that runs only the\
	    procs. Timed groups run in two processes per system and the\
	    faster take of each figure counts; a figure whose proc figure\
	    ran more than 20% slow is taken again."
    if {$opt(-quick)} {
	append md " Quick mode: shorter runs, smaller scaling sizes."
    }
    append md "\n\n"
    foreach section $sections {
	lassign $section sectionGroups title note table
	foreach group $sectionGroups {
	    if {$group ni $groups} {
		continue
	    }
	    append md "## $title\n\n"
	    if {$note ne ""} {
		append md "$note\n\n"
	    }
	    append md "[namespace eval ::bench $table]\n"
	    break
	}
    }
    append md [callgrindSection $cg]
    append md "## Targets\n\n"
    foreach line [targetLines] {
	append md "- $line\n"
    }
    return $md
}

# fuzz.tcl --
#
#	An operation fuzzer for the object system. A seed determines a random
#	script of steps over the whole script interface: classes created with
#	random superclasses, mixins and filters; methods, forwards,
#	constructors and destructors whose bodies call next, self and my,
#	destroy, rename and redefine things and change the class graph; calls,
#	copies and introspection; bodies that yield and tailcall, coroutines
#	started in methods, resumed and deleted while anything else happens;
#	and scripts that run in the middle of an operation or between
#	operations (command and variable traces, background-error handlers,
#	after callbacks) and destroy, rename or redefine anything. Each step runs under catch in a child
#	interpreter, with a command budget so that runaway recursion ends.
#	After every batch of steps the invariants of the class graph are
#	checked through introspection; after the run the child is deleted and,
#	in the checking builds, every record count must be back where it was.
#	A failing seed is reported with the shortest step list (found by delta
#	reduction) that still fails the same way.
#
#	As a program (see doc/fuzzing.md):
#	    vesksh tests/fuzz.tcl ?-seed first? ?-count n? ?-steps n?
#		?-batch n? ?-isolate 0|1? ?-replay file?
#	Sourced (by fuzz.test), it only defines the ::fuzz namespace.

namespace eval ::fuzz {
    variable state 1

    # The names a script plays with: few, so that steps meet each other.
    variable classes {::C0 ::C1 ::C2 ::C3}
    variable objects {::o0 ::o1 ::o2 ::o3 ::o4 ::o5}
    variable methods {m0 m1 m2 M0 f0 f1 unknown destroy}
    variable budget 20000

    # This file, which isolated runs start as a program.
    variable program [file normalize [info script]]
}

# A linear congruential generator: the same seed gives the same script on
# every platform and Tcl build.
proc ::fuzz::seed {seed} {
    variable state
    set state [expr {($seed * 2654435761 + 1) % 2147483648}]
}

proc ::fuzz::rand {n} {
    variable state
    set state [expr {($state * 1103515245 + 12345) % 2147483648}]
    expr {($state >> 8) % $n}
}

proc ::fuzz::pick {list} {
    lindex $list [rand [llength $list]]
}

# Up to max distinct elements of a list, in random order.
proc ::fuzz::some {list max} {
    set out {}
    set n [rand [expr {$max + 1}]]
    for {set i 0} {$i < $n} {incr i} {
	set e [pick $list]
	if {$e ni $out} {
	    lappend out $e
	}
    }
    return $out
}

proc ::fuzz::anyName {} {
    variable classes
    variable objects
    pick [concat $classes $objects]
}

# One command of a method body.
proc ::fuzz::bodyCommand {} {
    variable classes
    variable objects
    variable methods
    set m [pick $methods]
    set c [pick $classes]
    set n [anyName]
    switch [rand 27] {
	0 - 1 - 2 {return {next {*}$args}}
	3 {return {set r [next {*}$args]}}
	4 {return "my $m"}
	5 {return "catch {my $m \[self\]}"}
	6 {return "$n destroy"}
	7 {return "my destroy"}
	8 {return "::ka::define $c method $m args {[simpleBody]}"}
	9 {return "::ka::define \[self\] self.method $m args {[simpleBody]}"}
	10 {return "::ka::define $c superclass [some $classes 2]"}
	11 {return "::ka::define $c mixin [some $classes 2]"}
	12 {return "::ka::define \[self\] self.mixin [some $classes 2]"}
	13 {return "::ka::define $c filter [some {f0 f1 m0} 2]"}
	14 {return "rename \[self\] [pick $objects]"}
	15 {return {namespace delete [namespace current]}}
	16 {return {my variable v; incr v}}
	17 {return "::ka::copy \[self\] [pick $objects]"}
	18 {return [pick {{self method} {self class} {self next} {self caller}
	    {self target} {self filter} {self object} {self namespace}}]}
	19 {return "info object class \[self\]"}
	20 {return {uplevel 1 {set x 1}}}
	21 {return [pick {{error boom} {return -code break} {return early}}]}
	23 {return "my variable v; trace add variable v [pick {write read unset}] [list [interruption]]; set v 1"}
	22 {return "$n [pick $methods] 1"}
	24 {return {catch {yield [self]}}}
	25 {return [pick {{tailcall list [self]} {tailcall next {*}$args}}]}
	default {return "::ka::define $c method $m {} {}"}
    }
}

# A body without nested definitions.
proc ::fuzz::simpleBody {} {
    variable methods
    pick [list {next {*}$args} {self method} "my [pick $methods]" \
	{my destroy} {return [self]} {list [next] [self class]}]
}

# A command that upsets whatever is running: for the scripts that traces,
# background-error handlers and after callbacks run (and for whatever runs
# while a coroutine waits inside a method).
proc ::fuzz::disrupt {} {
    variable classes
    variable objects
    variable methods
    set c [pick $classes]
    switch [rand 7] {
	0 - 1 {return "[anyName] destroy"}
	2 {return "rename [pick $objects] [pick [list {} [pick $objects]]]"}
	3 {return "::ka::define $c method [pick $methods] args {[simpleBody]}"}
	4 {return "::ka::define $c [pick {superclass mixin}] [some $classes 2]"}
	5 {return "::ka::define [pick $objects] self.mixin [some $classes 2]"}
	default {return "::ka::copy [anyName] [pick $objects]"}
    }
}

# The script of a trace, handler or callback: a disruption under catch, so
# that the operation it interrupts goes on.
proc ::fuzz::interruption {} {
    list apply [list args "catch {[disrupt]}"]
}

proc ::fuzz::body {} {
    set commands {}
    set n [expr {1 + [rand 3]}]
    for {set i 0} {$i < $n} {incr i} {
	lappend commands [bodyCommand]
    }
    join $commands "; "
}

proc ::fuzz::argList {} {
    pick {args args args {a args} {{a 1} args}}
}

# One step of a script.
proc ::fuzz::step {} {
    variable classes
    variable objects
    variable methods
    set c [pick $classes]
    set o [pick $objects]
    set m [pick $methods]
    # Execution traces are left out: Tcl 8.6 itself frees a trace record
    # twice when a command with an execution trace is deleted by it while a
    # delete trace on the same command deletes it again (plain procs
    # included), which no object system can prevent.
    switch [rand 41] {
	30 - 31 - 32 {return [populate]}
	38 {return "coroutine co[rand 3] [anyName] $m [rand 3]"}
	39 {return "set c co[rand 3]; if {\[info commands \$c\] ne {}} {\$c}"}
	40 {return "rename co[rand 3] {}"}
	34 {return "trace add command [anyName] [pick {rename delete {rename delete}}] [list [interruption]]"}
	35 {return "interp bgerror {} [list [interruption]]"}
	36 {return "after [pick {0 idle}] [list [interruption]]"}
	37 {return [pick {update {update idletasks}}]}
	0 - 1 {
	    set def [list]
	    set supers [some $classes 2]
	    if {[llength $supers]} {
		lappend def "superclass $supers"
	    }
	    if {[rand 3] == 0} {
		lappend def "mixin [some $classes 2]"
	    }
	    if {[rand 3] == 0} {
		lappend def "filter [some {f0 f1} 2]"
	    }
	    for {set i [rand 3]} {$i > 0} {incr i -1} {
		lappend def "method [pick $methods] [list [argList]] {[body]}"
	    }
	    # An existing class is redefined instead.
	    set def [join $def "\n"]
	    return "if {\[info commands $c\] eq {}} {::ka::class create $c {$def}} else {::ka::define $c {$def}}"
	}
	2 {return "$c create $o [rand 3]"}
	3 {return "if {\[info commands $o\] ne {}} {$o destroy}; $c create $o [rand 3]"}
	4 {return "$c new"}
	5 - 6 {return "::ka::define $c method $m [list [argList]] {[body]}"}
	7 {return "::ka::define $o self.method $m [list [argList]] {[body]}"}
	8 {return "::ka::define $c forward $m [pick [concat $objects ::list]] [pick $methods]"}
	9 {return "::ka::define $c constructor [list [argList]] {[body]}"}
	10 {return "::ka::define $c destructor {[body]}"}
	11 {return "::ka::define $c mixin [some $classes 2]"}
	12 {return "::ka::define $o self.mixin [some $classes 2]"}
	13 {return "::ka::define $c filter [some {f0 f1 m1} 2]"}
	14 {return "::ka::define $o self.filter [some {f0 f1} 2]"}
	15 {return "::ka::define $c superclass [pick [list [some $classes 2] ::ka::object]]"}
	16 {return "::ka::define $o self.class [pick [concat $classes ::ka::object]]"}
	17 {return "::ka::define $c [pick {export unexport}] [pick $methods]"}
	18 - 19 - 20 - 21 {return "[anyName] $m [rand 3]"}
	22 {return "::ka::copy [anyName] [pick [concat $objects $classes]]"}
	23 {return "[anyName] destroy"}
	24 {return "rename $o [pick [list {} [pick $objects]]]"}
	25 {
	    return [pick [list \
		"info object methods [anyName] [some {-all -private -recurse} 2]" \
		"info object definition [anyName] $m" \
		"info object forward [anyName] $m" \
		"info object isa [pick {class metaclass mixin object typeof}] [anyName] $c" \
		"info object vars [anyName]"]]
	}
	26 {
	    return [pick [list \
		"info class methods $c [pick {{} -private}]" \
		"info class definition $c $m" \
		"info class constructor $c" \
		"info class destructor $c" \
		"info class forward $c $m"]]
	}
	27 {return "$o eval {my $m}"}
	28 {
	    # In a definition script the current namespace is ::ka::define
	    # itself; deleting it is tested once elsewhere, and here would
	    # leave the rest of the script without definitions.
	    set script [string map {{namespace delete [namespace current]}
		{namespace current}} [body]]
	    return "::ka::define [anyName] {$script}"
	}
	default {return "[anyName] [pick {create new}] [pick [concat $objects {{}}]]"}
    }
}

# A step that brings back whatever classes and objects of the pool are
# missing (scripts destroy them often, whole hierarchies at once), so that
# the other steps keep finding things to work on.
proc ::fuzz::populate {} {
    variable classes
    variable objects
    set script {}
    foreach c $classes {
	append script "if {\[info commands $c\] eq {}} {::ka::class create $c}\n"
    }
    foreach o $objects {
	append script "if {\[info commands $o\] eq {}} {catch {[pick $classes] create $o}}\n"
    }
    return $script
}

proc ::fuzz::generate {seed steps} {
    seed $seed
    set out {}
    for {set i 0} {$i < $steps} {incr i} {
	lappend out [step]
    }
    return $out
}

# ---------------------------------------------------------------------------
# Running a script and checking the invariants

# Every object and class reachable from the two roots.
proc ::fuzz::reachable {} {
    set seen {}
    set queue {::ka::object ::ka::class}
    while {[llength $queue]} {
	set queue [lassign $queue o]
	if {[dict exists $seen $o] || [catch {info object isa class $o} isClass]} {
	    continue
	}
	dict set seen $o 1
	if {$isClass} {
	    lappend queue {*}[info class instances $o] {*}[info class subclasses $o]
	}
    }
    dict keys $seen
}

# The invariants, checked inside the child. Gives a list of violations.
proc ::fuzz::invariants {} {
    set bad {}
    set all [reachable]
    foreach o $all {
	if {[info commands $o] eq ""} {
	    lappend bad "$o is listed but has no command"
	    continue
	}
	set cls [info object class $o]
	if {$o ni [info class instances $cls] && $o ne "::ka::object"} {
	    lappend bad "$o not among the instances of its class $cls"
	}
	if {![info object class $o $cls] || ![info object isa typeof $o $cls]} {
	    lappend bad "$o is not of its own class $cls"
	}
	if {![info object isa object $o]} {
	    lappend bad "$o is not an object"
	}
	foreach mixin [info object mixins $o] {
	    if {$o ni [info class instances $mixin] && $mixin ne $cls} {
		lappend bad "$o not among the instances of its mixin $mixin"
	    }
	    if {![info object isa mixin $o $mixin]} {
		lappend bad "$o does not report its mixin $mixin"
	    }
	}
	if {[catch {info object methods $o -all -recurse} msg]} {
	    lappend bad "$o methods: $msg"
	}
	if {[info object isa class $o]} {
	    foreach super [info class superclasses $o] {
		# The root class is by design not listed below the root object
		# class.
		if {$o ni [info class subclasses $super] && $o ne "::ka::class"} {
		    lappend bad "$o not among the subclasses of $super"
		}
		if {$super ni $all} {
		    lappend bad "superclass $super of $o is not reachable"
		}
	    }
	    foreach sub [info class subclasses $o] {
		if {$o ni [info class superclasses $sub]} {
		    lappend bad "$sub listed as subclass of $o without it as superclass"
		}
	    }
	    foreach inst [info class instances $o] {
		if {[info object class $inst] ne $o
			&& $o ni [info object mixins $inst]} {
		    lappend bad "$inst listed as instance of $o without reason"
		}
	    }
	    foreach mixin [info class mixins $o] {
		if {$mixin ni $all} {
		    lappend bad "class mixin $mixin of $o is not reachable"
		}
	    }
	}
    }
    return $bad
}

proc ::fuzz::newChild {} {
    set child [interp create]
    $child eval [package ifneeded Vesk [package provide Vesk]]
    $child eval {interp bgerror {} {apply {args {}}}}
    $child recursionlimit 200
    foreach p {reachable invariants} {
	$child eval [list proc ::fuzz_$p [info args ::fuzz::$p] \
	    [string map {reachable fuzz_reachable} [info body ::fuzz::$p]]]
    }
    return $child
}

proc ::fuzz::counts {} {
    if {[llength [info commands ::ka::Test::liveRecords]]} {
	return [::ka::Test::liveRecords]
    }
    return {}
}

# Runs a step list in a fresh child interpreter. Gives {} when all is well,
# otherwise {index message}: the step after which an invariant failed (or
# the number of steps for a leak found at the end).
proc ::fuzz::run {steps {batch 10}} {
    variable budget
    set before [counts]
    set child [newChild]
    set failure {}
    set i 0
    foreach s $steps {
	interp limit $child command -value \
	    [expr {[$child eval {info cmdcount}] + $budget}]
	# A fresh copy: the step's compiled form holds the child's literals,
	# and with them records of the child, for as long as the value lives.
	catch {$child eval "$s\n"}
	interp limit $child command -value {}
	incr i
	if {$i % $batch == 0 || $i == [llength $steps]} {
	    if {![interp exists $child]} {
		break
	    }
	    set bad [$child eval ::fuzz_invariants]
	    if {[llength $bad]} {
		set failure [list [expr {$i - 1}] [lindex $bad 0]]
		break
	    }
	}
    }
    if {[interp exists $child]} {
	interp delete $child
    }
    # The error state of this interpreter holds the words of the last
    # failed step, which may hold the child's records.
    catch {error reset}
    if {$failure eq {} && [counts] ne $before} {
	set failure [list [llength $steps] "records left: $before -> [counts]"]
    }
    return $failure
}

# Whether a run fails the same way as the original failure (the same
# message up to names and numbers).
proc ::fuzz::sameFailure {failure original} {
    expr {$failure ne {} && [regsub -all {[:\w]+} [lindex $failure 1] x] eq
	[regsub -all {[:\w]+} [lindex $original 1] x]}
}

# Delta reduction: drops ever smaller chunks of the step list while the
# run still fails the same way. runner is a command prefix taking a step
# list and giving a failure or {}.
proc ::fuzz::reduce {steps failure {runner ::fuzz::run}} {
    set steps [lrange $steps 0 [lindex $failure 0]]
    set chunk [expr {max(1, [llength $steps] / 2)}]
    while {$chunk >= 1} {
	set changed 0
	for {set start 0} {$start < [llength $steps]} {} {
	    set candidate [lreplace $steps $start [expr {$start + $chunk - 1}]]
	    set result [{*}$runner $candidate]
	    if {[llength $candidate] && [sameFailure $result $failure]} {
		set steps [lrange $candidate 0 [lindex $result 0]]
		set changed 1
	    } else {
		incr start $chunk
	    }
	}
	if {!$changed} {
	    set chunk [expr {$chunk / 2}]
	}
    }
    return $steps
}

# The shortest failing step list, confirmed by one more run: a failure that
# does not reproduce reliably (one that depends on memory reuse, say) may
# mislead the reduction, and then the whole list is reported.
proc ::fuzz::shortest {steps failure {runner ::fuzz::run}} {
    set reduced [reduce $steps $failure $runner]
    if {![sameFailure [{*}$runner $reduced] $failure]} {
	return $steps
    }
    return $reduced
}

# The report for a failing seed.
proc ::fuzz::report {seed failure steps} {
    set text "fuzz seed $seed failed: [lindex $failure 1]\nshortest failing script:\n"
    foreach s $steps {
	append text "    $s\n"
    }
    return $text
}

# Runs one seed; gives {} or the report.
proc ::fuzz::runSeed {seed steps {batch 10}} {
    set script [generate $seed $steps]
    set failure [run $script $batch]
    if {$failure eq {}} {
	return {}
    }
    report $seed $failure [shortest $script $failure]
}

# ---------------------------------------------------------------------------
# Isolated runs, for long campaigns: each run in a process of its own, so
# that a crash is caught and reduced like any other failure.

proc ::fuzz::runIsolated {steps} {
    variable program
    set file [file join [temporaryDir] fuzz-[pid]-replay.tcl]
    set f [open $file w]
    foreach s $steps {
	puts $f [list $s]
    }
    close $f
    set code [catch {exec [info nameofexecutable] $program -replay $file} out opts]
    file delete $file
    if {!$code} {
	return {}
    }
    if {[regexp {FAIL (\d+) (.*)} $out -> index message]} {
	return [list $index $message]
    }
    # A process that died: the whole list is needed, the message is the
    # kind of death and the sanitizer's summary or else the first line the
    # process wrote (a Tcl panic's message, for instance).
    set status [lindex [dict get $opts -errorcode] 0]
    if {![regexp -line {^SUMMARY: .*$} $out what]} {
	set what [lindex [split [string trim $out] \n] 0]
    }
    return [list [expr {[llength $steps] - 1}] "process ended: $status: $what"]
}

proc ::fuzz::temporaryDir {} {
    if {[info exists ::env(TMPDIR)]} {
	return $::env(TMPDIR)
    }
    return /tmp
}

proc ::fuzz::main {argv} {
    set options {-seed 1 -count 100 -steps 200 -batch 10 -isolate 0 -replay {}}
    foreach {key value} $argv {
	if {![dict exists $options $key]} {
	    puts stderr "usage: fuzz.tcl ?-seed n? ?-count n? ?-steps n? ?-batch n? ?-isolate 0|1? ?-replay file?"
	    return 2
	}
	dict set options $key $value
    }
    set auto_path_dir $::env(VESK_LIBRARY_DIR)
    set ::auto_path [linsert $::auto_path 0 $auto_path_dir]
    package require Vesk

    if {[dict get $options -replay] ne ""} {
	set f [open [dict get $options -replay]]
	set steps [read $f]
	close $f
	set failure [run $steps [dict get $options -batch]]
	if {$failure ne {}} {
	    puts "FAIL [lindex $failure 0] [lindex $failure 1]"
	    return 1
	}
	return 0
    }

    set failed 0
    set first [dict get $options -seed]
    set last [expr {$first + [dict get $options -count] - 1}]
    for {set seed $first} {$seed <= $last} {incr seed} {
	set script [generate $seed [dict get $options -steps]]
	if {[dict get $options -isolate]} {
	    set failure [runIsolated $script]
	    set runner ::fuzz::runIsolated
	} else {
	    set failure [run $script [dict get $options -batch]]
	    set runner ::fuzz::run
	}
	if {$failure ne {}} {
	    incr failed
	    puts [report $seed $failure [shortest $script $failure $runner]]
	}
	if {$seed % 100 == 0} {
	    puts "seed $seed done, $failed failed"
	    flush stdout
	}
    }
    puts "seeds $first to $last, [dict get $options -steps] steps each: $failed failed"
    return [expr {$failed > 0}]
}

if {[info exists ::argv0] && [file tail [info script]] eq [file tail $::argv0]} {
    return [::fuzz::main $::argv]
}

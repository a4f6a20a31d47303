# scaling.tcl --
#
#	The groups that measure how costs scale with the number of objects,
#	and their tables: live (a call against the live objects of its
#	class), stale (the first call on each object after a class-level
#	change), classdestroy (destroying a class with many instances, and
#	listing them) and interpdelete (deleting an interpreter holding many
#	objects).

::bench::defineGroup live -sizes {1 10000 1000000} \
	-quicksizes {1 10000 100000}
::bench::defineSection live {Call cost against live objects of the class} \
	"Objects are added between the rows; the first one is called." \
	{scaleTable live live}

# Live objects: instances are added cumulatively and the first one is
# called at each size.
proc ::bench::group.live {sys} {
    uplevel #0 [sysCall $sys class LiveC 0]
    defineMaker $sys LiveC live
    set have 0
    foreach n [sizes live] {
	if {[catch {
	    ::BenchMake $have $n
	    set have $n
	    timeSnippet live.$n [sysCall $sys call ::live0] proc1
	} msg]} {
	    emitErr live.$n $msg
	    return
	}
    }
}

::bench::defineGroup stale -sizes {1000 100000} -quicksizes {1000 10000} \
	-takes 1
::bench::defineSection stale "First call on each of N objects after a\
	class-level definition change" \
	"One pass calls the method once on each object right after a method\
	of the class was redefined (all cached chains stale); \"warm\" is the\
	same pass with nothing changed." \
	staleTable

# The first call on each of n objects after a class-level definition
# change: every cached chain is stale. Reported with the warm figure of
# the same loop.
proc ::bench::group.stale {sys} {
    variable runs
    set k 0
    foreach n [sizes stale] {
	incr k
	set cls StaleC$k
	if {[catch {
	    uplevel #0 [sysCall $sys class $cls 0]
	    defineMaker $sys $cls st${k}_
	    ::BenchMake 0 $n
	    set objs {}
	    for {set i 0} {$i < $n} {incr i} {
		lappend objs ::st${k}_$i
	    }
	    proc ::BenchPass {objs} "foreach o \$objs {[sysCall $sys call \$o]}"
	    proc ::BenchChange {} [sysCall $sys change $cls]
	    ::BenchPass $objs
	    set warm Inf
	    set stale Inf
	    for {set r 0} {$r < $runs} {incr r} {
		set warm [expr {min($warm, [lindex [time {::BenchPass $objs}] 0])}]
		::BenchChange
		set stale [expr {min($stale, [lindex [time {::BenchPass $objs}] 0])}]
	    }
	} msg]} {
	    emitErr stale.$n $msg
	    continue
	}
	emit stale.$n [expr {$stale * 1000.0 / $n}]
	emit stalewarm.$n [expr {$warm * 1000.0 / $n}]
    }
}

proc ::bench::staleTable {} {
    set rows {}
    foreach n [sizes stale] {
	set row [list $n]
	foreach s [columns] {
	    set v [get $s stale.$n]
	    set w [get $s stalewarm.$n]
	    set text [fmtNs $v]
	    if {[isNumber $v] && [isNumber $w] && $w > 0} {
		append text [format " (%.1fx warm %s)" [expr {$v / $w}] \
			[fmtNs $w]]
	    }
	    lappend row $text
	}
	lappend rows $row
    }
    return [mdTable [headerFor objects] $rows]
}

::bench::defineGroup classdestroy -sizes {1000 10000 100000} \
	-quicksizes {1000 10000} -takes 1
::bench::defineSection classdestroy {Destroying a class with many instances} \
	"One destruction of a class with that many instances (and the time\
	per instance), and one listing of the instances of the largest\
	(`info class instances` or the system's equivalent). Instances that\
	survive their class were left alive by the system." \
	classTable

# Destroying a class with n instances, for each size, and listing its
# instances, best of the configured runs, each on a fresh class. Instances
# that survive their class's destruction are counted (and removed untimed).
proc ::bench::group.classdestroy {sys} {
    variable runs
    set k 0
    foreach n [sizes classdestroy] {
	set bestInfo Inf
	set bestDestroy Inf
	set survivors 0
	set listed -1
	if {[catch {
	    for {set r 0} {$r < $runs} {incr r} {
		set cls DestC[incr k]
		uplevel #0 [sysCall $sys class $cls 0]
		defineMaker $sys $cls cd${k}_
		::BenchMake 0 $n
		proc ::BenchInfo {} [sysCall $sys instances $cls]
		proc ::BenchDestroy {} [sysCall $sys destroyclass $cls]
		set t [time {set found [::BenchInfo]}]
		set listed [llength $found]
		set bestInfo [expr {min($bestInfo, [lindex $t 0])}]
		set t [time ::BenchDestroy]
		set bestDestroy [expr {min($bestDestroy, [lindex $t 0])}]
		set survivors 0
		for {set i 0} {$i < $n} {incr i} {
		    if {[info commands ::cd${k}_$i] ne ""} {
			incr survivors
			uplevel #0 [sysCall $sys destroy ::cd${k}_$i]
		    }
		}
	    }
	} msg]} {
	    emitErr classdestroy.$n $msg
	    emitErr classinstances.$n $msg
	    continue
	}
	emit classdestroy.$n [expr {$bestDestroy * 1000.0}]
	emit classinstances.$n [expr {$bestInfo * 1000.0}]
	emit classinstances.count.$n $listed
	emit classdestroy.survivors.$n $survivors
    }
}

# A teardown figure with its cost per object.
proc ::bench::fmtPerObject {v n} {
    set text [fmtNs $v]
    if {[isNumber $v]} {
	append text [format " (%.0f ns/object)" [expr {$v / $n}]]
    }
    return $text
}

proc ::bench::classTable {} {
    set rows {}
    foreach n [sizes classdestroy] {
	set row [list $n]
	foreach s [columns] {
	    set text [fmtPerObject [get $s classdestroy.$n] $n]
	    set surv [get $s classdestroy.survivors.$n]
	    if {[isNumber $surv] && $surv > 0} {
		append text ", $surv instances survive"
	    }
	    lappend row $text
	}
	lappend rows $row
    }
    set n [lindex [sizes classdestroy] end]
    set row [list "list $n instances"]
    foreach s [columns] {
	set v [get $s classinstances.$n]
	set text [fmtNs $v]
	set count [get $s classinstances.count.$n]
	if {[isNumber $v] && [isNumber $count] && $count != $n} {
	    append text " (lists $count)"
	}
	lappend row $text
    }
    lappend rows $row
    return [mdTable [headerFor instances] $rows]
}

::bench::defineGroup interpdelete -sizes {1000 10000 100000} \
	-quicksizes {1000 10000} -takes 1
::bench::defineSection interpdelete \
	{Deleting an interpreter holding many objects} \
	"One `interp delete` of a child interpreter holding that many objects\
	of one class (and the time per object)." \
	interpTable

# The procs of a system that a child interpreter needs to load it, define a
# class and make objects, as a script that defines them there.
proc ::bench::systemScript {sys} {
    variable opt
    set script "namespace eval ::bench {}\n"
    append script [list array set ::bench::opt [array get opt]]\n
    foreach name {load class create} {
	set p ::bench::sys::${sys}::$name
	append script [list namespace eval ::bench::sys::$sys \
		[list proc $name [info args $p] [info body $p]]]\n
    }
    return $script
}

# Deleting an interpreter that holds n objects of one class, for each size,
# best of the configured runs, each in a fresh interpreter.
proc ::bench::group.interpdelete {sys} {
    variable runs
    foreach n [sizes interpdelete] {
	set best Inf
	if {[catch {
	    for {set r 0} {$r < $runs} {incr r} {
		set child [interp create]
		$child eval [systemScript $sys]
		$child eval [list ::bench::sys::${sys}::load]
		$child eval [::bench::sys::${sys}::class DelC 0]
		$child eval [list proc ::BenchMake {from to} \
			"for {set i \$from} {\$i < \$to} {incr i} {
			    [sysCall $sys create DelC ::del\$i]
			}"]
		$child eval [list ::BenchMake 0 $n]
		set t [time {interp delete $child}]
		set best [expr {min($best, [lindex $t 0])}]
	    }
	} msg]} {
	    catch {interp delete $child}
	    emitErr interpdelete.$n $msg
	    continue
	}
	emit interpdelete.$n [expr {$best * 1000.0}]
    }
}

proc ::bench::interpTable {} {
    set rows {}
    foreach n [sizes interpdelete] {
	set row [list $n]
	foreach s [columns] {
	    lappend row [fmtPerObject [get $s interpdelete.$n] $n]
	}
	lappend rows $row
    }
    return [mdTable [headerFor objects] $rows]
}

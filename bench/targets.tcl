# targets.tcl --
#
#	The targets, judged on a run's figures for the report's last section:
#	the ratios they compare, the verdicts and their formatting.

# A system's figure for key over its own proc equivalent, or n/a.
proc ::bench::ratioOf {sys key base} {
    set v [get $sys $key]
    set b [baseOf $sys $key $base]
    if {![isNumber $v] || ![isNumber $b] || $b <= 0} {
	return n/a
    }
    return [expr {$v / $b}]
}

# "met" when value is at most limit, n/a when either is missing.
proc ::bench::verdict {value limit} {
    if {![isNumber $value] || ![isNumber $limit]} {
	return n/a
    }
    return [expr {$value <= $limit ? "met" : "NOT met"}]
}

proc ::bench::fmtRatio {v} {
    return [expr {[isNumber $v] ? [format %.3fx $v] : $v}]
}

# The smallest of the figures produced by script for each system (with
# $s set to the system), or n/a when none is a number.
proc ::bench::lowest {systems script} {
    set low n/a
    foreach s $systems {
	set v [uplevel 1 [list apply [list s $script] $s]]
	if {[isNumber $v] && (![isNumber $low] || $v < $low)} {
	    set low $v
	}
    }
    return $low
}

# The targets, judged on this run's figures. Time figures are compared as
# ratios to each system's own proc equivalent, so that load differences
# between the children's processes cancel; memory is compared in bytes.
proc ::bench::targetLines {} {
    variable peers
    set lines {}
    set others [concat ensemble $peers]

    set v [ratioOf vesk call proc1]
    set best [lowest $others {::bench::ratioOf $s call proc1}]
    set ok [verdict $v 1.5]
    if {$ok eq "met" && [isNumber $best] && $v >= $best} {
	set ok "NOT met (a peer is faster)"
    }
    lappend lines "public call: [fmtRatio $v] of proc, best other system\
	    [fmtRatio $best] (at most 1.5x and below every peer): $ok"

    foreach {key base label} {my proc2 "my self-call" next proc3 "next chain"} {
	set v [ratioOf vesk $key $base]
	lappend lines "$label: [fmtRatio $v] of its proc equivalent\
		(at most 1.6x): [verdict $v 1.6]"
    }

    foreach key {mixin filter} {
	set v [ratioOf vesk $key proc2]
	set x [ratioOf xotcl $key proc2]
	set rel [expr {[isNumber $v] && [isNumber $x] ? $v / $x : "n/a"}]
	lappend lines "$key call: [fmtRatio $rel] of XOTcl's\
		(at most 0.6x): [verdict $rel 0.6]"
    }

    foreach key {new create} {
	set v [ratioOf vesk $key proc1]
	set best [lowest $peers "::bench::ratioOf \$s $key proc1"]
	set rel [expr {[isNumber $v] && [isNumber $best] ? $v / $best : "n/a"}]
	lappend lines "$key + destroy: [fmtRatio $rel] of the fastest peer\
		(at most 0.7x): [verdict $rel 0.7]"
    }

    set v [get vesk memory]
    set best [lowest $peers {::bench::get $s memory}]
    set rel [expr {[isNumber $v] && [isNumber $best] ? $v / $best : "n/a"}]
    lappend lines "memory per object: [fmtRatio $rel] of the leanest peer\
	    (at most 1x): [verdict $rel 1.0]"

    # An object's weight does not grow with use.
    set one [get vesk memory1]
    set ten [get vesk memory10]
    set v [expr {[isNumber $one] ? [format "%.0f B" $one] : "n/a"}]
    lappend lines "memory per object with two variables after one public\
	    call: $v (at most 1750 B): [verdict $one 1750]"
    set grown [expr {[isNumber $one] && [isNumber $ten] ? $ten - $one : "n/a"}]
    set v [expr {[isNumber $grown] ? [format "%+.0f B" $grown] : "n/a"}]
    lappend lines "memory per object after ten distinct methods called:\
	    $v over one (at most +50 B): [verdict $grown 50]"

    # Teardowns cost the same per object whatever their size.
    foreach {key label} {classdestroy "class destruction"
	    interpdelete "interpreter deletion"} {
	set small [lindex [sizes $key] 0]
	set large [lindex [sizes $key] end]
	set a [get vesk $key.$small]
	set b [get vesk $key.$large]
	set rel [expr {[isNumber $a] && [isNumber $b]
		? ($b / $large) / ($a / $small) : "n/a"}]
	lappend lines "$label per object: [fmtRatio $rel] at $large objects\
		of that at $small (at most 2x): [verdict $rel 2.0]"
    }

    # Flat across objects also means that a warm call costs the same
    # whether or not the previous call went to another object.
    set single [ratioOf vesk call proc1]
    set alt [ratioOf vesk alt proc1]
    set rel [expr {[isNumber $single] && [isNumber $alt]
	    ? $alt / $single : "n/a"}]
    lappend lines "call on two objects in turn: [fmtRatio $rel] of the call\
	    on one object (within 10%): [verdict $rel 1.1]"

    foreach what {depth methods live} {
	set values [lmap n [sizes $what] {ratioOf vesk $what.$n proc1}]
	if {0 in [lmap v $values {::bench::isNumber $v}]} {
	    set spread n/a
	} else {
	    set spread [expr "max([join $values ,]) / min([join $values ,])"]
	}
	lappend lines "call cost against $what: max/min [fmtRatio $spread]\
		(within 10%): [verdict $spread 1.1]"
    }

    # Vesk::util: cget and configure below the fastest peer's, creation
    # with options close to creation without, a class without options
    # untouched by others', delegation close to forwarding.
    foreach {key label} {opt.cget cget opt.configure configure} {
	set v [ratioOf vesk $key proc1]
	set best [lowest $peers "::bench::ratioOf \$s $key proc1"]
	set rel [expr {[isNumber $v] && [isNumber $best] ? $v / $best : "n/a"}]
	lappend lines "$label of an option: [fmtRatio $rel] of the fastest\
		peer (below 1x): [expr {[isNumber $rel] && $rel >= 1
		? "NOT met" : [verdict $rel 1.0]}]"
    }
    foreach {key base limit label} {
	opt.create1 opt.create0 1.3
	    "creation with one option given, of creation without options"
	opt.create0after opt.create0 1.03
	    "creation without options once other classes have them, of before"
	opt.delegated opt.forwarded 1.2
	    "delegated call, of the forwarded call"
    } {
	set a [ratioOf vesk $key proc1]
	set b [ratioOf vesk $base proc1]
	set rel [expr {[isNumber $a] && [isNumber $b] ? $a / $b : "n/a"}]
	lappend lines "$label: [fmtRatio $rel] (at most ${limit}x):\
		[verdict $rel $limit]"
    }

    # Megawidgets: Vesk::tk's against the same Tk widgets without
    # objects, and against snit::widget's.
    set v [ratioOf vesk megawidget megawidget/base]
    set snit [ratioOf snit megawidget megawidget/base]
    set ok [verdict $v 1.2]
    if {$ok eq "met" && [isNumber $snit] && $v >= $snit} {
	set ok "NOT met (snit is faster)"
    }
    lappend lines "megawidget create + destroy: [fmtRatio $v] of the plain\
	    Tk widgets, snit::widget [fmtRatio $snit] (at most 1.2x and\
	    below snit): $ok"
    return $lines
}

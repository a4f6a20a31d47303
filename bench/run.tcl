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
#	methods live stale classdestroy interpdelete memory memory0.
#	-callgrind prints the instructions per operation of each scenario
#	(default system vesk) and of its proc equivalent; -profile n adds the
#	n functions that take most of them, for vesk and proc only: the peers
#	are measured as black boxes.
#
#	Timed figures are the best of 5 runs of [time] over a generated body
#	of 50 unrolled operations, divided by 50.

namespace eval ::bench {
    variable script [file normalize [info script]]
    variable unroll 50
    variable runs 5
    # Option defaults; see the usage above.
    variable opt
    array set opt {
	-lib {} -quick 0 -only {} -groups {} -results {} -noresults 0
	-nocallgrind 0 -command {} -callgrind {} -system vesk -profile 0
	-child {} -group {} -cg {} -iters 0
    }
    variable systems {proc ensemble vesk itcl xotcl snit}
    variable sysLabel
    array set sysLabel {
	proc proc ensemble ensemble vesk Vesk itcl {Itcl 3.4}
	xotcl {XOTcl 1.6} snit snit
    }
    # The peers are the object systems Vesk is compared against for the
    # "fastest peer" and "leanest peer" targets.
    variable peers {itcl xotcl snit}
    # The fastest figure seen in this process for each proc equivalent,
    # and what timeSnippet took: key -> {snippet base ops probe figure}.
    variable reference {}
    variable taken {}
}

# The call scenarios: key, label and the proc-equivalent scenario whose
# figure is the row's ratio base (the plain proc, a proc calling a proc,
# three nested procs).
set ::bench::scenarios {
    call	{public call, one argument}		proc1
    alt		{public call, two objects in turn}	proc1
    my		{self-call through my}			proc2
    next	{three-level next chain}		proc3
    mixin	{class mixin calling next}		proc2
    filter	{filter calling next}			proc2
    forward	{forwarded method}			proc1
    unknown	{fallback to unknown}			proc1
    new		{new + destroy}				proc1
    create	{named create + destroy}		proc1
    copy	{copy + destroy of the copy}		proc1
}
set ::bench::procScenarios {
    proc1 {plain proc call}
    proc2 {proc calling a proc}
    proc3 {three nested procs}
}

# Sizes of the scaling tables, full and quick.
proc ::bench::sizes {what} {
    variable opt
    set q $opt(-quick)
    switch -- $what {
	depth	{return {1 4 16 64}}
	methods	{return {1 100 10000}}
	live	{return [expr {$q ? {1 10000 100000} : {1 10000 1000000}}]}
	stale	{return [expr {$q ? {1000 10000} : {1000 100000}}]}
	classdestroy -
	interpdelete {return [expr {$q ? {1000 10000} : {1000 10000 100000}}]}
	memory	{return [expr {$q ? 20000 : 100000}]}
    }
}

# ----------------------------------------------------------------------
# Child side: the systems.
#
# Each system is a namespace under ::bench::sys with the procs
#	load			loads the system; errors when it is missing
#	scenario key		{setup script, call snippet, expected result
#				?, operations in the snippet?} or {} when
#				the system lacks the feature
#	depth d / methods n	the same for the scaling tables
#	class cls vars		script defining class cls: method m {x}, method
#				other, trivial constructor (setting two
#				variables when vars is 1)
#	create cls name		script creating an instance named name (name is
#				pasted as text, so it may hold $i)
#	call obj		snippet calling m with one argument on obj
#	change cls		a class-level definition change
#	destroyclass cls	script destroying the class
#	instances cls		script returning the list of its instances
#	destroy obj		script destroying one object
# Scripts run at global level.
# ----------------------------------------------------------------------

namespace eval ::bench::sys::proc {
    proc load {} {}
    proc scenario {key} {
	switch -- $key {
	    proc1 {
		return {{proc ::p1 {x} {return $x}} {p1 1} 1}
	    }
	    proc2 {
		return {{proc ::p2 {x} {q2 $x}; proc ::q2 {x} {return $x}}
			{p2 1} 1}
	    }
	    proc3 {
		return {{proc ::p3 {x} {q3 $x}; proc ::q3 {x} {r3 $x}
			proc ::r3 {x} {return $x}} {p3 1} 1}
	    }
	}
	return {}
    }
}

# A hand-rolled object: the class is a namespace of procs taking the
# object as first argument; an object is a namespace holding its variables
# and an ensemble of the same name whose map passes the object along.
namespace eval ::bench::sys::ensemble {
    proc load {} {
	namespace eval ::Ens {
	    variable counter 0
	    # defclass cls body: makes namespace ::cls with the procs of body
	    # and remembers the subcommand map and the instance list.
	    proc defclass {cls procs {extraMap {}}} {
		namespace eval ::$cls $procs
		namespace eval ::$cls {variable instances {}}
		namespace eval ::$cls [list proc destroy {self} {
		    variable instances
		    set i [lsearch -exact $instances $self]
		    set instances [lreplace $instances $i $i]
		    namespace delete $self
		}]
		set map {}
		foreach p [info procs ::${cls}::*] {
		    set p [namespace tail $p]
		    if {[string match {[a-z]*} $p]} {
			lappend map $p $p
		    }
		}
		set ::Ens::map($cls) [concat $map $extraMap]
	    }
	    proc create {cls name} {
		if {![string match ::* $name]} {
		    error "object names must be fully qualified"
		}
		set map {}
		foreach {sub target} $::Ens::map($cls) {
		    if {[string match ::* $target]} {
			lappend map $sub [list $target]
		    } else {
			lappend map $sub [list ::${cls}::$target $name]
		    }
		}
		namespace eval $name [list namespace ensemble create \
			-command $name -map $map \
			-unknown [list ::${cls}::Unknown]]
		lappend ::${cls}::instances $name
		${cls}::init $name
		return $name
	    }
	    proc new {cls} {
		variable counter
		return [create $cls ::ens[incr counter]]
	    }
	}
    }
    proc scenario {key} {
	switch -- $key {
	    call {
		return {{::Ens::defclass EnsCall {
		    proc init {self} {return}
		    proc m {self x} {return $x}}
		::Ens::create EnsCall ::ecall} {ecall m 1} 1}
	    }
	    alt {
		return {{::Ens::defclass EnsAlt {
		    proc init {self} {return}
		    proc m {self x} {return $x}}
		::Ens::create EnsAlt ::ealt1; ::Ens::create EnsAlt ::ealt2}
		{ealt1 m 1; ealt2 m 1} 1 2}
	    }
	    my {
		return {{::Ens::defclass EnsMy {
		    proc init {self} {return}
		    proc m {self x} {$self m2 $x}
		    proc m2 {self x} {return $x}}
		::Ens::create EnsMy ::emy} {emy m 1} 1}
	    }
	    forward {
		return {{proc ::fwdTarget {x} {return $x}
		::Ens::defclass EnsFwd {proc init {self} {return}} {f ::fwdTarget}
		::Ens::create EnsFwd ::efwd} {efwd f 1} 1}
	    }
	    unknown {
		return {{::Ens::defclass EnsUnk {
		    proc init {self} {return}
		    proc m {self x} {return $x}
		    proc Unknown {self name args} {
			return [list ::EnsUnk::Fallback $self $name]
		    }
		    proc Fallback {self name args} {return $name}}
		::Ens::create EnsUnk ::eunk} {eunk nosuch 1} nosuch}
	    }
	    new {
		return {{::Ens::defclass EnsNew {proc init {self} {return}}}
			{[::Ens::new EnsNew] destroy} -}
	    }
	    create {
		return {{::Ens::defclass EnsCreate {proc init {self} {return}}}
			{::Ens::create EnsCreate ::ecr; ecr destroy} -}
	    }
	}
	return {}
    }
    proc depth {d} {return {}}
    proc methods {n} {
	set procs "proc init {self} {return}\nproc m {self x} {return \$x}\n"
	for {set i 1} {$i < $n} {incr i} {
	    append procs "proc f$i {self} {return $i}\n"
	}
	return [list "::Ens::defclass EnsM$n [list $procs]
		::Ens::create EnsM$n ::emeth$n" "emeth$n m 1" 1]
    }
    proc class {cls vars} {
	set init [expr {$vars
	    ? {proc init {self} {set ${self}::a 1; set ${self}::b 2}}
	    : {proc init {self} {return}}}]
	return [list ::Ens::defclass $cls "$init
	    proc m {self x} {return \$x}
	    proc other {self} {return 1}"]
    }
    proc create {cls name} {return "::Ens::create $cls $name"}
    proc call {obj} {return "$obj m 1"}
    proc change {cls} {return [list proc ::${cls}::other {self} {return 2}]}
    proc destroyclass {cls} {
	return "foreach o \$::${cls}::instances {namespace delete \$o}
	    namespace delete ::$cls"
    }
    proc instances {cls} {return "set ::${cls}::instances"}
    proc destroy {obj} {return "$obj destroy"}
}

namespace eval ::bench::sys::vesk {
    proc load {} {
	variable ::bench::opt
	if {$opt(-lib) ne ""} {
	    set ::auto_path [linsert $::auto_path 0 $opt(-lib)]
	}
	package require Vesk
    }
    proc scenario {key} {
	switch -- $key {
	    call {
		return {{::ka::class create VCall {method m {x} {return $x}}
		VCall create vcall} {vcall m 1} 1}
	    }
	    alt {
		return {{::ka::class create VAlt {method m {x} {return $x}}
		VAlt create valt1; VAlt create valt2}
		{valt1 m 1; valt2 m 1} 1 2}
	    }
	    my {
		return {{::ka::class create VMy {
		    method m {x} {my m2 $x}
		    method m2 {x} {return $x}}
		VMy create vmy} {vmy m 1} 1}
	    }
	    next {
		return {{::ka::class create VA {method m {x} {return $x}}
		::ka::class create VB {superclass VA; method m {x} {next $x}}
		::ka::class create VC {superclass VB; method m {x} {next $x}}
		VC create vnext} {vnext m 1} 1}
	    }
	    mixin {
		return {{::ka::class create VMix {method m {x} {next $x}}
		::ka::class create VMixed {method m {x} {return $x}; mixin VMix}
		VMixed create vmix} {vmix m 1} 1}
	    }
	    filter {
		return {{::ka::class create VFlt {
		    method m {x} {return $x}
		    method flt {args} {next {*}$args}
		    filter flt}
		VFlt create vflt} {vflt m 1} 1}
	    }
	    forward {
		return {{proc ::fwdTarget {x} {return $x}
		::ka::class create VFwd {forward f ::fwdTarget}
		VFwd create vfwd} {vfwd f 1} 1}
	    }
	    unknown {
		return {{::ka::class create VUnk {
		    method unknown {name args} {return $name}}
		VUnk create vunk} {vunk nosuch 1} nosuch}
	    }
	    new {
		return {{::ka::class create VNew {constructor {} {return}}}
			{[VNew new] destroy} -}
	    }
	    create {
		return {{::ka::class create VCreate {constructor {} {return}}}
			{VCreate create vcr; vcr destroy} -}
	    }
	    copy {
		return {{::ka::class create VCopy {method m {x} {return $x}}
		VCopy create vcpsrc
		foreach i {1 2 3 4 5} {
		    ::ka::define vcpsrc method a$i {x} {return $x}
		}} {::ka::copy vcpsrc vcpdst; vcpdst destroy} -}
	    }
	}
	return {}
    }
    proc depth {d} {
	set setup "::ka::class create VD${d}_1 {method m {x} {return \$x}}\n"
	for {set i 2} {$i <= $d} {incr i} {
	    append setup "::ka::class create VD${d}_$i\
		    {superclass VD${d}_[expr {$i - 1}]}\n"
	}
	append setup "VD${d}_$d create vdepth$d"
	return [list $setup "vdepth$d m 1" 1]
    }
    proc methods {n} {
	set body "method m {x} {return \$x}\n"
	for {set i 1} {$i < $n} {incr i} {
	    append body "method f$i {} {return $i}\n"
	}
	return [list "::ka::class create VM$n [list $body]
		VM$n create vmeth$n" "vmeth$n m 1" 1]
    }
    proc class {cls vars} {
	set ctor [expr {$vars ? {variable a 1; variable b 2} : {return}}]
	return [list ::ka::class create $cls "
	    constructor {} [list $ctor]
	    method m {x} {return \$x}
	    method other {} {return 1}"]
    }
    proc create {cls name} {return "$cls create $name"}
    proc call {obj} {return "$obj m 1"}
    proc change {cls} {return "::ka::define $cls method other {} {return 2}"}
    proc destroyclass {cls} {return "$cls destroy"}
    proc instances {cls} {return "info class instances $cls"}
    proc destroy {obj} {return "$obj destroy"}
}

namespace eval ::bench::sys::itcl {
    proc load {} {package require -exact Itcl 3.4}
    proc scenario {key} {
	switch -- $key {
	    call {
		return {{itcl::class ICall {method m {x} {return $x}}
		ICall icall} {icall m 1} 1}
	    }
	    alt {
		return {{itcl::class IAlt {method m {x} {return $x}}
		IAlt ialt1; IAlt ialt2} {ialt1 m 1; ialt2 m 1} 1 2}
	    }
	    my {
		return {{itcl::class IMy {
		    method m {x} {m2 $x}
		    method m2 {x} {return $x}}
		IMy imy} {imy m 1} 1}
	    }
	    next {
		return {{itcl::class IA {method m {x} {return $x}}
		itcl::class IB {inherit IA; method m {x} {chain $x}}
		itcl::class IC {inherit IB; method m {x} {chain $x}}
		IC inext} {inext m 1} 1}
	    }
	    new {
		return {{itcl::class INew {constructor {} {return}}}
			{itcl::delete object [INew #auto]} -}
	    }
	    create {
		return {{itcl::class ICreate {constructor {} {return}}}
			{ICreate icr; itcl::delete object icr} -}
	    }
	}
	return {}
    }
    proc depth {d} {
	set setup "itcl::class ID${d}_1 {method m {x} {return \$x}}\n"
	for {set i 2} {$i <= $d} {incr i} {
	    append setup "itcl::class ID${d}_$i\
		    {inherit ID${d}_[expr {$i - 1}]}\n"
	}
	append setup "ID${d}_$d idepth$d"
	return [list $setup "idepth$d m 1" 1]
    }
    proc methods {n} {
	set body "method m {x} {return \$x}\n"
	for {set i 1} {$i < $n} {incr i} {
	    append body "method f$i {} {return $i}\n"
	}
	return [list "itcl::class IM$n [list $body]
		IM$n imeth$n" "imeth$n m 1" 1]
    }
    proc class {cls vars} {
	set ctor [expr {$vars ? {set a 1; set b 2} : {return}}]
	return [list itcl::class $cls "
	    [expr {$vars ? {variable a; variable b} : {}}]
	    constructor {} [list $ctor]
	    method m {x} {return \$x}
	    method other {} {return 1}"]
    }
    proc create {cls name} {return "$cls $name"}
    proc call {obj} {return "$obj m 1"}
    proc change {cls} {return "itcl::body ${cls}::other {} {return 2}"}
    proc destroyclass {cls} {return "itcl::delete class $cls"}
    proc instances {cls} {return "itcl::find objects -class $cls"}
    proc destroy {obj} {return "itcl::delete object $obj"}
}

namespace eval ::bench::sys::xotcl {
    proc load {} {
	package require -exact XOTcl 1.6.8
	namespace eval :: {namespace import ::xotcl::*}
    }
    proc scenario {key} {
	switch -- $key {
	    call {
		return {{Class XCall; XCall instproc m {x} {return $x}
		XCall create xcall} {xcall m 1} 1}
	    }
	    alt {
		return {{Class XAlt; XAlt instproc m {x} {return $x}
		XAlt create xalt1; XAlt create xalt2}
		{xalt1 m 1; xalt2 m 1} 1 2}
	    }
	    my {
		return {{Class XMy
		XMy instproc m {x} {my m2 $x}
		XMy instproc m2 {x} {return $x}
		XMy create xmy} {xmy m 1} 1}
	    }
	    next {
		return {{Class XA; XA instproc m {x} {return $x}
		Class XB -superclass XA; XB instproc m {x} {next}
		Class XC -superclass XB; XC instproc m {x} {next}
		XC create xnext} {xnext m 1} 1}
	    }
	    mixin {
		return {{Class XMix; XMix instproc m {x} {next}
		Class XMixed; XMixed instproc m {x} {return $x}
		XMixed instmixin XMix
		XMixed create xmix} {xmix m 1} 1}
	    }
	    filter {
		return {{Class XFlt
		XFlt instproc m {x} {return $x}
		XFlt instproc flt {args} {next}
		XFlt instfilter flt
		XFlt create xflt} {xflt m 1} 1}
	    }
	    forward {
		return {{proc ::fwdTarget {x} {return $x}
		Class XFwd; XFwd instforward f ::fwdTarget
		XFwd create xfwd} {xfwd f 1} 1}
	    }
	    unknown {
		return {{Class XUnk; XUnk instproc unknown {name args} {
		    return $name}
		XUnk create xunk} {xunk nosuch 1} nosuch}
	    }
	    new {
		return {{Class XNew; XNew instproc init {} {return}}
			{[XNew new] destroy} -}
	    }
	    create {
		return {{Class XCreate; XCreate instproc init {} {return}}
			{XCreate create xcr; xcr destroy} -}
	    }
	    copy {
		return {{Class XCopy; XCopy instproc m {x} {return $x}
		XCopy create xcpsrc
		foreach i {1 2 3 4 5} {xcpsrc proc a$i {x} {return $x}}}
		{xcpsrc copy ::xcpdst; xcpdst destroy} -}
	    }
	}
	return {}
    }
    proc depth {d} {
	set setup "Class XD${d}_1; XD${d}_1 instproc m {x} {return \$x}\n"
	for {set i 2} {$i <= $d} {incr i} {
	    append setup "Class XD${d}_$i -superclass XD${d}_[expr {$i - 1}]\n"
	}
	append setup "XD${d}_$d create xdepth$d"
	return [list $setup "xdepth$d m 1" 1]
    }
    proc methods {n} {
	set setup "Class XM$n; XM$n instproc m {x} {return \$x}\n"
	for {set i 1} {$i < $n} {incr i} {
	    append setup "XM$n instproc f$i {} {return $i}\n"
	}
	append setup "XM$n create xmeth$n"
	return [list $setup "xmeth$n m 1" 1]
    }
    proc class {cls vars} {
	set ctor [expr {$vars ? {my set a 1; my set b 2} : {return}}]
	return "Class $cls
	    $cls instproc init {} [list $ctor]
	    $cls instproc m {x} {return \$x}
	    $cls instproc other {} {return 1}"
    }
    proc create {cls name} {return "$cls create $name"}
    proc call {obj} {return "$obj m 1"}
    proc change {cls} {return "$cls instproc other {} {return 2}"}
    proc destroyclass {cls} {return "$cls destroy"}
    proc instances {cls} {return "$cls info instances"}
    proc destroy {obj} {return "$obj destroy"}
}

namespace eval ::bench::sys::snit {
    proc load {} {package require snit}
    proc scenario {key} {
	switch -- $key {
	    call {
		return {{snit::type SCall {method m {x} {return $x}}
		SCall create scall} {scall m 1} 1}
	    }
	    alt {
		return {{snit::type SAlt {method m {x} {return $x}}
		SAlt create salt1; SAlt create salt2}
		{salt1 m 1; salt2 m 1} 1 2}
	    }
	    my {
		return {{snit::type SMy {
		    method m {x} {$self m2 $x}
		    method m2 {x} {return $x}}
		SMy create smy} {smy m 1} 1}
	    }
	    forward {
		return {{proc ::fwdTarget {x} {return $x}
		snit::type SFwd {delegate method f using {::fwdTarget}}
		SFwd create sfwd} {sfwd f 1} 1}
	    }
	    unknown {
		return {{proc ::snitUnknown {name args} {return $name}
		snit::type SUnk {delegate method * using {::snitUnknown %m}}
		SUnk create sunk} {sunk nosuch 1} nosuch}
	    }
	    new {
		return {{snit::type SNew {constructor {args} {return}}}
			{[SNew %AUTO%] destroy} -}
	    }
	    create {
		return {{snit::type SCreate {constructor {args} {return}}}
			{SCreate create scr; scr destroy} -}
	    }
	}
	return {}
    }
    proc depth {d} {return {}}
    proc methods {n} {
	set body "method m {x} {return \$x}\n"
	for {set i 1} {$i < $n} {incr i} {
	    append body "method f$i {} {return $i}\n"
	}
	return [list "snit::type SM$n [list $body]
		SM$n create smeth$n" "smeth$n m 1" 1]
    }
    proc class {cls vars} {
	set ctor [expr {$vars ? {set a 1; set b 2} : {return}}]
	return [list snit::type $cls "
	    [expr {$vars ? {variable a; variable b} : {}}]
	    constructor {args} [list $ctor]
	    method m {x} {return \$x}
	    method other {} {return 1}"]
    }
    proc create {cls name} {return "$cls create $name"}
    proc call {obj} {return "$obj m 1"}
    proc change {cls} {return "snit::method $cls other {} {return 2}"}
    proc destroyclass {cls} {return "$cls destroy"}
    proc instances {cls} {return "$cls info instances"}
    proc destroy {obj} {return "$obj destroy"}
}

# ----------------------------------------------------------------------
# Child side: the measurement drivers. Results go to stdout as lines
#	@ key value		a figure (ns per operation, or bytes)
#	@na key reason		the system lacks the feature
#	@err key message	the scenario failed
# ----------------------------------------------------------------------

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

proc ::bench::sysCall {sys args} {
    return [::bench::sys::${sys}::[lindex $args 0] {*}[lrange $args 1 end]]
}

# Makes ::BenchMake from to: creates instances ::<prefix>$i of cls for i in
# [from, to).
proc ::bench::defineMaker {sys cls prefix} {
    proc ::BenchMake {from to} "for {set i \$from} {\$i < \$to} {incr i} {
	[sysCall $sys create $cls ::$prefix\$i]
    }"
}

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

proc ::bench::group.depth {sys} {
    foreach d [sizes depth] {
	timeCase depth.$d [sysCall $sys depth $d] proc1
    }
}

proc ::bench::group.methods {sys} {
    foreach n [sizes methods] {
	timeCase methods.$n [sysCall $sys methods $n] proc1
    }
}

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

proc ::bench::vmRSS {} {
    set f [open /proc/self/status]
    set data [read $f]
    close $f
    if {![regexp {VmRSS:\s+(\d+)\s+kB} $data -> kb]} {
	error "no VmRSS in /proc/self/status"
    }
    return [expr {$kb * 1024}]
}

# Resident memory per object: the VmRSS delta over n live objects with two
# variables set (group memory) or none (group memory0), divided by n. Each
# runs alone in its process.
proc ::bench::measureMemory {sys key vars} {
    set n [sizes memory]
    if {[catch {
	uplevel #0 [sysCall $sys class MemC $vars]
	defineMaker $sys MemC mem
	::BenchMake 0 1
	uplevel #0 [sysCall $sys destroy ::mem0]
	set before [vmRSS]
	::BenchMake 0 $n
	set after [vmRSS]
    } msg]} {
	emitErr $key $msg
	return
    }
    emit $key [expr {double($after - $before) / $n}]
}

proc ::bench::group.memory {sys} {
    measureMemory $sys memory 1
}

proc ::bench::group.memory0 {sys} {
    measureMemory $sys memory0 0
}

# One fixed-count run for the instruction-count mode: sets the scenario up,
# warms it, then runs ::BenchBody the given number of times.
proc ::bench::group.cg {sys} {
    variable opt
    set key $opt(-cg)
    lassign [sysCall $sys scenario $key] setup snippet expect ops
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

proc ::bench::child {} {
    variable opt
    set sys $opt(-child)
    if {[catch {sysCall $sys load} msg]} {
	puts [list @unavailable $msg]
	return
    }
    if {$opt(-group) ni {memory memory0 cg}} {
	settle
    }
    group.$opt(-group) $sys
    retake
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

proc ::bench::memoryTable {} {
    set rows {}
    foreach {key label} {memory0 "no variables" memory "two variables"} {
	set row [list $label]
	foreach s [columns] {
	    set v [get $s $key]
	    lappend row [expr {[isNumber $v] ? [format "%.0f B" $v] : $v}]
	}
	lappend rows $row
    }
    return [mdTable [headerFor "bytes per object, [sizes memory] objects"] \
	    $rows]
}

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
    return $lines
}

# ----------------------------------------------------------------------
# Instruction counts under callgrind.
# ----------------------------------------------------------------------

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

# ----------------------------------------------------------------------
# The whole run and RESULTS.md.
# ----------------------------------------------------------------------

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

proc ::bench::runAll {} {
    variable opt
    variable result
    set groups {calls depth methods live stale classdestroy interpdelete
	    memory memory0}
    if {$opt(-groups) ne ""} {
	set groups [split $opt(-groups) ,]
    }
    foreach group $groups {
	foreach sys [selectedSystems] {
	    if {$sys eq "proc" && $group ne "calls"} {
		continue
	    }
	    # Timed groups run in two children per system (one in quick
	    # mode); memory, the teardowns and the stale pass are measured
	    # once.
	    set takes [expr {$opt(-quick) || $group in {memory memory0
		    classdestroy interpdelete stale} ? 1 : 2}]
	    for {set i 0} {$i < $takes} {incr i} {
		progress "$group: $sys"
		runChild $sys $group
	    }
	}
    }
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

proc ::bench::report {groups cg} {
    variable opt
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
    if {"calls" in $groups} {
	append md "## Scenarios\n\n[callTable]\n"
    }
    foreach {group title note} {
	depth {Call cost against inheritance depth}
	    {The method is defined on the root of a single-inheritance\
	    chain of that depth and called on an instance of its leaf.}
	methods {Call cost against methods per class}
	    {The class has that many methods; one of them is called.}
	live {Call cost against live objects of the class}
	    {Objects are added between the rows; the first one is called.}
    } {
	if {$group in $groups} {
	    append md "## $title\n\n$note\n\n[scaleTable $group $group]\n"
	}
    }
    if {"stale" in $groups} {
	append md "## First call on each of N objects after a class-level\
		definition change\n\nOne pass calls the method once on each\
		object right after a method of the class was redefined (all\
		cached chains stale); \"warm\" is the same pass with nothing\
		changed.\n\n[staleTable]\n"
    }
    if {"classdestroy" in $groups} {
	append md "## Destroying a class with many instances\n\nOne\
		destruction of a class with that many instances (and the time\
		per instance), and one listing of the instances of the largest\
		(`info class instances` or the system's equivalent). Instances\
		that survive their class were left alive by the system.\n\n"
	append md [classTable]\n
    }
    if {"interpdelete" in $groups} {
	append md "## Deleting an interpreter holding many objects\n\nOne\
		`interp delete` of a child interpreter holding that many\
		objects of one class (and the time per object).\n\n"
	append md [interpTable]\n
    }
    if {"memory" in $groups || "memory0" in $groups} {
	append md "## Resident memory per object\n\nThe growth of the\
		resident size over that many live objects of a class whose\
		constructor sets no variable, or two.\n\n[memoryTable]\n"
    }
    if {[llength $cg]} {
	append md "## Instructions per call (callgrind, Vesk)\n\nThe difference\
		of two runs with different iteration counts over the\
		difference in calls; for the public call, the functions that\
		take most of them (instructions per call).\n\n```\n"
	append md [join $cg \n]\n```\n\n
    }
    append md "## Targets\n\n"
    foreach line [targetLines] {
	append md "- $line\n"
    }
    return $md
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

# systems.tcl --
#
#	The systems under test, as the children load and drive them: the
#	list of systems and their labels, the call scenarios every system
#	may implement, and one namespace ::bench::sys::<system> per system.
#
#	Each system is a namespace under ::bench::sys with the procs
#	load			loads the system; errors when it is missing
#	scenario key		{setup script, call snippet, expected result
#				?, operations in the snippet?} or {} when
#				the system lacks the feature
#	depth d / methods n	the same for the scaling tables
#	class cls vars ?extra?	script defining class cls: method m {x}, method
#				other, methods f1 to f$extra (none by
#				default) returning their number, trivial
#				constructor (setting two variables when vars
#				is 1, Vesk's through my variable)
#	create cls name		script creating an instance named name (name is
#				pasted as text, so it may hold $i)
#	call obj		snippet calling m with one argument on obj
#	change cls		a class-level definition change
#	destroyclass cls	script destroying the class
#	instances cls		script returning the list of its instances
#	destroy obj		script destroying one object
#	Scripts run at global level.

namespace eval ::bench {
    variable systems {proc ensemble vesk itcl xotcl snit}
    variable sysLabel
    array set sysLabel {
	proc proc ensemble ensemble vesk Vesk itcl {Itcl 3.4}
	xotcl {XOTcl 1.6} snit snit
    }
    # The peers are the object systems Vesk is compared against for the
    # "fastest peer" and "leanest peer" targets.
    variable peers {itcl xotcl snit}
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

# The proc equivalents: the ratio bases of the call scenarios, timed on
# their own in the proc child.
set ::bench::procScenarios {
    proc1 {plain proc call}
    proc2 {proc calling a proc}
    proc3 {three nested procs}
}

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
    proc class {cls vars {extra 0}} {
	set init [expr {$vars
	    ? {proc init {self} {set ${self}::a 1; set ${self}::b 2}}
	    : {proc init {self} {return}}}]
	for {set i 1} {$i <= $extra} {incr i} {
	    append init "\nproc f$i {self} {return $i}"
	}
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
    # The megawidget of the megawidgets group, with Vesk::tk: {setup
    # script, command that makes one with a path name}.
    proc megawidget {} {
	return {{package require Vesk::tk
	    ::ka::tk::widgetclass create BenchField {
		component label {label $win.label}
		component entry {entry $win.entry}
		delegate option -text to label
		delegate option * to entry
		delegate method * to entry
	    }} BenchField}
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
    proc class {cls vars {extra 0}} {
	set ctor [expr {$vars ? {my variable a b; set a 1; set b 2}
		: {return}}]
	set body ""
	for {set i 1} {$i <= $extra} {incr i} {
	    append body "method f$i {} {return $i}\n"
	}
	return [list ::ka::class create $cls "$body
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
    proc class {cls vars {extra 0}} {
	set ctor [expr {$vars ? {set a 1; set b 2} : {return}}]
	set body ""
	for {set i 1} {$i <= $extra} {incr i} {
	    append body "method f$i {} {return $i}\n"
	}
	return [list itcl::class $cls "$body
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
    proc class {cls vars {extra 0}} {
	set ctor [expr {$vars ? {my set a 1; my set b 2} : {return}}]
	set script "Class $cls
	    $cls instproc init {} [list $ctor]
	    $cls instproc m {x} {return \$x}
	    $cls instproc other {} {return 1}"
	for {set i 1} {$i <= $extra} {incr i} {
	    append script "\n$cls instproc f$i {} {return $i}"
	}
	return $script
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
    # The megawidget of the megawidgets group, with snit::widget (as
    # for Vesk::tk).
    proc megawidget {} {
	return {{snit::widget SBenchField {
		component label
		component entry
		delegate option -text to label
		delegate option * to entry
		delegate method * to entry
		constructor {args} {
		    install label using label $win.label
		    install entry using entry $win.entry
		    $self configurelist $args
		}
	    }} SBenchField}
    }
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
    proc class {cls vars {extra 0}} {
	set ctor [expr {$vars ? {set a 1; set b 2} : {return}}]
	set body ""
	for {set i 1} {$i <= $extra} {incr i} {
	    append body "method f$i {} {return $i}\n"
	}
	return [list snit::type $cls "$body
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

# Calls the protocol proc named by the first of args in system sys.
proc ::bench::sysCall {sys args} {
    return [::bench::sys::${sys}::[lindex $args 0] {*}[lrange $args 1 end]]
}

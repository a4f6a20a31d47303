# options.tcl --
#
#	The group of option and delegation measures and its table: cget and
#	configure of a declared option, creation and destruction of an
#	instance of a class without options, of one with one option (given at
#	creation) and of one with two (one given, the other with its
#	default), and a call delegated to a component against a
#	forwarded call reaching the same method. The peers' equivalents:
#	Itcl's public variables with cget and configure, snit's options and
#	delegation, XOTcl's parameters and instforward. For Vesk the creation
#	without options is measured twice: before any class in the process
#	has options, and after.

::bench::defineGroup options
::bench::defineSection options {Options and delegation} \
	"Vesk with Vesk::util. The first creation row is measured before any\
	class in the process has options (for the peers, whenever), the second\
	after: a class without options should not pay for other classes'\
	options." optionTable

# The rows: key and label, in run order (the creation without options
# before anything that declares options).
set ::bench::optionRows {
    opt.create0		{create + destroy, no options}
    opt.cget		{cget of an option}
    opt.configure	{configure of one option}
    opt.create1		{create + destroy, one option, given}
    opt.create2		{create + destroy, two options, one given}
    opt.create0after	{create + destroy, no options, after other classes have them}
    opt.delegated	{call delegated to a component}
    opt.forwarded	{forwarded call to the same method}
}

# Each system's {setup snippet expect} of a row, or none when it lacks the
# feature. Every snippet's ratio base is the plain proc call.
proc ::bench::optionCase {sys key} {
    switch -- $sys,$key {
	vesk,opt.create0 {
	    return {{::ka::class create OBare} {[OBare new] destroy} -}
	}
	vesk,opt.cget {
	    return {{package require Vesk::util
		::ka::class create OProp {
		    property a -default 1
		    property b -default 2
		}
		OProp create oprop} {oprop cget -a} 1}
	}
	vesk,opt.configure {
	    return {{} {oprop configure -a 5} {}}
	}
	vesk,opt.create1 {
	    return {{::ka::class create OOne {property a}}
		{[OOne new -a 3] destroy} -}
	}
	vesk,opt.create2 {
	    return {{} {[OProp new -a 3] destroy} -}
	}
	vesk,opt.create0after {
	    return {{::ka::class create OBareAfter}
		{[OBareAfter new] destroy} -}
	}
	vesk,opt.delegated {
	    return {{::ka::class create OComp {method m {x} {return $x}}
		OComp create ocomp
		::ka::class create ODel {
		    delegate method m to comp
		    forward f ::ocomp m
		    constructor {} {my variable comp; set comp ::ocomp}
		}
		ODel create odel} {odel m 1} 1}
	}
	vesk,opt.forwarded {
	    return {{} {odel f 1} 1}
	}
	itcl,opt.create0 {
	    return {{itcl::class IOBare {}}
		{itcl::delete object [IOBare #auto]} -}
	}
	itcl,opt.cget {
	    return {{itcl::class IOProp {
		    public variable a 1
		    public variable b 2
		    constructor {args} {eval configure $args}
		}
		IOProp ioprop} {ioprop cget -a} 1}
	}
	itcl,opt.configure {
	    return {{} {ioprop configure -a 5} {}}
	}
	itcl,opt.create1 {
	    return {{itcl::class IOOne {
		    public variable a
		    constructor {args} {eval configure $args}
		}} {itcl::delete object [IOOne #auto -a 3]} -}
	}
	itcl,opt.create2 {
	    return {{} {itcl::delete object [IOProp #auto -a 3]} -}
	}
	snit,opt.create0 {
	    return {{snit::type SOBare {}} {[SOBare %AUTO%] destroy} -}
	}
	snit,opt.cget {
	    return {{snit::type SOProp {
		    option -a 1
		    option -b 2
		}
		SOProp create soprop} {soprop cget -a} 1}
	}
	snit,opt.configure {
	    return {{} {soprop configure -a 5} -}
	}
	snit,opt.create1 {
	    return {{snit::type SOOne {option -a}}
		{[SOOne %AUTO% -a 3] destroy} -}
	}
	snit,opt.create2 {
	    return {{} {[SOProp %AUTO% -a 3] destroy} -}
	}
	snit,opt.delegated {
	    return {{snit::type SOComp {method m {x} {return $x}}
		SOComp create socomp
		snit::type SODel {
		    component comp
		    delegate method m to comp
		    delegate method f using {::socomp m}
		    constructor {args} {set comp ::socomp}
		}
		SODel create sodel} {sodel m 1} 1}
	}
	snit,opt.forwarded {
	    return {{} {sodel f 1} 1}
	}
	xotcl,opt.create0 {
	    return {{Class XOBare} {[XOBare new] destroy} -}
	}
	xotcl,opt.cget {
	    return {{Class XOProp -parameter {{a 1} {b 2}}
		XOProp create xoprop} {xoprop a} 1}
	}
	xotcl,opt.configure {
	    return {{} {xoprop a 5} -}
	}
	xotcl,opt.create1 {
	    return {{Class XOOne -parameter {a}}
		{[XOOne new -a 3] destroy} -}
	}
	xotcl,opt.create2 {
	    return {{} {[XOProp new -a 3] destroy} -}
	}
	xotcl,opt.forwarded {
	    return {{Class XOComp; XOComp instproc m {x} {return $x}
		XOComp create xocomp
		Class XODel; XODel instforward f ::xocomp m
		XODel create xodel} {xodel f 1} 1}
	}
    }
    return {}
}

# A row as one scenario of its own, for the instruction-count mode: its
# setup is preceded by those of the rows before it, which it may rely on.
proc ::bench::optionScenario {sys key} {
    variable optionRows
    set setups {}
    foreach {k label} $optionRows {
	lassign [optionCase $sys $k] setup snippet expect
	lappend setups $setup
	if {$k eq $key} {
	    return [list [join $setups \n] $snippet $expect]
	}
    }
    return {}
}

proc ::bench::group.options {sys} {
    variable optionRows
    foreach {key label} $optionRows {
	timeCase $key [optionCase $sys $key] proc1
    }
}

proc ::bench::optionTable {} {
    variable optionRows
    set rows {}
    foreach {key label} $optionRows {
	set row [list $label]
	foreach s [columns] {
	    lappend row [fmtCell [get $s $key] [baseOf $s $key proc1]]
	}
	lappend rows $row
    }
    return [mdTable [headerFor measure] $rows]
}

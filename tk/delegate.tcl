# delegate.tcl --
#
#	Megawidgets and Vesk::util's delegation. Util's definition
#	subcommand delegate does the delegating, and its configure and cget
#	reach the delegated options; the package adds what a widget needs
#	besides: a note of the options each widget class delegates (for the
#	option database's defaults at creation, see CreationOptions in
#	widget.cpp), taken by a trace on util's subcommand, and configure and
#	cget that fail in Tk's words, from the class ::ka::tk::Options mixed
#	into ::ka::tk::widget and so met before the classes' own.

# The note: the native ::ka::tk::Helpers::noteDelegate runs in the
# definition's frame and hands the words to declare.delegate, which keeps
# the options delegated by name and the component of "*" with its
# exceptions. Declarations that util refuses, and those of methods, leave
# no note.
trace add execution ::ka::define::delegate enter ::ka::tk::Helpers::noteDelegate

proc ::ka::tk::Helpers::declare.delegate {declVar class args} {
    lassign $args kind name to component how target
    if {$kind ne "option" || $to ne "to" || [llength $args] ni {4 6}} {
	return
    }
    if {$name eq "*"} {
	if {$how in {"" except}} {
	    dict set $declVar optionStar [list $component $target]
	}
    } elseif {$how in {"" as}} {
	if {$how eq ""} {
	    set target $name
	}
	dict set $declVar options $name [list $component $target]
    }
}

# ::ka::tk::Helpers::databaseNames --
#	For the option database at creation, once per class and generation:
#	{option dbName dbClass ...} for each property and each option
#	delegated by name to a component other than the hull. A delegated
#	option that keeps its component's name keeps its database names too.
#	The hull looks its own options up under the class's name, and the
#	component of "*" those it lists, as any child window does.

proc ::ka::tk::Helpers::databaseNames {obj ns plan} {
    set delegated [dict keys [dict get $plan options]]
    lassign [dict get $plan optionStar] star
    set starred {}
    if {$star ne "" && [info exists ${ns}::$star]} {
	set starred [lmap entry [{*}[set ${ns}::$star] configure] {
	    lindex $entry 0
	}]
    }
    set result {}
    foreach {option -} [${ns}::my configure] {
	set name [string range $option 1 end]
	set names [list $name [string totitle $name 0 0]]
	if {$option in $delegated} {
	    lassign [dict get $plan options $option] component target
	    if {$component eq "hull"} {
		continue
	    }
	    if {$target eq $option} {
		set names [lrange [{*}[set ${ns}::$component] configure \
				       $target] 1 2]
	    }
	} elseif {$option in $starred} {
	    continue
	}
	lappend result $option {*}$names
    }
    return $result
}

# ::ka::tk::Options --
#	configure and cget as Vesk::util has them, with Tk's messages and
#	error codes for an unknown option and for a value missing.

::ka::class create ::ka::tk::Options {
    method configure {args} {
	if {[llength $args] > 1 && [llength $args] % 2} {
	    return -code error -errorcode {TK VALUE_MISSING} \
		"value for \"[lindex $args end]\" missing"
	}
	if {[llength $args] && ![llength [self next]]} {
	    ::ka::tk::Helpers::unknownOption [lindex $args 0]
	}
	try {
	    next {*}$args
	} trap {VESK OPTION UNKNOWN} {- options} {
	    ::ka::tk::Helpers::unknownOption [lindex [dict get $options -errorcode] end]
	}
    }

    method cget {option} {
	if {![llength [self next]]} {
	    ::ka::tk::Helpers::unknownOption $option
	}
	try {
	    next $option
	} trap {VESK OPTION UNKNOWN} {} {
	    ::ka::tk::Helpers::unknownOption $option
	}
    }
}
::ka::define ::ka::tk::widget mixin ::ka::tk::Options

proc ::ka::tk::Helpers::unknownOption {option} {
    return -code error -level 2 -errorcode [list TK LOOKUP OPTION $option] \
	"unknown option \"$option\""
}

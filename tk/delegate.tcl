# delegate.tcl --
#
#	Delegation of a widget class's options and methods to its
#	components, for as long as Vesk::util has none of its own (when it
#	has, its definition subcommand delegate is the one in use and this
#	file gives way to it): the declarations
#
#	    delegate method name to component ?as target ?word ...??
#	    delegate method * to component ?except names?
#	    delegate option -name to component ?as -other?
#	    delegate option * to component ?except options?
#
#	where component names an object variable holding a command, read at
#	each call. A delegated method is a method of the class; "*" is the
#	class's unknown method, so every method defined on the class, its
#	superclasses or the object wins over it. Delegated options are kept
#	with the class's declarations (see tk.tcl) and reached through the
#	methods configure and cget of the class ::ka::tk::Options, mixed into
#	::ka::tk::widget and so met before the widget class's own methods:
#	an option delegated by name goes to its component, a property to
#	Vesk::util's configure and cget (next), any other option to the
#	component of "*".

proc ::ka::tk::Helpers::declare.delegate {declVar class args} {
    lassign $args kind name to component how
    set target [lrange $args 5 end]
    if {$kind ni {method option} || $to ne "to" || [llength $args] < 4
	    || [llength $args] == 5
	    || ([llength $args] > 6 && ($kind ne "method" || $name eq "*"))
	    || $how ni [expr {$name eq "*" ? {"" except} : {"" as}}]} {
	wrongArgs "delegate method|option name|* to component ?as target|except names?"
    }
    if {$name eq "*"} {
	delegateStar.$kind $declVar $class $component [lindex $target 0]
	return
    }
    if {$how eq ""} {
	set target [list $name]
    }
    if {$kind eq "option"} {
	dict set $declVar options $name [list $component [lindex $target 0]]
	return
    }
    ::ka::define $class method $name {args} [format {
	tailcall {*}[::ka::tk::Helpers::component [namespace current] %s] %s {*}$args
    } [list $component] $target]
}

proc ::ka::tk::Helpers::delegateStar.option {declVar class component except} {
    dict set $declVar optionStar [list $component $except]
}

proc ::ka::tk::Helpers::delegateStar.method {declVar class component except} {
    ::ka::define $class method unknown {method args} [format {
	if {$method in [lindex %s 0]} {
	    return [next $method {*}$args]
	}
	tailcall {*}[::ka::tk::Helpers::component [namespace current] %s] $method {*}$args
    } [list [list $except]] [list $component]]
    ::ka::define $class unexport unknown
}

# ::ka::tk::Helpers::component --
#	The command that an object's component variable holds.

proc ::ka::tk::Helpers::component {ns name} {
    if {![info exists ${ns}::$name]} {
	return -code error -errorcode [list VESK TK COMPONENT $name] \
	    "component \"$name\" of \"[set ${ns}::win]\" is not set"
    }
    return [set ${ns}::$name]
}

# ::ka::tk::Helpers::unknownOption --
proc ::ka::tk::Helpers::unknownOption {option} {
    return -code error -level 2 -errorcode [list TK LOOKUP OPTION $option] \
	"unknown option \"$option\""
}

# ::ka::tk::Helpers::route --
#	Where an option of a megawidget goes: "next" for a property (one of
#	own, Vesk::util's listing), else a list {command option} for a
#	delegated one; an unknown option fails in Tk's words.

proc ::ka::tk::Helpers::route {ns plan own option} {
    if {[dict exists $plan options $option]} {
	lassign [dict get $plan options $option] component target
	return [list [component $ns $component] $target]
    }
    if {[dict exists $own $option]} {
	return next
    }
    lassign [dict get $plan optionStar] component except
    if {$component eq "" || $option in $except} {
	unknownOption $option
    }
    return [list [component $ns $component] $option]
}

# ::ka::tk::Helpers::starOptions --
#	The options that "*" delegates, as {option value ...}: the
#	component's, but for the excepted, those delegated by name and the
#	properties (own), and the synonyms.

proc ::ka::tk::Helpers::starOptions {ns plan own} {
    lassign [dict get $plan optionStar] component except
    if {$component eq ""} {
	return {}
    }
    set result {}
    foreach spec [{*}[component $ns $component] configure] {
	set option [lindex $spec 0]
	if {[llength $spec] == 5 && $option ni $except
		&& ![dict exists $plan options $option]
		&& ![dict exists $own $option]} {
	    lappend result $option [lindex $spec 4]
	}
    }
    return $result
}

# ::ka::tk::Helpers::databaseNames --
#	For the option database at creation (see CreationOptions in
#	widget.cpp), once per class and generation: {option dbName
#	dbClass ...} for each property and each option delegated by name to
#	a component other than the hull. A delegated option that keeps its
#	component's name keeps its database names too.

proc ::ka::tk::Helpers::databaseNames {obj ns plan} {
    set result {}
    foreach {option -} [${ns}::my PropertyOptions] {
	set name [string range $option 1 end]
	lappend result $option $name [string totitle $name 0 0]
    }
    dict for {option delegated} [dict get $plan options] {
	lassign $delegated component target
	if {$component eq "hull"} {
	    continue
	}
	set name [string range $option 1 end]
	set names [list $name [string totitle $name 0 0]]
	if {$target eq $option} {
	    set names [lrange [{*}[component $ns $component] configure $target] 1 2]
	}
	lappend result $option {*}$names
    }
    return $result
}

# ::ka::tk::Options --
#	configure and cget over the delegated options and the properties.

::ka::class create ::ka::tk::Options {
    method configure {args} {
	set ns [namespace current]
	set plan [::ka::tk::Helpers::plan [info object class [self]]]
	set own [next]
	if {$args eq "<properties>"} {
	    return $own
	}
	if {![llength $args]} {
	    set result $own
	    dict for {option -} [dict get $plan options] {
		lappend result $option [my cget $option]
	    }
	    return [concat $result [::ka::tk::Helpers::starOptions $ns $plan $own]]
	}
	if {[llength $args] == 1} {
	    return [my cget [lindex $args 0]]
	}
	if {[llength $args] % 2} {
	    return -code error -errorcode {TK VALUE_MISSING} \
		"value for \"[lindex $args end]\" missing"
	}
	set properties {}
	set delegated {}
	foreach {option value} $args {
	    set to [::ka::tk::Helpers::route $ns $plan $own $option]
	    if {$to eq "next"} {
		lappend properties $option $value
	    } else {
		lappend delegated $to $value
	    }
	}
	if {[llength $properties]} {
	    next {*}$properties
	}
	foreach {to value} $delegated {
	    lassign $to command option
	    $command configure $option $value
	}
	return
    }

    method cget {option} {
	set ns [namespace current]
	set plan [::ka::tk::Helpers::plan [info object class [self]]]
	set own [my configure <properties>]
	set to [::ka::tk::Helpers::route $ns $plan $own $option]
	if {$to eq "next"} {
	    return [dict get $own $option]
	}
	lassign $to command option
	return [$command cget $option]
    }

    # The properties with their values: Vesk::util's listing, which
    # configure gives for this one word (no option's name).
    method PropertyOptions {} {
	return [my configure <properties>]
    }
}

::ka::define ::ka::tk::widget mixin ::ka::tk::Options

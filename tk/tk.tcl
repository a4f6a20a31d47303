# tk.tcl --
#
#	The script part of the package Vesk::tk, sourced after its native
#	part is loaded (see pkgIndex.tcl): the metaclass ::ka::tk::widgetclass,
#	whose instances are classes of megawidgets; the base class
#	::ka::tk::widget, whose constructor ties a new megawidget's hull
#	window to its object and makes its components; the declarations that
#	the definition subcommands hull and component hand over; and the
#	option database's defaults at creation. Delegation of options and
#	methods to components lives in delegate.tcl. Provides the package.
#
#	A megawidget's object has the window's path name as its command (the
#	hull widget's own command is moved into the object's namespace, as
#	"hull"), so Tk's commands and the object's methods meet under one
#	name. The two lifetimes are tied both ways without a <Destroy>
#	binding: the object's namespace owns the hull command, so destroying
#	the object deletes the command and Tk destroys the window; and a
#	trace on the hull command's deletion, which Tk performs when it
#	destroys the window, destroys the object.

package require Tk 8.6
package require Vesk::util 0.1

namespace eval ::ka::tk {
    namespace export widget widgetclass
}

# Hulls made by a class's create and not yet taken by their object: the
# hull command waits here, under the window's path name, while the
# object's constructors run up to ::ka::tk::widget's.
namespace eval ::ka::tk::Hulls {}

# ::ka::tk::Helpers::declare --
#	Keeps one declaration of a widget class's definition script; the
#	native definition subcommands call it with the class, the class's
#	namespace and their own words. The declarations live in the class's
#	namespace variable "<tk>", a dictionary, so they go with the class.

proc ::ka::tk::Helpers::declare {kind class ns args} {
    if {![info object isa typeof $class ::ka::tk::widgetclass]} {
	return -code error -errorcode [list VESK TK CLASS $class] \
	    "\"$class\" is not a widget class"
    }
    if {![info exists ${ns}::<tk>]} {
	set ${ns}::<tk> {}
    }
    declare.$kind ${ns}::<tk> $class {*}$args
}

proc ::ka::tk::Helpers::wrongArgs {usage} {
    return -code error -level 2 -errorcode {TCL WRONGARGS} \
	"wrong # args: should be \"$usage\""
}

# hull command ?arg ...?
proc ::ka::tk::Helpers::declare.hull {declVar class args} {
    if {![llength $args]} {
	wrongArgs "hull command ?arg ...?"
    }
    dict set $declVar hull $args
}

# component name script
proc ::ka::tk::Helpers::declare.component {declVar class args} {
    if {[llength $args] != 2} {
	wrongArgs "component name script"
    }
    lassign $args name script
    if {$name in {win hull} || ![regexp {^[^:()]+$} $name]} {
	return -code error -errorcode [list VESK TK COMPONENT $name] \
	    "bad component name \"$name\": must be a simple variable name\
	    other than win and hull"
    }
    dict set $declVar components $name $script
}

# ::ka::tk::Helpers::way --
#	The classes of a class's way, each once at its last place as the
#	call chain places them, the most specific first.

proc ::ka::tk::Helpers::way {class} {
    set way [list $class]
    foreach super [info class superclasses $class] {
	foreach c [way $super] {
	    set at [lsearch -exact $way $c]
	    if {$at >= 0} {
		set way [lreplace $way $at $at]
	    }
	    lappend way $c
	}
    }
    return $way
}

# ::ka::tk::Helpers::plan --
#	What makes an instance of a widget class: the declarations of the
#	classes on its way merged, the most specific winning, components in
#	the order their first declarations have (a base class's first). Read
#	afresh at every use, so any change of the definitions counts.

proc ::ka::tk::Helpers::plan {class} {
    set plan [dict create hull frame components {} options {} \
		  optionStar {}]
    foreach c [lreverse [way $class]] {
	if {[catch {set [objectNamespace $c]::<tk>} decl]} {
	    continue
	}
	dict for {key value} $decl {
	    if {$key in {components options}} {
		dict set plan $key [dict merge [dict get $plan $key] $value]
	    } else {
		dict set plan $key $value
	    }
	}
    }
    return $plan
}

# ::ka::tk::Helpers::makeHull --
#	Makes the hull window of a new megawidget with the class's name as
#	its Tk class, and parks its command until the object takes it.
#	Returns the class's plan. Errors are Tk's own: a path name that is
#	not one, a parent that does not exist, a window that exists.

proc ::ka::tk::Helpers::makeHull {class path} {
    variable noClassOption
    if {[llength [info commands ::$path]] && ![winfo exists $path]} {
	return -code error -errorcode [list VESK CREATE EXISTS $path] \
	    "can't create object \"$path\": command already exists with that name"
    }
    set plan [plan $class]
    set command [dict get $plan hull]
    if {[info exists noClassOption([lindex $command 0])]} {
	{*}$command $path
    } elseif {[catch {{*}$command $path -class [namespace tail $class]} \
		   message options]} {
	# A widget without a -class option (label, button, ...) keeps its
	# own class; which ones have none is learnt once.
	if {[dict get $options -errorcode] ne {TK LOOKUP OPTION -class}} {
	    return -options $options $message
	}
	set noClassOption([lindex $command 0]) 1
	{*}$command $path
    }
    rename ::$path ::ka::tk::Hulls::$path
    return $plan
}

# ::ka::tk::Helpers::setup --
#	Run by ::ka::tk::widget's constructor: moves the parked hull command
#	into the object's namespace, sets the variables win and hull, ties
#	the window's destruction to the object's and makes the components in
#	order. An object made other than by its class's create has no
#	parked hull.

proc ::ka::tk::Helpers::setup {obj ns} {
    set path [string range $obj 2 end]
    set parked ::ka::tk::Hulls::$path
    if {![string match ::.* $obj] || ![llength [info commands $parked]]} {
	return -code error -errorcode [list TK VALUE WINDOW_PATH] \
	    "bad window path name \"$obj\""
    }
    rename $parked ${ns}::hull
    set ${ns}::win $path
    set ${ns}::hull ${ns}::hull
    trace add command ${ns}::hull delete [list ::ka::tk::Helpers::hullDeleted $ns]
    set plan [plan [info object class $obj]]
    dict for {name script} [dict get $plan components] {
	set ${ns}::$name [apply [list win $script $ns] $path]
    }
    return $plan
}

# ::ka::tk::Helpers::hullDeleted --
#	The hull command was deleted. Either Tk destroyed the window (the
#	widget itself, a parent, or the application), and the object goes
#	too; or the object's namespace is being deleted, which has already
#	deleted its variables (Tcl deletes a namespace's variables before
#	its commands), and there is nothing left to do.

proc ::ka::tk::Helpers::hullDeleted {ns args} {
    if {[info exists ${ns}::win]} {
	${ns}::my destroy
    }
}

# ::ka::tk::Helpers::creationOptions --
#	The creation words of a new megawidget with the option database's
#	defaults before them: a default is looked up for each option of the
#	widget that the words do not give and that Tk does not look up by
#	itself (the hull's own options, looked up for the hull under the
#	class's name, and those delegated by "*", looked up by their
#	component).

proc ::ka::tk::Helpers::creationOptions {obj ns plan words} {
    if {[llength $words] % 2} {
	return -code error -errorcode {TK VALUE_MISSING} \
	    "value for \"[lindex $words end]\" missing"
    }
    set path [set ${ns}::win]
    set defaults {}
    foreach {option dbName dbClass} [databaseNames $obj $ns $plan] {
	if {![dict exists $words $option]} {
	    set value [option get $path $dbName $dbClass]
	    if {$value ne ""} {
		lappend defaults $option $value
	    }
	}
    }
    return [concat $defaults $words]
}

# ::ka::tk::widgetclass --
#	The metaclass of widget classes. A widget class inherits from
#	::ka::tk::widget unless its definition names other superclasses;
#	its instances are made with a window path name only.

::ka::class create ::ka::tk::widgetclass {
    superclass ::ka::class

    constructor {{definitionScript {}}} {
	::ka::define [self] superclass ::ka::tk::widget
	next $definitionScript
    }

    # Spin create .s ?option value ...?: the hull first, under the
    # class's name, then the object under the window's path name, whose
    # constructors take the hull over (a widget class's constructor
    # calls next before it uses the hull or components). Returns the
    # path name, as Tk's widget commands do.
    method create {path args} {
	::ka::tk::Helpers::makeHull [self] $path
	set parked ::ka::tk::Hulls::$path
	try {
	    next ::$path {*}$args
	} on error {message options} {
	    if {[llength [info commands $parked]]} {
		rename $parked {}
	    }
	    return -options $options $message
	}
	if {[llength [info commands $parked]]} {
	    rename ::$path {}
	    rename $parked {}
	    return -code error -errorcode [list VESK TK NEXT [self]] \
		"a constructor of \"[self]\" did not call next: the hull and\
		components of \"$path\" were never made"
	}
	return $path
    }

    # Spin .s ?option value ...?, in the style of Tk's widget commands.
    method unknown {method args} {
	if {[string match .* $method]} {
	    return [my create $method {*}$args]
	}
	next $method {*}$args
    }
    unexport unknown

    # A megawidget needs a path name.
    method new {args} {
	return -code error -errorcode {TK VALUE WINDOW_PATH} \
	    "a widget needs a path name: use \"[self] create pathName\""
    }
}

# ::ka::tk::widget --
#	The base class of megawidgets. Its constructor takes the creation
#	words as option-value pairs, after the option database's defaults.

::ka::class create ::ka::tk::widget {
    constructor {args} {
	set plan [::ka::tk::Helpers::setup [self] [namespace current]]
	set words [::ka::tk::Helpers::creationOptions [self] \
		       [namespace current] $plan $args]
	if {[llength $words]} {
	    my configure {*}$words
	}
    }
}

source [file join [file dirname [info script]] delegate.tcl]
package provide Vesk::tk 0.1

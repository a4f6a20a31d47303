# tk.tcl --
#
#	The script part of the package Vesk::tk, sourced after its native
#	part is loaded (see pkgIndex.tcl): the metaclass ::ka::tk::widgetclass,
#	whose instances are classes of megawidgets; the base class
#	::ka::tk::widget, whose constructor has the native part tie a new
#	megawidget's hull window to its object and make its components
#	(widget.cpp); and the declarations that the definition subcommands
#	hull and component hand over, merged into each class's plan.
#	What megawidgets add to Vesk::util's delegation lives in
#	delegate.tcl. Provides the package.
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
# object is made, up to the construction hook of ::ka::tk::widget.
namespace eval ::ka::tk::Hulls {}

# ::ka::tk::Helpers::declare --
#	Keeps one declaration of a widget class's definition script; the
#	native definition subcommands call it with the class, the class's
#	namespace and their own words. The declarations live in the class's
#	namespace variable "<tk>", a dictionary, so they go with the class.
#	A component's script is kept as a lambda of the global namespace
#	taking win and self, so that it is compiled once, not once for each
#	object's namespace.

proc ::ka::tk::Helpers::declare {kind class ns args} {
    variable generation
    incr generation
    if {![info object isa typeof $class ::ka::tk::widgetclass]} {
	if {$kind in {delegate property}} {
	    # A note of another class's declaration: none to keep.
	    return
	}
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
    dict set $declVar components $name [list {win self} $script ::]
}

# The note of a property declaration (see noteProperty in define.cpp):
# whether the class has any.
trace add execution ::ka::define::property enter ::ka::tk::Helpers::noteProperty

proc ::ka::tk::Helpers::declare.property {declVar class args} {
    dict set $declVar hasProperty 1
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
#	the order their first declarations have (a base class's first).
#	Each class keeps its plan in its namespace variable "<tk>plan",
#	stamped with the generation it was made in; the generation advances
#	with every declaration and every superclass definition of any class,
#	the only changes that a plan depends on (a widget class destroyed
#	takes its subclasses with it), and with every property, class mixin,
#	constructor and method definition, on which the option database's
#	names at creation and the plan's "direct" depend too (see
#	CreationOptions and CreateCall in widget.cpp). The native part
#	keeps its own form of each plan, stamped the same way.

namespace eval ::ka::tk::Helpers {
    variable generation 0
}
foreach definer {superclass property mixin constructor method} {
    trace add execution ::ka::define::$definer leave \
	[list apply {args {incr ::ka::tk::Helpers::generation}}]
}
unset definer

# The declarations a class keeps, none for a class without any.
proc ::ka::tk::Helpers::declarations {class} {
    if {[catch {set [::ka::util::namespaceof $class]::<tk>} decl]} {
	return {}
    }
    return $decl
}

proc ::ka::tk::Helpers::plan {class} {
    variable generation
    set cache [::ka::util::namespaceof $class]::<tk>plan
    if {[info exists $cache] && [lindex [set $cache] 0] == $generation} {
	return [lindex [set $cache] 1]
    }
    set plan [dict create hull frame components {} options {} \
		  optionStar {}]
    foreach c [lreverse [way $class]] {
	dict for {key value} [declarations $c] {
	    if {$key in {components options}} {
		dict set plan $key [dict merge [dict get $plan $key] $value]
	    } else {
		dict set plan $key $value
	    }
	}
    }
    # Whether nothing but ::ka::tk::widget's constructor has work at an
    # instance's creation: no other constructor, and no property on the
    # way or on that of a class mixed into one, whose construction hooks
    # run too (a property has Vesk::util's hook set its default; a widget
    # class's are noted, another class's show by util's cget; util's hook
    # has no work for delegated options). The native part then makes the
    # object without running its construction.
    set classes {}
    foreach c [way $class] {
	lappend classes $c
	foreach m [info class mixins $c] {
	    lappend classes {*}[way $m]
	}
    }
    dict set plan direct [expr {![llength [lmap c $classes {
	if {$c in {::ka::tk::widget ::ka::tk::Options}
		|| ([info class constructor $c] eq ""
		    && ([info object isa typeof $c ::ka::tk::widgetclass]
			? ![dict exists [declarations $c] hasProperty]
			: "cget" ni [info class methods $c -private]))} continue
	set c
    }]]}]
    set $cache [list $generation $plan]
    return $plan
}

# ::ka::tk::widgetclass --
#	The metaclass of widget classes. A widget class inherits from
#	::ka::tk::widget unless its definition names other superclasses;
#	its instances are made with a window path name only, by the native
#	create (widget.cpp): Spin create .s ?option value ...?.

::ka::class create ::ka::tk::widgetclass {
    superclass ::ka::class

    constructor {{definitionScript {}}} {
	::ka::define [self] superclass ::ka::tk::widget
	next $definitionScript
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
::ka::tk::Helpers::defineCreate ::ka::tk::widgetclass

# ::ka::tk::widget --
#	The base class of megawidgets. Its construction hook gives a new
#	megawidget its hull and components before any constructor runs; its
#	constructor takes the creation words as option-value pairs, after
#	the option database's defaults.

::ka::class create ::ka::tk::widget {
    constructor {args} {
	::ka::tk::Helpers::construct [self] $args
    }
}
::ka::tk::Helpers::defineHullHook ::ka::tk::widget

source [file join [file dirname [info script]] delegate.tcl]
package provide Vesk::tk 0.1

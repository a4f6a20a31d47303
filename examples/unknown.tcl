# unknown.tcl --
#
#	An unknown handler: a property bag whose objects answer getX and setX
#	for any property X without a method for each. Calls of methods that
#	do not exist reach the class's unknown method, which receives the
#	missing method's name and the call's arguments; names it does not
#	understand go on with next to the built-in unknown, whose error
#	lists the methods the object really has.
#
#	Run it with "tclsh unknown.tcl" where Vesk is installed, or from the
#	build tree with "TCLLIBPATH=build/lib build/vesksh examples/unknown.tcl".

package require Vesk
namespace import ::ka::*

class create Bag {
    constructor {args} {
	my variable props
	set props [dict create {*}$args]
    }
    method properties {} {
	my variable props
	lsort [dict keys $props]
    }
    method unknown {name args} {
	my variable props
	if {[regexp {^get([A-Z]\w*)$} $name -> key] && ![llength $args]} {
	    if {![dict exists $props $key]} {
		error "[self] has no property $key"
	    }
	    return [dict get $props $key]
	}
	if {[regexp {^set([A-Z]\w*)$} $name -> key] && [llength $args] == 1} {
	    return [dict set props $key [lindex $args 0]]
	}
	next $name {*}$args
    }
    # Makes a call through my, as the bag's own methods would.
    method inside {args} {my {*}$args}
    # Still called for missing methods, but no longer listed as one of
    # the methods a bag offers.
    unexport unknown
}

proc show {label script} {
    if {[catch {uplevel 1 $script} result]} {set result "error: $result"}
    puts [format "  %-26s %s" $label $result]
}

Bag create box Colour red

puts "Properties through methods that nobody defined:"
show {box getColour} {box getColour}
show {box setSize large} {box setSize large}
show {box getSize} {box getSize}
show {box properties} {box properties}
show {box getWeight} {box getWeight}

puts "A real method is found before unknown is asked:"
define Bag method getColour {} {return "always blue"}
show {box getColour} {box getColour}
define Bag method getColour {} {}
show {deleted again} {box getColour}

puts "Other names go on to the built-in unknown, which refuses them:"
# Its message names the missing method and lists the methods that a bag
# does have; through my, the unexported ones too.
foreach call {{box colour} {box setSize} {box inside colour}} {
    catch $call message
    puts "  $call"
    puts "    $message"
}

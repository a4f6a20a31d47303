# classtree.tcl --
#
#	Printing the class tree from introspection alone: starting at a root
#	class, the walk follows info class subclasses and prints each class
#	indented under its superclass, with its own methods (the unexported
#	ones in parentheses), its mixins, its filters and its instances.
#	A class with several superclasses appears under each of them.
#
#	Run it with "tclsh classtree.tcl" where Vesk is installed, or from the
#	build tree with "TCLLIBPATH=build/lib build/vesksh examples/classtree.tcl".

package require Vesk
namespace import ::ka::*

proc tree {cls {depth 0}} {
    set pad [string repeat "    " $depth]
    puts "$pad$cls"
    # Methods, subclasses and instances come in no defined order: sort them.
    set public [info class methods $cls]
    set methods [lmap m [lsort [info class methods $cls -private]] {
	expr {$m in $public ? $m : "($m)"}
    }]
    set supers [info class superclasses $cls]
    foreach {what list} [list \
	    methods $methods \
	    superclasses [expr {[llength $supers] > 1 ? $supers : ""}] \
	    mixins [info class mixins $cls] \
	    filters [info class filters $cls] \
	    instances [lsort [info class instances $cls]]] {
	if {[llength $list]} {
	    puts "$pad  $what: [join $list {, }]"
	}
    }
    foreach sub [lsort [info class subclasses $cls]] {
	tree $sub [expr {$depth + 1}]
    }
}

class create Vehicle {
    method wheels {} {return 4}
    method Registration {} {return [self]}
}
class create Car {superclass Vehicle; method seats {} {return 5}}
class create Truck {
    superclass Vehicle
    method load {tons} {return "$tons t"}
    method Weigh args {next {*}$args}
    filter Weigh
}
class create Metered {method fare {km} {expr {3 + 2 * $km}}}
class create Taxi {superclass Car; mixin Metered}
class create Boat {method sail {} {return "afloat"}}
class create Amphibian {superclass Car Boat}

Car create mine
Taxi create cab1
Taxi create cab2
Truck create lorry
Amphibian create duck
# A car that is metered on its own, by a per-object mixin: it is listed
# among the instances of Metered as well as of Car.
Car create rental
define rental self.mixin Metered

puts "The classes of this program, from the root of all objects:"
tree ::ka::object

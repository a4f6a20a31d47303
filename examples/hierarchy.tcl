# hierarchy.tcl --
#
#	A class hierarchy with constructors and destructors: how creation
#	arguments reach the constructors, how next hands them on to the
#	superclass, in which order the parts of an object are built and torn
#	down, and how destroying a class takes its subclasses and their
#	instances with it.
#
#	Run it with "tclsh hierarchy.tcl" where Vesk is installed, or from the
#	build tree with "TCLLIBPATH=build/lib build/vesksh examples/hierarchy.tcl".

package require Vesk
namespace import ::ka::*

# Shape keeps the name; Rect adds a width and a height; Square is a Rect
# made from a single side. Each constructor takes the arguments it needs
# and passes the superclass the ones it expects, which need not be the
# ones it received itself.
class create Shape {
    constructor {name} {
	my variable label
	set label $name
	puts "    Shape: named $name"
    }
    destructor {
	# A destructor also runs for an object whose constructor failed
	# half-way, so it relies on nothing a constructor sets.
	puts "    Shape: [self] is gone"
    }
    method name {} {my variable label; return $label}
}
class create Rect {
    superclass Shape
    constructor {name width height} {
	if {$width <= 0 || $height <= 0} {
	    error "a rectangle needs positive sides"
	}
	my variable w h
	set w $width
	set h $height
	puts "    Rect: $width by $height, next is [self next]"
	next $name
    }
    destructor {
	# The most specific destructor runs first; next reaches the
	# superclass's destructor, as next in a constructor reaches its
	# constructor.
	puts "    Rect: [self] dismantled"
	next
    }
    method area {} {
	my variable w h
	expr {$w * $h}
    }
}
class create Square {
    superclass Rect
    constructor {name side} {
	puts "    Square: side $side"
	next $name $side $side
    }
}

puts "Creating a square runs Square, Rect, then Shape:"
puts "  result of create: [Square create tile floor 3]"
puts "  [tile name] has the area [tile area], by Rect's method"
puts "Two more, of the other classes:"
Rect create door entrance 1 2
Shape create blob amorphous

puts "A constructor error destroys the half-made object, destructors included:"
catch {Square create bad wrong 0} msg
puts "  error: $msg"
puts "  does ::bad exist? [llength [info commands ::bad]]"

puts "Destroying one object runs its destructors, most specific first:"
door destroy

puts "Destroying Shape destroys Rect, Square and all their instances:"
Shape destroy
puts "  left: [lmap c {Shape Rect Square tile blob} {info commands $c}]"

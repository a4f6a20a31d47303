# mixin.tcl --
#
#	Mixins adding behaviour to objects that already exist: a class mixed
#	into one object, a class mixed into a whole class (and so into all of
#	its instances at once), each method of a mixin reaching the original
#	method with next, and taking the mixins away again.
#
#	Run it with "tclsh mixin.tcl" where Vesk is installed, or from the
#	build tree with "TCLLIBPATH=build/lib build/vesksh examples/mixin.tcl".

package require Vesk
namespace import ::ka::*

class create Greeter {
    constructor {who} {my variable name; set name $who}
    method greet {} {my variable name; return "hello, $name"}
}
Greeter create ann Ann
Greeter create bob Bob

# Neither mixin knows how to greet: each one changes what the method it
# wraps returns, whatever that method is.
class create Loud {
    method greet {} {string toupper [next]}
}
class create Polite {
    method greet {} {return "[next], pleased to meet you"}
    method bow {} {return "[self] bows"}
}

proc show {label script} {
    if {[catch {uplevel 1 $script} result]} {set result "error: $result"}
    puts [format "  %-32s %s" $label $result]
}

puts "Two greeters, created before any mixin exists:"
show {ann greet} {ann greet}
show {bob greet} {bob greet}

puts "Loud mixed into ann only:"
define ann self.mixin Loud
show {ann greet} {ann greet}
show {bob greet} {bob greet}
show {info object mixins ann} {info object mixins ann}
show {ann is of class Loud} {info object class ann Loud}
show {but not of type Loud} {info object isa typeof ann Loud}
show {instances of Loud} {info class instances Loud}

puts "Polite mixed into the class reaches every greeter:"
define Greeter mixin Polite
# The object's own mixins come first, then the class's, then the class.
show {ann greet} {ann greet}
show {bob greet} {bob greet}
show {bob bow (a new method)} {bob bow}
show {methods of bob} {info object methods bob -recurse}
show {info class mixins Greeter} {info class mixins Greeter}

puts "Taking the mixins away leaves the original behaviour:"
define ann self.mixin
define Greeter mixin
show {ann greet} {ann greet}
show {bob bow} {bob bow}

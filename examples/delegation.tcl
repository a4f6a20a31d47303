# delegation.tcl --
#
#	Delegation with forward: a car that hands some of its methods to a
#	helper object, its engine, and others to ordinary Tcl commands. The
#	words given to forward after the method's name are a prefix: the
#	call's own arguments are appended to them, and the command so formed
#	runs in place of the method.
#
#	Run it with "tclsh delegation.tcl" where Vesk is installed, or from
#	the build tree with "TCLLIBPATH=build/lib build/vesksh
#	examples/delegation.tcl".

package require Vesk
namespace import ::ka::*

class create Engine {
    constructor {} {my variable rpm; set rpm 0}
    method start {} {my variable rpm; set rpm 800; return "idling at $rpm rpm"}
    method rev {amount} {my variable rpm; incr rpm $amount}
    method rpm {} {my variable rpm; return $rpm}
}

proc report {topic args} {return "$topic: [join $args {, }]"}
set journal {}

class create Car {
    # Forwards made on the class serve every car. The prefix may carry
    # leading arguments: status always passes "car" to report first, log
    # names the journal list, honk fixes the text that string repeat uses.
    forward status report car
    forward log lappend ::journal
    forward honk string repeat "beep!"

    constructor {engine} {
	# Forwards made on the object name this car's own engine. floorIt
	# passes a fixed amount: a method made of a prefix only.
	define [self] self.forward start $engine start
	define [self] self.forward accelerate $engine rev
	define [self] self.forward floorIt $engine rev 5000
	define [self] self.forward speed $engine rpm
    }
}

Car create mine [Engine create v8]

proc show {label script} {
    if {[catch {uplevel 1 $script} result]} {set result "error: $result"}
    puts [format "  %-34s %s" $label $result]
}

puts "Methods handed to the engine:"
show {mine start} {mine start}
show {mine accelerate 200} {mine accelerate 200}
show {mine floorIt} {mine floorIt}
show {the engine itself says} {v8 rpm}

puts "Methods handed to commands:"
show {mine status fine dry} {mine status fine dry}
show {mine honk 2} {mine honk 2}
mine log "left home"
mine log "arrived"
show {the journal} {set journal}

puts "What the forwards are, as info reports them:"
show {info object forward mine floorIt} {info object forward mine floorIt}
show {info class forward Car honk} {info class forward Car honk}
show {methods of mine} {info object methods mine -recurse}

puts "A forward to a command that is gone fails as that command does:"
v8 destroy
show {mine speed} {mine speed}

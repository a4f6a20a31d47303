# tally.tcl --
#
#	Using Vesktally, the example native client of the object system (see
#	vesktally.c beside this file). Its method type "tally" counts the
#	calls of a method and goes on to the next implementation in the
#	chain; its notes are metadata that native code attaches to objects.
#	The program shows a tally at the end of a chain and in front of a
#	procedural method, and what ::ka::copy does with both: the copy's
#	counter goes on from the source's count, and each kind of note is
#	copied, refused or left behind as its kind decides.
#
#	Run it with "tclsh tally.tcl" where Vesk and Vesktally are installed,
#	or from the build tree with "TCLLIBPATH=build/lib build/vesksh
#	examples/client/tally.tcl".

package require Vesk
puts "Vesktally [package require Vesktally] on Vesk [package require Vesk]"
namespace import ::ka::*

proc show {label script} {
    if {[catch {uplevel 1 $script} result]} {
	set result "error: $result"
    } elseif {$result eq ""} {
	set result "(nothing)"
    }
    puts [format "  %-36s %s" $label $result]
}
# The events of the extension, in a stable order: the object system
# copies and releases metadata in no defined order.
proc events {} {lsort [tally::log]}

class create Greeter {method greet {who} {return "hello, $who"}}
Greeter create ann
Greeter create bob

# tally::method answers the number of the counter it made; the log names
# counters and notes by these numbers.
puts "A tally with nothing after it leaves its count as the result:"
show {tally::method -class Greeter calls} {tally::method -class Greeter calls}
show {ann calls} {ann calls}
show {ann calls} {ann calls}
show {bob calls (the same class method)} {bob calls}

puts "In front of a procedural method it counts and goes on with next:"
show {tally::method ann greet} {tally::method ann greet}
show {ann greet Bob} {ann greet Bob}
show {ann greet Eve} {ann greet Eve}
show {bob greet Ann (no tally)} {bob greet Ann}

puts "Three notes on ann, of three kinds:"
show {note} {tally::meta set note ann "first customer"}
show {pinned} {tally::meta set pinned ann "stays with ann"}
show {plain} {tally::meta set plain ann "never copied"}
# Forget the events so far: what follows shows those of the copy.
tally::log

puts "Copying ann clones its tally and its note only:"
show {copy ann ann2} {copy ann ann2}
show {events} {events}
show {note of ann2} {tally::meta get note ann2}
show {pinned of ann2} {tally::meta get pinned ann2}
show {plain of ann2} {tally::meta get plain ann2}
show {ann2 greet Joe} {ann2 greet Joe}

puts "Deleting the copied tally shows that its count went on from 2:"
define ann2 self.method greet {} {}
show {events} {events}

puts "Destroying the objects and the class releases every counter and note:"
show {before} {tally::live}
Greeter destroy
show {after} {tally::live}

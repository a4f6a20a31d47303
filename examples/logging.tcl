# logging.tcl --
#
#	A logging filter: one method that runs in front of every call on the
#	objects it is set for, reports the call with the introspection of
#	self (the method it guards, where that is defined, which filter is
#	running), passes the call on with next and reports the result. The
#	filter is set on a class, removed, and then set on one object only.
#
#	Run it with "tclsh logging.tcl" where Vesk is installed, or from the
#	build tree with "TCLLIBPATH=build/lib build/vesksh examples/logging.tcl".

package require Vesk
namespace import ::ka::*

class create Stack {
    constructor {} {my variable items; set items {}}
    method push {item} {
	my variable items
	lappend items $item
	my size
    }
    method pop {} {
	my variable items
	# A call through my is filtered like a call from outside.
	if {[my size] == 0} {error "stack is empty"}
	set item [lindex $items end]
	set items [lrange $items 0 end-1]
	return $item
    }
    method size {} {my variable items; llength $items}

    # The filter's name starts with an upper-case letter, so it is not
    # exported: nobody calls it directly through the object's command.
    method Log args {
	global depth
	lassign [self target] declarer method
	# The built-in variable, which every method here calls, goes by
	# without a log line.
	if {$method eq "variable"} {
	    return [next {*}$args]
	}
	lassign [self filter] owner kind
	set pad [string repeat "  " [incr depth]]
	puts "$pad[self] [list $method {*}$args]\
		($declarer method; filter of $kind $owner)"
	try {
	    set result [next {*}$args]
	} on error {message} {
	    puts "$pad  -> error: $message"
	    return -code error $message
	} finally {
	    incr depth -1
	}
	puts "$pad  -> $result"
	return $result
    }
}
set depth 0
Stack create s
Stack create t

puts "With the filter set on the class, every call on every stack is logged:"
define Stack filter Log
s push apple
t push plum
s pop
catch {s pop}

puts "Removing it (a filter list with no names) stops the logging:"
define Stack filter
puts "  s size is [s size], quietly"

puts "Set on one object only, it logs that object and no other:"
define s self.filter Log
s push kiwi
t push fig
define s self.filter
puts "  after clearing it: s has [s size], t has [t size]"

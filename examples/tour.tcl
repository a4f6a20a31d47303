# tour.tcl --
#
#	A walk through the Vesk object system: classes, inheritance, mixins,
#	filters, next, forwards, constructors and destructors, copying and
#	introspection. Run it with ./run.sh, or with tclsh where Vesk is
#	installed.

puts "Vesk [package require Vesk] on Tcl [info tclversion]"
namespace import ::ka::*

proc show {label script} {
    if {[catch {uplevel 1 $script} result]} {
	set result "error: $result"
    }
    puts [format "  %-38s %s" $label $result]
}

puts "\nThe root objects"
show {::ka::object is an instance of} {info object class ::ka::object}
show {superclasses of ::ka::class} {info class superclasses ::ka::class}

puts "\nA class with a constructor, methods and a destructor"
class create Account {
    constructor {owner} {
	my variable who balance
	set who $owner
	set balance 0
    }
    method deposit {amount} {
	my variable balance
	incr balance $amount
    }
    method balance {} {
	my variable balance
	return $balance
    }
    destructor {
	my variable who
	puts "  (account of $who closed)"
    }
}
Account create acct Alice
show {acct deposit 50} {acct deposit 50}
show {acct deposit 25} {acct deposit 25}
show {acct balance} {acct balance}
show {misspelled method} {acct depost 1}

puts "\nInheritance and next"
class create Savings {
    superclass Account
    method deposit {amount} {
	# Every deposit earns a bonus of one.
	next [expr {$amount + 1}]
    }
}
Savings create sav Bob
show {sav deposit 10} {sav deposit 10}
show {info object isa typeof sav Account} {info object isa typeof sav Account}

puts "\nMixins and filters"
class create Audited {
    method deposit {amount} {
	lappend ::audit "[self] deposit $amount"
	next $amount
    }
}
define sav self.mixin Audited
sav deposit 5
show {audit trail} {set ::audit}
define Account filter tracer
define Account method tracer args {
    lappend ::trace [self target]
    next {*}$args
}
sav balance
show {filter saw (calls via my included)} {set ::trace}
define Account filter

puts "\nForwards, unknown and eval"
define sav self.forward shout string toupper
show {sav shout hello} {sav shout hello}
show {eval is not public} {sav eval {namespace current}}
define sav self.export eval
show {after self.export eval} {sav eval {namespace current}}

puts "\nCopies and introspection"
copy acct acct2
show {the copy has the methods} {acct2 deposit 7}
show {info class instances Account} {lsort [info class instances Account]}
show {info object methods sav -recurse} {info object methods sav -recurse}

puts "\nThe class hierarchy, as info sees it"
proc tree {cls {indent "  "}} {
    set mixins [info class mixins $cls]
    puts "$indent$cls[expr {[llength $mixins] ? " (mixes in $mixins)" : ""}]\
	    instances: [lsort [info class instances $cls]]"
    foreach sub [lsort [info class subclasses $cls]] {
	tree $sub "$indent    "
    }
}
class create Checking {superclass Account; mixin Audited}
Checking create chk Carol
tree ::Account
show {methods callable on chk} {info object methods chk -recurse}
show {arguments of Account deposit} {lindex [info class definition Account deposit] 0}

puts "\nDestruction"
acct destroy
Account destroy
show {objects left of the hierarchy} {lmap c {::sav ::acct2 ::chk ::Savings} {info commands $c}}

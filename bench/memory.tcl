# memory.tcl --
#
#	The memory measures and their table: resident memory per object, as
#	the growth of the process's VmRSS over many live objects of a class
#	whose constructor sets two variables (group memory) or none (group
#	memory0), and of objects with two variables after one public call
#	(memory1) or calls of ten distinct methods (memory10) on each. Each
#	runs alone in its process, without clock settling.

::bench::defineGroup memory -sizes 100000 -quicksizes 20000 -takes 1 \
	-settle 0
::bench::defineGroup memory0 -takes 1 -settle 0
::bench::defineGroup memory1 -takes 1 -settle 0
::bench::defineGroup memory10 -takes 1 -settle 0
::bench::defineSection {memory memory0 memory1 memory10} \
	{Resident memory per object} \
	"The growth of the resident size over that many live objects of a\
	class with ten methods whose constructor sets no variable, or two\
	(Vesk through my variable); then of the objects with two variables\
	after a public call of one method on each, and after calls of all\
	ten. Objects whose weight grows with use show it in the last two\
	rows." \
	memoryTable

# The objects of each memory group: whether the constructor sets two
# variables, and the calls made on each object once it is created.
set ::bench::memoryGroups {
    memory0	{0 {}}
    memory	{1 {}}
    memory1	{1 {{m 1}}}
    memory10	{1 {{m 1} other f1 f2 f3 f4 f5 f6 f7 f8}}
}

# The resident size of this process, in bytes.
proc ::bench::vmRSS {} {
    set f [open /proc/self/status]
    set data [read $f]
    close $f
    if {![regexp {VmRSS:\s+(\d+)\s+kB} $data -> kb]} {
	error "no VmRSS in /proc/self/status"
    }
    return [expr {$kb * 1024}]
}

# Resident memory per object: the VmRSS delta over n live objects of the
# group's kind, divided by n. Each group runs alone in its process.
proc ::bench::measureMemory {sys key} {
    variable memoryGroups
    lassign [dict get $memoryGroups $key] vars calls
    set n [sizes memory]
    set make [sysCall $sys create MemC {::mem$i}]
    foreach call $calls {
	append make "\n::mem\$i $call"
    }
    if {[catch {
	uplevel #0 [sysCall $sys class MemC $vars 8]
	proc ::BenchMake {from to} "for {set i \$from} {\$i < \$to} {incr i} {
	    $make
	}"
	::BenchMake 0 1
	uplevel #0 [sysCall $sys destroy ::mem0]
	set before [vmRSS]
	::BenchMake 0 $n
	set after [vmRSS]
    } msg]} {
	emitErr $key $msg
	return
    }
    emit $key [expr {double($after - $before) / $n}]
}

foreach key [dict keys $::bench::memoryGroups] {
    proc ::bench::group.$key {sys} "measureMemory \$sys $key"
}
unset key

proc ::bench::memoryTable {} {
    set rows {}
    foreach {key label} {
	memory0 "no variables"
	memory "two variables"
	memory1 "two variables, one public call"
	memory10 "two variables, ten distinct methods called"
    } {
	set row [list $label]
	foreach s [columns] {
	    set v [get $s $key]
	    lappend row [expr {[isNumber $v] ? [format "%.0f B" $v] : $v}]
	}
	lappend rows $row
    }
    return [mdTable [headerFor "bytes per object, [sizes memory] objects"] \
	    $rows]
}

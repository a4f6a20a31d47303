# memory.tcl --
#
#	The memory measures and their table: resident memory per object, as
#	the growth of the process's VmRSS over many live objects of a class
#	whose constructor sets two variables (group memory) or none (group
#	memory0). Each runs alone in its process, without clock settling.

::bench::defineGroup memory -sizes 100000 -quicksizes 20000 -takes 1 \
	-settle 0
::bench::defineGroup memory0 -takes 1 -settle 0
::bench::defineSection {memory memory0} {Resident memory per object} \
	"The growth of the resident size over that many live objects of a\
	class whose constructor sets no variable, or two." \
	memoryTable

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

# Resident memory per object: the VmRSS delta over n live objects with two
# variables set (group memory) or none (group memory0), divided by n. Each
# runs alone in its process.
proc ::bench::measureMemory {sys key vars} {
    set n [sizes memory]
    if {[catch {
	uplevel #0 [sysCall $sys class MemC $vars]
	defineMaker $sys MemC mem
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

proc ::bench::group.memory {sys} {
    measureMemory $sys memory 1
}

proc ::bench::group.memory0 {sys} {
    measureMemory $sys memory0 0
}

proc ::bench::memoryTable {} {
    set rows {}
    foreach {key label} {memory0 "no variables" memory "two variables"} {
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

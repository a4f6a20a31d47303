# manex.tcl --
#
#	Reads the manual pages in doc/man and runs their EXAMPLES sections,
#	so that every result, printed line and message a page shows is the
#	one the code gives. Used by tests/manual.test on the build tree and by
#	tests/install.sh on an installed copy; run directly it checks the
#	pages it is given and exits 1 on any failure:
#
#	    manex.tcl ?-dir folder? page ...
#
#	Inside an EXAMPLES block (.EX ... .EE) a comment line after a command
#	states what the command does:
#	    # \(-> TEXT            its result is exactly TEXT
#	    # \(-> error: MESSAGE  it fails with exactly MESSAGE
#	    # | TEXT               it writes the line TEXT to standard output
#	A command without a result line must succeed. A block whose first line
#	starts with "#include" is the C file example.c of the page, one whose
#	first line starts with "cc " is a shell command run in the folder of
#	example.c; every other block is Tcl, run in one fresh interpreter per
#	page. In the prose a message of the system is cited between \(lq and
#	\(rq with its variable parts in italics; each citation must match a
#	message that an example checks.

namespace eval ::manex {
    variable arrow \u2192
}

# ::manex::Unescape --
#	Undoes the few troff escapes allowed inside code and citations; any
#	other escape is an error, so a page cannot show code that differs
#	from what runs.

proc ::manex::Unescape {text} {
    variable arrow
    set out ""
    while {[regexp -indices {\\} $text where]} {
	set at [lindex $where 0]
	append out [string range $text 0 [expr {$at - 1}]]
	set rest [string range $text [expr {$at + 1}] end]
	switch -regexp -matchvar m -- $rest {
	    {^e} {append out \\}
	    {^-} {append out -}
	    {^&} {}
	    {^\(dq} {append out \"}
	    {^\(->} {append out $arrow}
	    {^f[BIRP]} {}
	    default {
		return -code error "unsupported troff escape \"\\[string range $rest 0 2]\""
	    }
	}
	set text [string range $rest [string length [lindex $m 0]] end]
    }
    return $out$text
}

# ::manex::Read --
#	Splits a page into its sections: a dictionary from section name to
#	the section's lines.

proc ::manex::Read {page} {
    set f [open $page]
    set lines [split [read $f] \n]
    close $f
    set sections [dict create {} {}]
    set name {}
    foreach line $lines {
	if {[regexp {^\.SH\s+"?([^"]*)"?\s*$} $line -> name]} {
	    dict set sections $name {}
	    continue
	}
	dict lappend sections $name $line
    }
    return $sections
}

# ::manex::Blocks --
#	The code blocks of some lines, each undone of its escapes.

proc ::manex::Blocks {lines} {
    set blocks {}
    set block {}
    set inside 0
    foreach line $lines {
	if {!$inside} {
	    if {$line eq ".EX"} {
		set inside 1
		set block {}
	    }
	    continue
	}
	if {$line eq ".EE"} {
	    lappend blocks [join $block \n]
	    set inside 0
	    continue
	}
	if {[string match {[.']*} $line]} {
	    return -code error "request \"$line\" inside a code block"
	}
	lappend block [Unescape $line]
    }
    if {$inside} {
	return -code error "code block without .EE"
    }
    return $blocks
}

# ::manex::Commands --
#	Splits a Tcl block into its commands, each with the result, error
#	and output lines stated after it: a list of dictionaries.

proc ::manex::Commands {block} {
    variable arrow
    set commands {}
    set buffer ""
    foreach line [split $block \n] {
	if {$buffer eq ""} {
	    if {[regexp "^\\s*# $arrow error: (.*)\$" $line -> message]} {
		Annotate commands error $message
		continue
	    }
	    if {[regexp "^\\s*# $arrow (.*)\$" $line -> result]} {
		Annotate commands result $result
		continue
	    }
	    if {[regexp {^\s*# \|(?: (.*))?$} $line -> printed]} {
		Annotate commands output $printed
		continue
	    }
	    if {[regexp {^\s*(#.*)?$} $line]} {
		continue
	    }
	}
	append buffer $line \n
	if {[info complete $buffer]} {
	    lappend commands [dict create script $buffer]
	    set buffer ""
	}
    }
    if {$buffer ne ""} {
	return -code error "incomplete command: [string trim $buffer]"
    }
    return $commands
}

proc ::manex::Annotate {commandsVar key value} {
    upvar 1 $commandsVar commands
    if {![llength $commands]} {
	return -code error "\"$value\" follows no command"
    }
    set last [lindex $commands end]
    if {$key eq "output"} {
	dict lappend last output $value
    } elseif {[dict exists $last result] || [dict exists $last error]} {
	return -code error "two results stated for one command"
    } else {
	dict set last $key $value
    }
    lset commands end $last
}

# ::manex::Capture --
#	A channel transform on stdout that keeps what the examples print.

proc ::manex::Capture {op handle args} {
    variable printed
    switch -- $op {
	initialize {return {initialize finalize write flush}}
	write {
	    append printed [encoding convertfrom utf-8 [lindex $args 0]]
	    return ""
	}
	default {return ""}
    }
}

# ::manex::Citations --
#	The messages cited in a page's prose, each as an anchored regular
#	expression in which the italic (variable) parts match any text.

proc ::manex::Citations {sections} {
    set patterns {}
    dict for {name lines} $sections {
	if {$name eq "EXAMPLES"} continue
	foreach line $lines {
	    while {[regexp -indices {\\\(lq(.*?)\\\(rq} $line whole cited]} {
		set text [string range $line {*}$cited]
		set pattern ""
		while {$text ne ""} {
		    if {[regexp {^\\fI(.*?)\\f[RP](.*)$} $text -> variable text]} {
			append pattern {.+}
			continue
		    }
		    regexp {^(.(?:(?!\\fI).)*)(.*)$} $text -> literal text
		    regsub -all {[][{}()*+?.^$|\\]} [Unescape $literal] {\\&} literal
		    append pattern $literal
		}
		lappend patterns "^$pattern\$" [string range $line {*}$whole]
		set line [string range $line [expr {[lindex $whole 1] + 1}] end]
	    }
	    if {[string match {*\\(lq*} $line]} {
		return -code error "citation not closed on its line: $line"
	    }
	}
    }
    return $patterns
}

# ::manex::Check --
#	Runs one page's examples and checks its citations. Returns the list
#	of failures, empty when the page is right. A page with C examples
#	is built and run in folder, which must then be given.

proc ::manex::Check {page {folder {}}} {
    variable printed
    set failures {}
    set name [file tail $page]
    if {[catch {
	set sections [Read $page]
	set blocks [Blocks [expr {[dict exists $sections EXAMPLES]
		? [dict get $sections EXAMPLES] : {}}]]
	set citations [Citations $sections]
    } message]} {
	return [list "$name: $message"]
    }
    set child [interp create]
    $child eval [list set auto_path $::auto_path]
    set messages {}
    set here [pwd]
    set native [expr {[lsearch -regexp $blocks {^#include}] >= 0}]
    if {$native} {
	if {$folder eq ""} {
	    interp delete $child
	    return [list "$name: has C examples; give a folder to build them in"]
	}
	cd $folder
    } elseif {[catch {$child eval {package require Vesk}} message]} {
	interp delete $child
	return [list "$name: can't load Vesk: $message"]
    }
    foreach block $blocks {
	if {[string match "#include*" $block]} {
	    set f [open example.c w]
	    puts $f $block
	    close $f
	    continue
	}
	if {[string match "cc *" $block]} {
	    if {[catch {exec sh -c $block 2>@1} message]} {
		lappend failures "$name: `$block` failed: $message"
		break
	    }
	    continue
	}
	if {[catch {Commands $block} commands]} {
	    lappend failures "$name: $commands"
	    continue
	}
	foreach command $commands {
	    set script [dict get $command script]
	    set printed ""
	    chan push stdout ::manex::Capture
	    set code [catch {$child eval $script} result]
	    flush stdout
	    chan pop stdout
	    set shown [string trim [lindex [split [string trim $script] \n] 0]]
	    if {[dict exists $command error]} {
		set expected [dict get $command error]
		lappend messages $expected
		if {$code != 1 || $result ne $expected} {
		    lappend failures "$name: `$shown`: expected error \"$expected\", got code $code: $result"
		}
	    } elseif {$code != 0} {
		lappend failures "$name: `$shown` failed: $result"
	    } elseif {[dict exists $command result]
		    && $result ne [dict get $command result]} {
		lappend failures "$name: `$shown`: expected \"[dict get $command result]\", got \"$result\""
	    }
	    if {[dict exists $command output]} {
		set expected [join [dict get $command output] \n]\n
		if {$printed ne $expected} {
		    lappend failures "$name: `$shown` printed \"$printed\", expected \"$expected\""
		}
	    }
	}
    }
    cd $here
    interp delete $child
    foreach {pattern cited} $citations {
	if {[lsearch -regexp $messages $pattern] < 0} {
	    lappend failures "$name: the cited message $cited is checked by no example"
	}
    }
    return $failures
}

if {[info exists argv0] && [file tail [info script]] eq [file tail $argv0]} {
    set folder {}
    if {[lindex $argv 0] eq "-dir"} {
	set folder [lindex $argv 1]
	set argv [lrange $argv 2 end]
    }
    set failed 0
    foreach page $argv {
	set failures [::manex::Check $page $folder]
	foreach failure $failures {
	    puts stderr $failure
	}
	if {[llength $failures]} {
	    set failed 1
	} else {
	    puts "examples hold: [file tail $page]"
	}
    }
    exit $failed
}

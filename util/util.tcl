# util.tcl --
#
#	The script part of the package Vesk::util, sourced after its native
#	part is loaded (see pkgIndex.tcl): the commands classvariable and
#	callback for method bodies, also found unqualified there through
#	::ka::Helpers, the ready-made validators for "property -validate",
#	and serialize with the restore procedure that its scripts call.
#	Provides the package.

namespace eval ::ka::util {
    namespace export callback callchain classvariable namespaceof serialize
}

# ::ka::util::Helpers::self --
#	Asks "self" a question about the method that called the command
#	calling this procedure; outside a method, fails naming that command.

proc ::ka::util::Helpers::self {command question} {
    if {[catch {uplevel 2 [list ::ka::Helpers::self $question]} answer]} {
	return -code error -errorcode [list VESK CONTEXT $command] \
	    "$command may only be called from inside a method"
    }
    return $answer
}

# ::ka::util::classvariable --
#	Links each local name of the calling method to the variable of that
#	name in the namespace of the class that declares the method. A
#	per-object method's declarer is its object: for a class that is the
#	class itself, whose instances' methods reach the same variables; for
#	a plain object it is the object's class.

proc ::ka::util::classvariable {name args} {
    set class [Helpers::self classvariable class]
    if {$class eq [Helpers::self classvariable object]
	    && ![info object isa class $class]} {
	set class [info object class $class]
    }
    set ns [Helpers::objectNamespace $class]
    set links {}
    foreach var [linsert $args 0 $name] {
	lappend links $var $var
    }
    uplevel 1 [list namespace upvar $ns {*}$links]
}

# ::ka::util::callback --
#	A command prefix that calls a method of the calling method's object
#	through the object's "my" command: unexported methods are reached,
#	and renaming the object's command does not matter. The prefix also
#	carries the object's name of the moment, for the error of a call
#	made after the object is gone (see Helpers::callBack in helpers.cpp).

proc ::ka::util::callback {method args} {
    set ns [Helpers::self callback namespace]
    set name [Helpers::self callback object]
    return [list ::ka::util::Helpers::callBack ${ns}::my $name $method {*}$args]
}

# The validators for "property -validate". Each takes its switches and
# then the value, which "configure" appends to the prefix; it returns 1
# for a value it accepts and raises an error saying what was expected for
# one it refuses, so that the refusal reads
#	invalid value "-4" for option "-qty": expected an integer no less than 0

# ::ka::util::Helpers::switchesOf --
#	The switches of a validator's call, the words before the value (the
#	last word): a dictionary from each switch, given whole or as a
#	unique prefix, to its word, the last one given. kinds maps each
#	switch to the check prefix its word must pass and the kind named
#	when it does not.

proc ::ka::util::Helpers::switchesOf {validator usage kinds words} {
    if {[llength $words] % 2 == 0} {
	return -code error -level 2 -errorcode {TCL WRONGARGS} \
	    "wrong # args: should be \"::ka::util::$validator $usage\""
    }
    set switches {}
    foreach {switch word} [lrange $words 0 end-1] {
	if {![dict exists $kinds $switch]} {
	    set switch [::tcl::prefix match -message switch [dict keys $kinds] \
			    $switch]
	}
	lassign [dict get $kinds $switch] isKind kind
	if {![{*}$isKind $word]} {
	    return -code error -level 2 \
		-errorcode [list VESK VALUE ARGUMENT $switch] \
		"bad $switch \"$word\": must be $kind"
	}
	dict set switches $switch $word
    }
    return $switches
}

# ::ka::util::Helpers::refuse --
#	Makes the calling validator refuse its value, saying what it expected.

proc ::ka::util::Helpers::refuse {validator expected} {
    return -code error -level 2 -errorcode [list VESK VALUE $validator] \
	"expected $expected"
}

# ::ka::util::Helpers::checkNumber --
#	The numeric validators: a value of the kind that the check prefix
#	isKind accepts (NaN is no number), within the inclusive bounds -min
#	and -max, which are of the same kind, when they are given.

proc ::ka::util::Helpers::checkNumber {validator isKind kind usage words} {
    set switches [switchesOf $validator $usage [list \
	-min [list $isKind $kind] -max [list $isKind $kind]] $words]
    set value [lindex $words end]
    set within [expr {[{*}$isKind $value] && $value == $value}]
    set expected $kind
    if {[dict exists $switches -min]} {
	set min [dict get $switches -min]
	append expected " no less than $min"
	set within [expr {$within && $value >= $min}]
    }
    if {[dict exists $switches -max]} {
	set max [dict get $switches -max]
	append expected [expr {[info exists min] ? " and" : ""}] \
	    " no greater than $max"
	set within [expr {$within && $value <= $max}]
    }
    if {!$within} {
	refuse $validator $expected
    }
    return 1
}

# ::ka::util::integer, ::ka::util::double --
#	An integer (of any size, in any of Tcl's notations), or a number in
#	floating point (an integer included), optionally with bounds.

proc ::ka::util::integer {args} {
    Helpers::checkNumber integer {string is entier -strict} "an integer" \
	"?-min n? ?-max n? value" $args
}

proc ::ka::util::double {args} {
    Helpers::checkNumber double {string is double -strict} "a number" \
	"?-min x? ?-max x? value" $args
}

# ::ka::util::boolean --
#	Any of Tcl's boolean words or a number.

proc ::ka::util::boolean {value} {
    if {![string is boolean -strict $value]} {
	Helpers::refuse boolean "a boolean"
    }
    return 1
}

# ::ka::util::oneof --
#	Exactly one of a list of words, at least one.

proc ::ka::util::oneof {words value} {
    if {![llength $words]} {
	return -code error -errorcode {VESK VALUE ARGUMENT words} \
	    "bad words \"\": must be a list of one word or more"
    }
    if {$value ni $words} {
	set expected [lindex $words end]
	if {[llength $words] > 1} {
	    set expected "one of [join [lrange $words 0 end-1] {, }] or $expected"
	}
	Helpers::refuse oneof $expected
    }
    return 1
}

# ::ka::util::tcllist --
#	A well-formed list, optionally of a given number of elements.

proc ::ka::util::tcllist {args} {
    set switches [Helpers::switchesOf tcllist "?-length n? value" {
	-length {{regexp {^[0-9]+$}} "a count"}
    } $args]
    set value [lindex $args end]
    if {![string is list $value]} {
	Helpers::refuse tcllist "a list"
    }
    if {[dict exists $switches -length]} {
	scan [dict get $switches -length] %d length
	if {[llength $value] != $length} {
	    Helpers::refuse tcllist "a list of $length\
		[expr {$length == 1 ? "element" : "elements"}]"
	}
    }
    return 1
}

# ::ka::util::Helpers::printable, ::ka::util::Helpers::escape --
#	Whether a string is printable ASCII (tabs and newlines included), and
#	a string made so: backslash, quote, dollar and brackets behind a
#	backslash, any other character as \uXXXX (the characters of Tcl 8.6
#	strings have 16 bits). Backslash substitution, which a safe
#	interpreter has, gives the string back from either a double-quoted
#	word or "subst -nocommands -novariables".

proc ::ka::util::Helpers::printable {text} {
    regexp {^[\u0020-\u007e\t\n]*$} $text
}

proc ::ka::util::Helpers::escape {text} {
    set map [list \\ \\\\ \" \\\" \$ \\\$ \[ \\\[ \] \\\]]
    foreach char [lsort -unique [regexp -all -inline {[^\u0020-\u007e\t\n]} $text]] {
	lappend map $char [format \\u%04x [scan $char %c]]
    }
    string map $map $text
}

# ::ka::util::Helpers::scriptWord --
#	A word of a script that evaluates to the string and is printable
#	ASCII: the string as a list element when it is printable, else a
#	double-quoted word of its escaped form.

proc ::ka::util::Helpers::scriptWord {word} {
    if {[printable $word]} {
	return [list $word]
    }
    return "\"[escape $word]\""
}

# ::ka::util::Helpers::encode, ::ka::util::Helpers::decode --
#	A string as a two-element list that survives any way of storing a
#	script: printable ASCII as it is, anything else escaped. Scripts of
#	earlier versions hold the base64 of a value's UTF-8 form instead,
#	which needs "encoding" and so restores outside safe interpreters only.

proc ::ka::util::Helpers::encode {text} {
    if {[printable $text]} {
	return [list = $text]
    }
    return [list escaped [escape $text]]
}

proc ::ka::util::Helpers::decode {encoded} {
    lassign $encoded how text
    switch -- $how {
	= {
	    return $text
	}
	escaped {
	    return [subst -nocommands -novariables $text]
	}
	utf-8 {
	    return [encoding convertfrom utf-8 [binary decode base64 $text]]
	}
    }
}

# ::ka::util::serialize --
#	A script that recreates an object (not a class) under its name
#	without running its constructor: its class, per-object mixins,
#	filters, methods and forwards with their visibility, and the
#	variables of its namespace.

proc ::ka::util::serialize {obj} {
    set class [uplevel 1 [list ::info object class $obj]]
    set name [uplevel 1 [list namespace which -command $obj]]
    if {[info object isa class $name]} {
	return -code error -errorcode [list VESK SERIALIZE CLASS $name] \
	    "cannot serialize \"$name\": it is a class"
    }
    set public [info object methods $name]
    set methods {}
    foreach method [info object methods $name -all] {
	if {![catch {info object definition $name $method} definition]} {
	    set kind method
	} elseif {![catch {info object forward $name $method} definition]} {
	    set kind forward
	} else {
	    return -code error \
		-errorcode [list VESK SERIALIZE METHOD $name $method] \
		"cannot serialize method \"$method\" of \"$name\": it is\
		neither a procedural method nor a forward"
	}
	lappend methods [list $kind $method [expr {$method in $public}] \
			     $definition]
    }
    set variables {}
    foreach var [lsort [info vars [Helpers::objectNamespace $name]::*]] {
	set tail [Helpers::encode [namespace tail $var]]
	if {[array exists $var]} {
	    lappend variables [list array $tail \
				   [lmap word [array get $var] {Helpers::encode $word}]]
	} elseif {[info exists $var]} {
	    lappend variables [list scalar $tail [Helpers::encode [set $var]]]
	}
    }
    set restore [list ::ka::util::Helpers::restore $name $class \
		     [info object mixins $name] [info object filters $name] \
		     $methods $variables]
    return "package require Vesk::util 0.1\n[join [lmap word $restore {
	Helpers::scriptWord $word
    }]]\n"
}

# ::ka::util::Helpers::restore --
#	Recreates an object from what serialize recorded; returns its name.

proc ::ka::util::Helpers::restore {name class mixins filters methods
				   variables} {
    set ns [instantiate $class $name]
    foreach entry $methods {
	lassign $entry kind method public definition
	::ka::define $name self.$kind $method {*}$definition
	::ka::define $name [expr {$public ? "self.export" : "self.unexport"}] \
	    $method
    }
    foreach entry $variables {
	lassign $entry kind var value
	set var ${ns}::[decode $var]
	if {$kind eq "array"} {
	    array set $var [lmap word $value {decode $word}]
	} else {
	    set $var [decode $value]
	}
    }
    if {[llength $mixins]} {
	::ka::define $name self.mixin {*}$mixins
    }
    if {[llength $filters]} {
	::ka::define $name self.filter {*}$filters
    }
    return $name
}

namespace eval ::ka::Helpers {
    namespace import ::ka::util::callback ::ka::util::classvariable
}
package provide Vesk::util 0.1

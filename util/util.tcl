# util.tcl --
#
#	The script part of the package Vesk::util, sourced after its native
#	part is loaded (see pkgIndex.tcl): the commands classvariable and
#	callback for method bodies, also found unqualified there through
#	::ka::Helpers, and serialize with the restore procedure that its
#	scripts call (the validators for "property -validate" are native:
#	validators.cpp). Provides the package.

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

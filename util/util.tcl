# util.tcl --
#
#	The script part of the package Vesk::util, sourced after its native
#	part is loaded (see pkgIndex.tcl): the commands classvariable and
#	callback for method bodies, also found unqualified there through
#	::ka::Helpers, and serialize with the restore procedure that its
#	scripts call. Provides the package.

namespace eval ::ka::util {
    namespace export callback callchain classvariable serialize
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
#	name in the namespace of the class that declares the method (for a
#	per-object method, the object's class).

proc ::ka::util::classvariable {name args} {
    set class [Helpers::self classvariable class]
    if {$class eq [Helpers::self classvariable object]} {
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
#	and renaming the object's command does not matter.

proc ::ka::util::callback {method args} {
    set ns [Helpers::self callback namespace]
    return [list ${ns}::my $method {*}$args]
}

# ::ka::util::Helpers::encode, ::ka::util::Helpers::decode --
#	A string as a two-element list that survives any way of storing a
#	script: printable ASCII as it is, anything else as the base64 of its
#	UTF-8 form.

proc ::ka::util::Helpers::encode {text} {
    if {[regexp {^[\u0020-\u007e\t\n]*$} $text]} {
	return [list = $text]
    }
    return [list utf-8 [binary encode base64 [encoding convertto utf-8 $text]]]
}

proc ::ka::util::Helpers::decode {encoded} {
    lassign $encoded how text
    if {$how eq "="} {
	return $text
    }
    return [encoding convertfrom utf-8 [binary decode base64 $text]]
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
    return "package require Vesk::util 0.1\n[list \
	::ka::util::Helpers::restore $name $class [info object mixins $name] \
	[info object filters $name] $methods $variables]\n"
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

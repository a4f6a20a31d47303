# form.tcl --
#
#	A small form made of two megawidget classes of Vesk::tk: a labelled
#	entry (a label and an entry in a ttk::frame, the entry's options and
#	methods delegated) and a bar of buttons (a frame whose buttons are
#	made from an option). "Save" prints the form's values; the window
#	closes with "Close", by the window manager, or when standard input
#	ends (a line on it prints the values too). ./run.sh shows it when
#	there is a display:
#
#	    TCLLIBPATH=build/lib build/vesksh examples/tk/form.tcl

package require Vesk::tk

# A label beside an entry; -label sets the label's text, every other
# option and every method is the entry's.
::ka::tk::widgetclass create LabeledEntry {
    hull ttk::frame
    component label {ttk::label $win.label -width 8 -anchor e}
    component entry {ttk::entry $win.entry -width 24}
    delegate option -label to label as -text
    delegate option * to entry
    delegate method * to entry

    constructor {args} {
	next {*}$args
	my variable win label entry
	grid $label $entry -padx 4 -pady 2 -sticky ew
	grid columnconfigure $win 1 -weight 1
    }
}

# A row of buttons, one per name in -buttons; pressing one runs the
# -command prefix with the button's name.
::ka::tk::widgetclass create ButtonBar {
    component box {ttk::frame $win.box}
    property buttons -default {}
    property command -default {}
    delegate option -padding to box

    constructor {args} {
	next {*}$args
	my variable box buttons
	pack $box -side right
	foreach name $buttons {
	    ttk::button $box.[string tolower $name] -text $name \
		-command [callback Pressed $name]
	    pack $box.[string tolower $name] -side left -padx 4
	}
    }
    method Pressed {name} {
	my variable command
	if {$command ne ""} {
	    {*}$command $name
	}
    }
}

proc report {} {
    puts "name=[.form.name get] email=[.form.email get]"
    flush stdout
}
proc pressed {name} {
    switch -- $name {
	Save {report}
	Close {destroy .}
    }
}

wm title . "Vesk::tk form"
ttk::frame .form -padding 8
LabeledEntry .form.name -label Name:
LabeledEntry .form.email -label E-mail:
ButtonBar .form.buttons -buttons {Save Close} -command pressed -padding 4
.form.name insert end "Ada Lovelace"
.form.email insert end "ada@example.org"
pack .form.name .form.email -fill x
pack .form.buttons -fill x -pady {8 0}
pack .form -fill both -expand 1
update
puts "shown: [winfo class .form.name] [winfo class .form.buttons]"
flush stdout

fconfigure stdin -blocking 0
fileevent stdin readable {
    if {[gets stdin line] < 0 && [eof stdin]} {
	destroy .
    } else {
	report
    }
}
bind . <Destroy> {if {"%W" eq "."} {set done 1}}
vwait done

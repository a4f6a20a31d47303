#!/bin/sh
# Builds the extension and runs the tour: an example program that loads the
# package and shows the object system at work. With a display (DISPLAY
# set), it then shows the megawidget example, a small form made of two
# megawidget classes of Vesk::tk (examples/tk/form.tcl), until its window
# is closed.
set -e
. "$(dirname "$0")/tools.sh"
need_packages
build "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
TCLLIBPATH="$top/build/lib" "$top/build/vesksh" "$top/examples/tour.tcl"
if [ -n "$DISPLAY" ]; then
    need_packages wish8.6:tk8.6
    echo "== the megawidget form (examples/tk/form.tcl): close it to end"
    TCLLIBPATH="$top/build/lib" exec "$top/build/vesksh" \
	"$top/examples/tk/form.tcl"
else
    echo "(no DISPLAY: the megawidget form, examples/tk/form.tcl, is not shown)"
fi

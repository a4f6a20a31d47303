#!/bin/sh
# Builds the extension and runs the tour: an example program that loads the
# package and shows the object system at work.
set -e
. "$(dirname "$0")/tools.sh"
need_packages
build "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
TCLLIBPATH="$top/build/lib" exec "$top/build/vesksh" "$top/examples/tour.tcl"

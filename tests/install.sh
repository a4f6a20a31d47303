#!/bin/sh
# Installs a build into a temporary prefix and uses the installed copy the
# way its users do: a clean tclsh that finds the package through
# TCLLIBPATH alone, the test suite run by tests/all.tcl, a client
# extension built with pkg-config against the installed header and stub
# library, the installed manual pages read with man (their examples run,
# the C ones compiled), and an install with the default prefix staged
# under DESTDIR; and the companion packages Vesk::util and Vesk::tk loaded
# from their installed folders beside the core's (Vesk::tk, and the tests
# and manual examples that use Tk, where DISPLAY names an X server: the
# ctest test runs under xvfb.sh).
#
#	install.sh builddir sourcedir
set -e
build=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# A clean tclsh: nothing of the caller's environment but PATH, the X
# display and what is named.
cleantclsh() { env -i PATH="$PATH" ${DISPLAY:+DISPLAY=$DISPLAY} "$@" tclsh8.6; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
pkgdir=$prefix/lib/tcltk/vesk0.1
utildir=$prefix/lib/tcltk/veskutil0.1
tkdir=$prefix/lib/tcltk/vesktk0.1
for f in "$pkgdir/libvesk0.1.so" "$pkgdir/pkgIndex.tcl" \
	"$utildir/libveskutil0.1.so" "$utildir/util.tcl" "$utildir/pkgIndex.tcl" \
	"$tkdir/libvesktk0.1.so" "$tkdir/tk.tcl" "$tkdir/delegate.tcl" \
	"$tkdir/pkgIndex.tcl" \
	"$prefix/include/vesk/vesk.h" "$prefix/include/vesk/veskInt.h" \
	"$prefix/lib/libveskstub.a" "$prefix/lib/pkgconfig/vesk.pc"; do
    [ -f "$f" ] || fail "not installed: $f"
done

# The package, from the installed copy and nowhere else.
got=$(echo 'puts [package require Vesk]; puts [package ifneeded Vesk 0.1]
	::ka::class create C {method hi {} {return hello}}; puts [[C new] hi]' |
	cleantclsh TCLLIBPATH="$prefix/lib/tcltk")
want="0.1
load $pkgdir/libvesk0.1.so Vesk
hello"
[ "$got" = "$want" ] || fail "package require from the install gave: $got"

# The suite's entry point, run against the installed copy alone from a
# folder of its own (tcltest writes its scratch files there).
mkdir "$tmp/suite"
(cd "$tmp/suite" && env -i PATH="$PATH" ${DISPLAY:+DISPLAY=$DISPLAY} \
	TCLLIBPATH="$prefix/lib/tcltk" \
	tclsh8.6 "$src/tests/all.tcl" >"$tmp/suite.out" 2>&1) ||
    { cat "$tmp/suite.out"; fail "tests/all.tcl failed on the install"; }
grep -q "^Vesk 0.1 from $pkgdir\$" "$tmp/suite.out" ||
    fail "tests/all.tcl did not run against the install: $(head -1 "$tmp/suite.out")"

# The companion package, from the installed copy, at work.
got=$(echo 'puts [package require Vesk::util]; puts [package ifneeded Vesk::util 0.1]
	::ka::class create C {property a -default 1}
	C create o -a 2; puts [o configure]; o destroy
	set o [C new -a 3]; set saved [::ka::util::serialize $o]; $o destroy
	puts [[eval $saved] cget -a]' |
	cleantclsh TCLLIBPATH="$prefix/lib/tcltk")
want="0.1
load $utildir/libveskutil0.1.so Veskutil; source $utildir/util.tcl
-a 2
3"
[ "$got" = "$want" ] || fail "package require Vesk::util from the install gave: $got"

# The megawidget package, from the installed copy, at work.
if [ -n "$DISPLAY" ]; then
    got=$(echo 'puts [package require Vesk::tk]; puts [package ifneeded Vesk::tk 0.1]
	::ka::tk::widgetclass create Pair {
	    component left {label $win.l -text L}
	    delegate option -text to left
	}
	Pair .p -text hi; puts "[winfo class .p] [.p cget -text]"; destroy .p
	puts [info commands ::.p*]; exit' |
	cleantclsh TCLLIBPATH="$prefix/lib/tcltk")
    want="0.1
load $tkdir/libvesktk0.1.so Vesktk; source $tkdir/tk.tcl
Pair hi"
    [ "$got" = "$want" ] || fail "package require Vesk::tk from the install gave: $got"
else
    echo "install: no DISPLAY: Vesk::tk and the Tk examples are not checked"
fi

# The example client, built with pkg-config and nothing else, runs the
# client example program with the output it is documented to give.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
mkdir -p "$tmp/clients/vesktally"
cc -shared -fPIC -Wall -Werror -o "$tmp/clients/vesktally/libvesktally0.1.so" \
    "$src/examples/client/vesktally.c" $(pkg-config --cflags --libs vesk) \
    -Wl,--no-undefined
echo 'package ifneeded Vesktally 0.1 [list load [file join $dir libvesktally0.1.so] Vesktally]' \
    >"$tmp/clients/vesktally/pkgIndex.tcl"
cleantclsh TCLLIBPATH="$prefix/lib/tcltk $tmp/clients" \
	<"$src/examples/client/tally.tcl" >"$tmp/tally.out" 2>&1 ||
    fail "examples/client/tally.tcl failed on the install"
diff -u "$src/examples/client/tally.out" "$tmp/tally.out" ||
    fail "examples/client/tally.tcl printed other output on the install"

# The manual: every page of doc/man is installed, man finds it by name
# and renders it, and its examples hold against the installed copy.
for page in "$src"/doc/man/*.n "$src"/doc/man/*.3; do
    name=$(basename "$page")
    section=${name##*.}
    installed=$prefix/share/man/man$section/$name
    [ -f "$installed" ] || { fail "manual page not installed: $name"; continue; }
    found=$(MANPATH="$prefix/share/man" man -w "$section" "${name%.*}" 2>&1) || true
    [ "$found" = "$installed" ] || fail "man -w ${name%.*} found: $found"
    MANWIDTH=80 man -l -P cat "$installed" >"$tmp/page" 2>"$tmp/page.err" ||
	fail "man -l $name failed"
    [ -s "$tmp/page.err" ] && fail "man -l $name: $(cat "$tmp/page.err")"
    grep -q '^DESCRIPTION' "$tmp/page" || fail "man -l $name rendered no DESCRIPTION"
    # The megawidgets' examples need an X server.
    [ "$name" = ka_tk.n ] && [ -z "$DISPLAY" ] && continue
    mkdir "$tmp/ex.$name"
    cleantclsh TCLLIBPATH="$prefix/lib/tcltk" PKG_CONFIG_PATH="$PKG_CONFIG_PATH" \
	    <<TCL || fail "the examples of $name do not hold on the install"
source [list $src/tests/manex.tcl]
set failures [::manex::Check [list $installed] [list $tmp/ex.$name]]
foreach f \$failures { puts \$f }
exit [llength \$failures]
TCL
done

# The default prefix, staged: the package folder lands under a folder
# that a clean tclsh searches by default, and vesk.pc names the prefix
# rather than the staging folder.
default=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR=$tmp/stage cmake --install "$build" >/dev/null
for folder in vesk0.1 veskutil0.1 vesktk0.1; do
    [ -f "$tmp/stage$default/lib/tcltk/$folder/pkgIndex.tcl" ] ||
	fail "default install has no $default/lib/tcltk/$folder/pkgIndex.tcl"
done
searched=$(echo "puts [expr {{$default/lib/tcltk} in \$auto_path}]" | cleantclsh)
[ "$searched" = 1 ] || fail "$default/lib/tcltk is not on tclsh's auto_path"
grep -qx "prefix=$default" "$tmp/stage$default/lib/pkgconfig/vesk.pc" ||
    fail "staged vesk.pc does not name $default"

[ $failed = 0 ] && echo "install: all checks hold"
exit $failed

#!/bin/sh
# run.sh --
#
#	Builds the library in a Release build directory (build-bench beside
#	the sources, or the one given with --build) and runs the benchmark
#	runner on it under tclsh8.6.
#
#	Usage: bench/run.sh ?--quick? ?--only system,...? ?--groups group,...?
#		    ?--callgrind scenario,... ?--system name? ?--profile n??
#		    ?--nocallgrind? ?--results file? ?--build dir?
#
#	Without --quick, --only or --groups the run rewrites bench/RESULTS.md.
#	The megawidgets group runs on $DISPLAY, or on an Xvfb of its own.
#	Peers missing from the machine show n/a; bench/setup.sh installs them.

set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build-bench"
command=$(echo "bench/run.sh $*" | sed "s/ *$//")
tclsh=${TCLSH:-tclsh8.6}

args=""
while [ $# -gt 0 ]; do
    case "$1" in
	--build) build=$2; shift 2 ;;
	--quick|--nocallgrind|--noresults) args="$args -${1#--} 1"; shift ;;
	--only|--groups|--callgrind|--system|--profile|--results)
	    args="$args -${1#--} $2"; shift 2 ;;
	*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF \
    >/dev/null
cmake --build "$build" --target vesk veskutil vesktk -j "$(nproc)" >/dev/null

# The megawidgets group needs an X server: without a display the run gets
# an Xvfb of its own (tests/xvfb.sh), where one can start.
xvfb=""
[ -z "$DISPLAY" ] && xvfb="$root/tests/xvfb.sh"
# shellcheck disable=SC2086
exec $xvfb "$tclsh" "$here/run.tcl" -lib "$build/lib" -command "$command" $args

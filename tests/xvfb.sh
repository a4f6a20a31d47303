#!/bin/sh
# Runs a command with an X server of its own: starts Xvfb on the first free
# display number, exports DISPLAY, runs the command and stops the server,
# with the command's exit status. Where no X server can be started (no
# Xvfb, or it fails), the command runs without DISPLAY, and the tests that
# need a display skip themselves, saying so.
#
#	xvfb.sh command ?arg ...?
if command -v Xvfb >/dev/null 2>&1; then
    n=90
    while [ $n -lt 190 ]; do
	# A lock file names a display in use, also by a server that has not
	# made its socket yet; noclobber makes taking a number atomic among
	# the wrappers that ctest runs side by side.
	if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ] &&
		(set -C; : >/tmp/.vesk-xvfb-$n) 2>/dev/null; then
	    break
	fi
	n=$((n + 1))
    done
    # The server runs without what the sanitizer build preloads for its
    # tests (tests/CMakeLists.txt).
    env -u LD_PRELOAD Xvfb :$n -screen 0 1024x768x24 -nolisten tcp \
	>/dev/null 2>&1 &
    server=$!
    trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f /tmp/.vesk-xvfb-$n' EXIT
    # Ready when its socket exists; given up after ten seconds.
    tries=0
    while [ ! -e /tmp/.X11-unix/X$n ] && kill -0 $server 2>/dev/null &&
	    [ $tries -lt 100 ]; do
	sleep 0.1
	tries=$((tries + 1))
    done
    if [ -e /tmp/.X11-unix/X$n ]; then
	export DISPLAY=:$n
    else
	echo "xvfb.sh: Xvfb :$n did not start; running without a display" >&2
	unset DISPLAY
    fi
else
    echo "xvfb.sh: no Xvfb; running without a display" >&2
    unset DISPLAY
fi
"$@"
status=$?
exit $status

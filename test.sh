#!/bin/sh
# Builds and runs the whole test suite three times: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build (any report fails),
# and the Debug build, whose script tests then run again under valgrind's
# memcheck (any invalid access or definite leak fails). The tests of the
# megawidgets need Tk and an X server: Xvfb, started by tests/xvfb.sh, and
# the screenshot tools (xwd, import).
set -e
. "$(dirname "$0")/tools.sh"
need_packages valgrind groff:groff-base man:man-db pkg-config \
    wish8.6:tk8.6 Xvfb:xvfb xwd:x11-apps import:imagemagick

status=0
echo "== normal build"
build "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$top/build" && ctest --output-on-failure -j "$(nproc)") || status=1

echo "== sanitizer build (ASan + UBSan)"
build "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON
(cd "$top/build-asan" &&
    ASAN_OPTIONS="detect_leaks=1:exitcode=23" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --output-on-failure -j "$(nproc)") || status=1

echo "== debug build, then its script tests under valgrind memcheck"
build "$top/build-debug" -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-debug" && ctest --output-on-failure -j "$(nproc)") || status=1
# One valgrind per test file, as many at once as there are processors, all
# with one X server; a file's log is shown only when it fails. The
# suppressions are for the X and font libraries' own (tests/tk.supp).
ls "$top"/tests/*.test | "$top/tests/xvfb.sh" xargs -P "$(nproc)" -n 1 sh -c '
    log=$(mktemp)
    if VESK_LIBRARY_DIR="$0/build-debug/lib" VESK_SOURCE_DIR="$0" \
	    VESK_ARTIFACT_DIR="$0/build-debug/artifacts" \
	    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
	    --suppressions="$0/tests/tk.supp" --keep-debuginfo=yes \
	    --errors-for-leak-kinds=definite --show-leak-kinds=definite -q \
	    "$0/build-debug/vesksh" "$0/tests/run.tcl" "$1" >"$log" 2>&1; then
	echo "valgrind clean: $(basename "$1")"
	rm -f "$log"
    else
	echo "valgrind FAILED: $1"
	cat "$log"
	rm -f "$log"
	exit 1
    fi' "$top" || status=1

[ $status = 0 ] && echo "all suites passed" || echo "FAILED"
exit $status

#!/bin/sh
# Builds and runs the whole test suite twice: the normal build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build (any report fails).
set -e
. "$(dirname "$0")/tools.sh"
need_packages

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

[ $status = 0 ] && echo "all suites passed" || echo "FAILED"
exit $status

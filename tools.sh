# Shared steps of run.sh and test.sh: install what the build needs when it is
# missing, and configure and build one build directory.

need_packages() {
    missing=""
    command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
    command -v g++ >/dev/null 2>&1 || missing="$missing g++"
    command -v tclsh8.6 >/dev/null 2>&1 || missing="$missing tcl8.6"
    [ -f /usr/include/tcl8.6/tcl-private/generic/tclInt.h ] || missing="$missing tcl8.6-dev"
    [ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
    command -v nm >/dev/null 2>&1 || missing="$missing binutils"
    # Extras are commands, each named "command" or "command:package".
    for extra in "$@"; do
	command -v "${extra%%:*}" >/dev/null 2>&1 || missing="$missing ${extra#*:}"
    done
    [ -z "$missing" ] && return 0
    echo "installing:$missing"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive \
	apt-get install -y -qq $missing
}

# build DIR [cmake options...]
build() {
    dir=$1; shift
    cmake -S "$top" -B "$dir" "$@" >/dev/null &&
    cmake --build "$dir" -j "$(nproc)"
}

top=$(cd "$(dirname "$0")" && pwd)

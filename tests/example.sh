#!/bin/sh
# Runs one example program with the build's host and library and compares
# what it prints with the expected output kept beside it (NAME.out).
#
#	example.sh host libdir program.tcl
host=$1 libdir=$2 program=$3
expected=${program%.tcl}.out
out=$(mktemp)
trap 'rm -f "$out"' EXIT
TCLLIBPATH=$libdir "$host" "$program" >"$out" 2>&1
status=$?
if [ $status != 0 ]; then
    cat "$out"
    echo "FAILED: $program exited with status $status"
    exit 1
fi
diff -u "$expected" "$out" || { echo "FAILED: $program printed other output"; exit 1; }
echo "output as expected: $(basename "$program")"

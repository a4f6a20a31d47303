#!/bin/sh
# Checks that the library's dynamic symbols are exactly the names of the
# export map: no other function leaks out and none of the listed is missing.
lib=$1 map=$2
want=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDBR]$/ {print $3}' | sort)
if [ "$want" != "$have" ]; then
  echo "exported symbols differ from $map:"
  printf '%s\n' "$want" > /tmp/exports.want.$$
  printf '%s\n' "$have" | diff /tmp/exports.want.$$ - 
  rm -f /tmp/exports.want.$$
  exit 1
fi
echo "exports: $(printf '%s\n' "$have" | wc -l) names, as listed"

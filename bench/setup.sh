#!/bin/sh
# setup.sh --
#
#	Installs what the benchmark needs besides the library itself: the
#	three peer object systems that serve as black-box baselines (Itcl 3.4,
#	XOTcl 1.6, snit from tcllib) and valgrind for the instruction-count
#	mode. Debian packages only; run as root. Not part of CI: the runner
#	prints n/a for any peer that is missing.

set -e
if [ "$(id -u)" != 0 ]; then
    echo "setup.sh: must run as root (apt-get install)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends itcl3 xotcl tcllib valgrind

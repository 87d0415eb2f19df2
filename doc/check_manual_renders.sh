#!/bin/sh
# Renders the manual page given as $1 and fails on any warning of the formatter; exits 77
# (skipped) where groff is not installed.
command -v groff >/dev/null 2>&1 || { echo "groff is not installed: skipped"; exit 77; }
warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }

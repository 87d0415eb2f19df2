#!/bin/sh
# Renders the manual page given as $1 and fails on any warning of the formatter; exits 77
# (skipped) where groff is not installed, 1 where nothing may skip (CI=true, ORB_NO_SKIP=1).
if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed: skipped"
  [ "${CI:-}" = true ] || [ "${ORB_NO_SKIP:-0}" = 1 ] && exit 1
  exit 77
fi
warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }

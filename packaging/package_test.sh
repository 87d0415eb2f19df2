#!/bin/sh
# Packs a configured and built build directory with cpack into a temporary directory and
# checks the package with check_package.sh. Exit status 77 (skipped) without cpack or
# dpkg-deb, or when a part of the check was skipped; 1 instead where nothing may skip
# (CI=true, ORB_NO_SKIP=1).
#
#   package_test.sh BUILD_DIR MAKE_DEMO_BBS
set -eu

build=$1
make_demo=$2
skipped=77
if [ "${CI:-}" = true ] || [ "${ORB_NO_SKIP:-0}" = 1 ]; then
  skipped=1
fi
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit "$skipped"; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
status=0
sh "$(dirname "$0")/check_package.sh" "$out"/orb_*.deb "$make_demo" || status=$?
[ "$status" -ne 77 ] || status=$skipped
exit "$status"

#!/bin/sh
# Checks ORB's Debian package: its contents and control fields (dpkg-deb), lintian (no
# error, no warning about the description), the changelog and copyright file, the
# installed binary run from an extracted tree (stripped; --version, --check and --dump on a
# demo BBS when make_demo_bbs is given), the gzipped manual page, the environment file
# sourced by sh, the logrotate example (parsed by logrotate -d, then a forced rotation of a
# copy, which must copy and truncate), the systemd units (systemd-analyze verify) and, with
# make_demo_bbs, the README's steps followed as written (readme_steps.sh). A tool that is
# not installed skips its part, and the whole check then ends as skipped.
#
#   check_package.sh ORB.DEB [MAKE_DEMO_BBS]
#
# Exit status 0 when every check passed, 1 when one failed, 77 when none failed but a part
# was skipped (or dpkg-deb is missing).
set -eu

deb=$1
make_demo=${2:-}
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed: skipped"; exit 77; }

failures=0
skipped=""
skip() {
  echo "skipped: $*"
  skipped="$skipped${skipped:+; }$*"
}
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() {
  echo "ok: $*"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
examples=usr/share/doc/orb/examples

contents=$(dpkg-deb -c "$deb") || { echo "FAILED: dpkg-deb cannot read $deb"; exit 1; }
for path in usr/bin/orb usr/share/man/man1/orb.1.gz usr/share/doc/orb/README.md \
  usr/share/doc/orb/changelog.gz usr/share/doc/orb/copyright \
  $examples/orb-nightly.service $examples/orb-nightly.timer $examples/orb.default \
  $examples/orb.logrotate $examples/orb.sysusers $examples/herald-dosbox; do
  if printf '%s\n' "$contents" | grep -q " \./$path\$"; then
    pass "the package holds /$path"
  else
    fail "the package holds no /$path"
  fi
done
if printf '%s\n' "$contents" | grep -q ' \./usr/bin/orb$' &&
  printf '%s\n' "$contents" | grep ' \./usr/bin/orb$' | grep -q '^-rwxr-xr-x root/root'; then
  pass "/usr/bin/orb is an executable of root's"
else
  fail "/usr/bin/orb is not -rwxr-xr-x root/root"
fi

control=$(dpkg-deb -f "$deb" Package Version Architecture Depends)
printf '%s\n' "$control" | grep -q '^Package: orb$' && pass "package name orb" || fail "package name"
printf '%s\n' "$control" | grep -q '^Depends:.*libncursesw6' && pass "depends on libncursesw6" ||
  fail "no dependency on libncursesw6: $control"

if command -v lintian >/dev/null 2>&1; then
  # Exit status 2 means errors were found, 1 that lintian could not check the package.
  status=0
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1 || status=$?
  if [ "$status" -eq 1 ] || [ "$status" -gt 2 ]; then
    fail "lintian ended with $status: $(cat "$work/lintian.out")"
  elif grep -E '^E: |^W: [^ ]+ (extended-)?description' "$work/lintian.out" >"$work/lintian.bad"; then
    fail "lintian: $(cat "$work/lintian.bad")"
  else
    pass "lintian shows no error and no warning about the description"
  fi
else
  skip "lintian is not installed"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/orb
package_version=$(dpkg-deb -f "$deb" Version)
if gzip -dc "$doc/changelog.gz" 2>/dev/null | head -1 | grep -qF "orb ($package_version) "; then
  pass "the changelog's latest entry is version $package_version"
else
  fail "the changelog does not begin with orb ($package_version)"
fi
if grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$doc/copyright" 2>/dev/null; then
  pass "the copyright file is in Debian's machine-readable format"
else
  fail "the copyright file is not in Debian's machine-readable format"
fi
if (
  set -e
  . "$root/$examples/orb.default"
  [ "$ORB_DRIVE_C" = /srv/bbs ] && [ -n "$ORB_NIGHTLY" ]
) >"$work/source.out" 2>&1; then
  pass "sh sources orb.default"
else
  fail "sh cannot source orb.default: $(cat "$work/source.out")"
fi
if sed -n 's/^#\(ORB_NIGHTLY=\)/\1/p' "$root/$examples/orb.default" >"$work/commented.default" &&
  (set -e; . "$work/commented.default"; [ -n "$ORB_NIGHTLY" ]) >"$work/source.out" 2>&1; then
  pass "sh sources the commented ORB_NIGHTLY lines of orb.default"
else
  fail "sh cannot source the commented ORB_NIGHTLY lines: $(cat "$work/source.out")"
fi
orb=$root/usr/bin/orb
if readelf -S "$orb" 2>/dev/null | grep -q '\.symtab'; then
  fail "/usr/bin/orb is not stripped"
else
  pass "/usr/bin/orb is stripped"
fi
if gzip -t "$root/usr/share/man/man1/orb.1.gz" && gzip -dc "$root/usr/share/man/man1/orb.1.gz" | grep -q '^\.TH ORB 1'; then
  pass "the manual page is a gzipped orb(1)"
else
  fail "the manual page is not a gzipped orb(1)"
fi

if sh -n "$root/$examples/herald-dosbox" 2>"$work/herald.out"; then
  pass "herald-dosbox is a script sh reads"
else
  fail "herald-dosbox: $(cat "$work/herald.out")"
fi

version=$("$orb" --version 2>&1) || true
[ "$version" = "ORB Version 1.28-2" ] && pass "orb --version" || fail "orb --version gave: $version"

if [ -n "$make_demo" ]; then
  "$make_demo" "$work/demo" >/dev/null
  check=$(cd "$work/demo/BBS" && ORB_DRIVE_C="$work/demo" "$orb" --check 2>&1) && status=0 || status=$?
  if [ "$status" -eq 0 ] && printf '%s\n' "$check" | grep -q '^no problem found$'; then
    pass "orb --check on the demo BBS"
  else
    fail "orb --check on the demo BBS ended with $status: $check"
  fi
  if [ -e "$work/demo/ORB.LOG" ]; then
    fail "orb --check wrote ORB.LOG"
  fi
  dump=$(cd "$work/demo/BBS" && "$orb" --dump --json DATA/DIRS.DAT KESTREL/BBSDATA.NET 2>&1) &&
    status=0 || status=$?
  if [ "$status" -eq 0 ] && [ "$(printf '%s\n' "$dump" | wc -l)" -eq 2 ]; then
    pass "orb --dump --json on the demo BBS"
  else
    fail "orb --dump --json on the demo BBS ended with $status: $dump"
  fi
fi

if command -v logrotate >/dev/null 2>&1; then
  if logrotate -d -s "$work/logrotate.state" "$root/$examples/orb.logrotate" >"$work/logrotate.out" 2>&1; then
    pass "logrotate -d parses orb.logrotate"
  else
    fail "logrotate -d: $(cat "$work/logrotate.out")"
  fi
  mkdir -m 0755 "$work/bbs"
  printf 'ORB line one\r\nORB line two\r\n' >"$work/bbs/ORB.LOG"
  inode=$(stat -c %i "$work/bbs/ORB.LOG")
  sed "s|/srv/bbs/ORB.LOG|$work/bbs/ORB.LOG|" "$root/$examples/orb.logrotate" >"$work/orb.logrotate"
  chmod 0644 "$work/orb.logrotate"
  if logrotate -f -s "$work/logrotate.state" "$work/orb.logrotate" >"$work/logrotate.out" 2>&1 &&
    [ "$(stat -c %i "$work/bbs/ORB.LOG")" = "$inode" ] && [ ! -s "$work/bbs/ORB.LOG" ] &&
    grep -q 'ORB line two' "$work/bbs/ORB.LOG.1"; then
    pass "a forced rotation copies ORB.LOG and truncates it in place"
  else
    fail "the forced rotation: $(cat "$work/logrotate.out"; ls -li "$work/bbs")"
  fi
else
  skip "logrotate is not installed"
fi

if command -v systemd-analyze >/dev/null 2>&1; then
  mkdir "$work/units"
  sed "s|/usr/bin/orb|$orb|" "$root/$examples/orb-nightly.service" >"$work/units/orb-nightly.service"
  cp "$root/$examples/orb-nightly.timer" "$work/units/"
  if MANPATH="$root/usr/share/man" systemd-analyze verify "$work/units/orb-nightly.service" \
    "$work/units/orb-nightly.timer" >"$work/verify.out" 2>&1; then
    pass "systemd-analyze verify accepts the service and the timer"
  else
    fail "systemd-analyze verify: $(cat "$work/verify.out")"
  fi
else
  skip "systemd-analyze is not installed"
fi

if [ -n "$make_demo" ]; then
  steps=0
  sh "$(dirname "$0")/readme_steps.sh" "$deb" "$make_demo" >"$work/steps.out" 2>&1 || steps=$?
  cat "$work/steps.out"
  case $steps in
    0) ;;
    77) skip "the README's steps: $(tail -1 "$work/steps.out")" ;;
    *) fail "the README's steps" ;;
  esac
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures package checks failed"
  exit 1
fi
if [ -n "$skipped" ]; then
  echo "the package checks passed, but some were skipped: $skipped"
  exit 77
fi
echo "every package check passed"

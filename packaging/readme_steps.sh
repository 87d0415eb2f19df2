#!/bin/sh
# Follows the README's steps for the Debian package and its crontab line as a sysop would,
# as root, in a private mount namespace whose /usr, /etc and /var are overlays that vanish
# with it and whose /srv is a fresh tmpfs: the package installed with dpkg -i, the
# examples copied where the README says, the user made with systemd-sysusers (and again
# with useradd), the check run with runuser, the service's command run as the unit says
# (systemd does not run here: its working directory, user, environment file and command
# line are taken from the installed unit and its drop-ins), and the crontab line run with
# the output the README shows. All of it on the demo BBS written to /srv/bbs with names in
# capitals, then again on a copy whose names are in small letters, with /srv/bbs/BBS spelt
# /srv/bbs/bbs as the README says.
#
#   readme_steps.sh ORB.DEB MAKE_DEMO_BBS
#
# Exit status 0 when every step did what the README says, 1 when one did not, 77 when not
# run as root, without unshare or where no private mount namespace with overlays can be made.
set -eu

deb=$(realpath "$1")
make_demo=$(realpath "$2")
[ "$(id -u)" -eq 0 ] || { echo "the README's steps need root: skipped"; exit 77; }
command -v unshare >/dev/null 2>&1 || { echo "unshare is not installed: skipped"; exit 77; }
unshare --mount true 2>/dev/null || { echo "no private mount namespace here: skipped"; exit 77; }

if [ "${ORB_README_STEPS_INSIDE:-}" != 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  status=0
  ORB_README_STEPS_INSIDE=1 ORB_README_STEPS_WORK=$work \
    unshare --mount --propagation private sh "$0" "$deb" "$make_demo" || status=$?
  exit "$status"
fi

work=$ORB_README_STEPS_WORK
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() {
  echo "ok: $*"
}

for dir in usr etc var; do
  mkdir -p "$work/$dir.upper" "$work/$dir.work"
  mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$work/$dir.upper,workdir=$work/$dir.work" \
    "/$dir" || { echo "no overlay can be mounted on /$dir here: skipped"; exit 77; }
done
mkdir -p /srv
mount -t tmpfs tmpfs /srv

readme=/usr/share/doc/orb/README.md
# The indented lines of the README's block that begins with the given line.
block() {
  awk -v first="$1" '
    index($0, first) == 1 { inside = 1 }
    inside && /^    / { print substr($0, 5); next }
    inside && !/^    / { exit }
  ' "$2"
}

# The README's block of steps, every line up to the one that starts systemd.
dpkg-deb -x "$deb" "$work/package"
steps=$(block "    dpkg -i orb_" "$work/package/$readme")
[ -n "$steps" ] || { echo "FAILED: no block of steps in the README"; exit 1; }
cron=$(grep '^    30 3 \* \* \*  ' "$work/package/$readme" | sed 's/^    30 3 \* \* \*  //')
[ -n "$cron" ] || { echo "FAILED: no crontab line in the README"; exit 1; }
expected=$(awk '/reads:$/ { getline; inside = 1; next } inside && /^    / { print substr($0, 5); next }
  inside { exit }' "$work/package/$readme")
[ -n "$expected" ] || { echo "FAILED: no output of the crontab line in the README"; exit 1; }

# Runs the README's steps on the demo BBS at /srv/bbs in one shell, every line up to the one
# that starts systemd, its main directory spelt $1.
follow() {
  printf '%s\n' "$steps" | awk '/^(systemctl|journalctl)/ { exit } { print }' |
    sed "s|orb_<version>_<arch>.deb|$deb|; s|/srv/bbs/BBS|$1|g" >"$work/steps.sh"
  if sh -e "$work/steps.sh" >"$work/steps.out" 2>&1; then
    pass "the README's steps up to systemctl in $1"
  else
    fail "the README's steps in $1: $(cat "$work/steps.sh" "$work/steps.out")"
    return 1
  fi
  if grep -q '^no problem found$' "$work/steps.out"; then
    pass "orb --check as the user orb found no problem in $1"
  else
    fail "orb --check as the user orb in $1: $(cat "$work/steps.out")"
  fi
}

# Runs the command of the installed service as systemd would: in its working directory,
# as its user, with its environment file and its ExecStart, whose $ORB_NIGHTLY is split at
# blanks.
run_service() {
  unit=/etc/systemd/system/orb-nightly.service
  setting() {
    cat "$unit" "$unit".d/*.conf 2>/dev/null | sed -n "s/^$1=//p" | tail -1
  }
  directory=$(setting WorkingDirectory)
  user=$(setting User)
  environment=$(setting EnvironmentFile)
  command=$(setting ExecStart)
  if (
    set -a
    . "$environment"
    set +a
    set -f
    cd "$directory"
    eval "set -- $command"
    runuser -u "$user" -- "$@" </dev/null
  ) >"$work/service.out" 2>&1; then
    pass "the service's command in $directory as $user ended with 0"
  else
    fail "the service's command in $directory as $user: $(cat "$work/service.out")"
  fi
  grep -q '^File List Request Sent To @344!$' "$work/service.out" ||
    fail "the service's run requested no list of @344: $(cat "$work/service.out")"
  if systemd-analyze verify "$unit" /etc/systemd/system/orb-nightly.timer >"$work/verify.out" 2>&1; then
    pass "systemd-analyze verify accepts the installed units"
  else
    fail "systemd-analyze verify of the installed units: $(cat "$work/verify.out")"
  fi
}

# Runs the README's crontab line as the user orb, as cron would run it from orb's crontab.
run_cron() {
  line=$(printf '%s\n' "$cron" | sed "s|/srv/bbs/BBS|$1|g")
  rm -f /srv/bbs/orb-nightly.log
  if runuser -u orb -- sh -c "$line" && [ -f /srv/bbs/orb-nightly.log ]; then
    pass "the crontab line in $1"
  else
    fail "the crontab line in $1: $(cat /srv/bbs/orb-nightly.log 2>&1)"
  fi
  printf '%s\n' "$expected" | while IFS= read -r want; do
    grep -qxF "$want" /srv/bbs/orb-nightly.log || {
      echo "FAILED: the crontab line's output has no line $want: $(cat /srv/bbs/orb-nightly.log)"
      exit 1
    }
  done || failures=$((failures + 1))
}

"$make_demo" /srv/bbs >/dev/null
follow /srv/bbs/BBS || exit 1
if (set -e; . /etc/default/orb; [ "$ORB_NIGHTLY" = "/F /L344" ] && [ "$ORB_DRIVE_C" = /srv/bbs ]); then
  pass ". /etc/default/orb in sh"
else
  fail ". /etc/default/orb in sh"
fi
entry=$(getent passwd orb || true)
case $entry in
  orb:x:*:*:*:/srv/bbs:/usr/sbin/nologin) pass "systemd-sysusers made the user orb" ;;
  *) fail "the user orb: $entry" ;;
esac
run_service
run_cron /srv/bbs/BBS

# The same user made with the README's useradd line instead.
userdel orb
groupdel orb 2>/dev/null || true
useradd --system --user-group --home-dir /srv/bbs --no-create-home --shell /usr/sbin/nologin orb
case $(getent passwd orb || true) in
  orb:x:*:*::/srv/bbs:/usr/sbin/nologin) pass "useradd made the user orb" ;;
  *) fail "the user orb from useradd: $(getent passwd orb)" ;;
esac

# A copy whose names are in small letters, main directory /srv/bbs/bbs.
umount /srv
mount -t tmpfs tmpfs /srv
"$make_demo" /srv/bbs >/dev/null
find /srv/bbs -mindepth 1 -depth | while IFS= read -r path; do
  name=${path##*/}
  lower=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
  [ "$name" = "$lower" ] || mv "$path" "${path%/*}/$lower"
done
mkdir -p /etc/systemd/system/orb-nightly.service.d
printf '[Service]\nWorkingDirectory=/srv/bbs/bbs\n' >/etc/systemd/system/orb-nightly.service.d/override.conf
follow /srv/bbs/bbs || exit 1
run_service
run_cron /srv/bbs/bbs

if [ "$failures" -ne 0 ]; then
  echo "$failures of the README's steps failed"
  exit 1
fi
echo "every README step did what it says"

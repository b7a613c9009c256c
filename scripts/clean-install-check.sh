#!/usr/bin/env bash
# Installs the .deb that CPack made into a clean, minimal Debian 12 system and
# checks what a person gets from the applications menu: both programs run,
# the menu entry validates, its Exec line opens the window (on an Xvfb
# display of this machine, drawn through the Vulkan driver the package pulls
# in), and the pack file type is registered.
#
#   sudo scripts/clean-install-check.sh BUILD_DIR [BASE_DIR]
#
# BASE_DIR holds a minimal bookworm made with debootstrap (made on first use,
# default /var/tmp/glint-bookworm). Each run installs into a throw-away
# overlay over it, so the base stays clean. Needs root, debootstrap, Xvfb,
# xdotool, ImageMagick and Debian's archive. Not part of the test suite: it
# downloads packages.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
base=${2:-/var/tmp/glint-bookworm}
display=:${GLINT_CHECK_DISPLAY:-71}
[ "$(id -u)" = 0 ] || { echo "run as root (chroot, mounts)" >&2; exit 2; }

(cd "$build" && cpack >/dev/null)
deb=$(ls -t "$build"/glintpost_*.deb | head -1)
echo "package: $(basename "$deb")"

if [ ! -x "$base/bin/sh" ]; then
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >/dev/null
fi

work=$(mktemp -d /var/tmp/glint-clean.XXXXXX)
root=$work/root
mkdir -p "$work/upper" "$work/work" "$root"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/work" "$root"
xvfb_pid=
cleanup() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -9 "${proc#/proc/}" 2>/dev/null
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  for m in tmp/.X11-unix dev/pts dev proc; do umount -l "$root/$m" 2>/dev/null || true; done
  umount -l "$root" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if out=$("$@" 2>&1); then echo "ok   $what"; else
    echo "FAIL $what"; echo "$out" | tail -20 | sed 's/^/     /'; failures=$((failures + 1)); fi
}

check "apt-get install of the package" in_root sh -c \
  "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$(basename "$deb")"
check "glint --version" in_root glint --version
check "glintpost --version" in_root glintpost --version
entry=$root/usr/share/applications/app.glintpost.glintpost.desktop
check "menu entry installed" test -s "$entry"
check "menu entry validates" desktop-file-validate "$entry"
check "pack file type installed" test -s "$root/usr/share/mime/packages/app.glintpost.glintpost.xml"

# Start the program the way a menu does: the entry's Exec line without its field codes.
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -1 | sed 's/ *%[fFuU]//g')
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
in_root sh -c "DISPLAY=$display XDG_RUNTIME_DIR=/tmp HOME=/root $exec_line" >"$work/window.log" 2>&1 &
window_pid=$!
shown=
for _ in $(seq 1 60); do
  if DISPLAY=$display xdotool search --name Glintpost >/dev/null 2>&1; then shown=1; break; fi
  sleep 1
done
sleep 3
shot=$build/clean-install-home.png
DISPLAY=$display import -window root "$shot" 2>/dev/null || true
kill "$window_pid" 2>/dev/null || true
for proc in /proc/[0-9]*; do  # anything still running inside the overlay
  [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill "${proc#/proc/}" 2>/dev/null
done
check "the menu entry's command opens the window (screenshot $shot)" test -n "$shown"
[ -n "$shown" ] || sed 's/^/     /' "$work/window.log" | tail -20

echo "$failures failure(s)"
[ "$failures" -eq 0 ]

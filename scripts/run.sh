#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the current graphical session, as
# the user who ran this command (also when that was through sudo).
#
# Camera: without a camera (/dev/video*) the program runs on the virtual document camera. Set
# QORVISTOLEN_VIRTUAL_CAMERA yourself to choose: 1 adds the virtual camera after the real ones, a
# folder films its images, an empty value ("QORVISTOLEN_VIRTUAL_CAMERA=") means real cameras only.
# The program works in QORVISTOLEN_WORKDIR (default ~/QorVistolen): "config.ini", the pictures
# (data/out) and the daily log (data/log) are kept there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'EOF'
QorVistolen is a desktop program and needs a graphical session, but this shell has none:
neither DISPLAY nor WAYLAND_DISPLAY is set (for example over ssh, or on a text console).
Run this command again from a terminal inside your desktop session.
To try it without a screen, give it a virtual one:  xvfb-run -a bash scripts/run.sh
EOF
  exit 2
fi

# The user to run as: the one who called sudo, else whoever runs this.
run_user=$(id -un)
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  run_user=$SUDO_USER
fi
run_uid=$(id -u "$run_user")
run_home=$(getent passwd "$run_user" | cut -d: -f6)

as_user() {
  if [ "$(id -un)" = "$run_user" ]; then
    "$@"
  else
    runuser -u "$run_user" -- "$@"
  fi
}

# Packages: the build's and the tests' (scripts/setup-deps.sh, as root or through sudo), and Qt's
# Wayland platform where there is no X display to fall back on.
bash scripts/setup-deps.sh
platform=
if [ -z "${DISPLAY:-}" ]; then
  platform=wayland
  if ! dpkg-query -W -f='${Status}' qtwayland5 2>/dev/null | grep -q 'install ok installed'; then
    SUDO=
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
    $SUDO apt-get install -y -qq --no-install-recommends qtwayland5
  fi
fi

# Build the program alone, as its user where the checkout is theirs.
build=${QV_BUILD_DIR:-build}
builder=as_user
if ! as_user test -w "$root"; then builder=; fi
$builder cmake -S "$root" -B "$root/$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
$builder cmake --build "$root/$build" --target QorVistolenMuLang -j "$(nproc 2>/dev/null || echo 2)"
program=$root/$build/QorVistolenMuLang

if [ -z "${QORVISTOLEN_VIRTUAL_CAMERA+set}" ] && ! compgen -G '/dev/video*' >/dev/null; then
  echo "No camera found (/dev/video*): starting on the virtual document camera."
  export QORVISTOLEN_VIRTUAL_CAMERA=1
fi

workdir=${QORVISTOLEN_WORKDIR:-$run_home/QorVistolen}
as_user mkdir -p "$workdir"

# The X authority of this shell may be root's own file after sudo; the user gets a copy to read.
if [ -n "${XAUTHORITY:-}" ] && [ "$(id -un)" != "$run_user" ] && ! as_user test -r "$XAUTHORITY"; then
  copy=$(mktemp /tmp/qorvistolen-xauth.XXXXXX)
  cp "$XAUTHORITY" "$copy"
  chown "$run_user" "$copy"
  XAUTHORITY=$copy
fi

# The session's own runtime folder for the user we run as (the single-instance lock lives there);
# root's would be wrong after sudo.
runtime=/run/user/$run_uid
env_args=()
for name in DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS QORVISTOLEN_VIRTUAL_CAMERA; do
  if [ -n "${!name+set}" ]; then env_args+=("$name=${!name}"); fi
done
if [ -n "$platform" ]; then env_args+=(QT_QPA_PLATFORM="$platform"); fi
if [ -d "$runtime" ] && as_user test -w "$runtime"; then
  env_args+=(XDG_RUNTIME_DIR="$runtime")
fi

echo "Starting QorVistolen as $run_user in $workdir"
cd "$workdir"
if [ "$(id -un)" = "$run_user" ]; then
  exec env "${env_args[@]}" "$program"
fi
exec runuser -u "$run_user" -- env -u XDG_RUNTIME_DIR "${env_args[@]}" "$program"

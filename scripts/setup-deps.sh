#!/usr/bin/env bash
# Installs, from Debian 12's own packages, whatever the build, the program and the tests need and
# the machine does not have yet. Running it again on a complete machine does nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-private-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev
  qttranslations5-l10n
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libopencv-dev
  libzbar-dev libturbojpeg0-dev libjpeg-turbo-progs
  qrencode zint poppler-utils qpdf libxml2-utils
  img2pdf
  fonts-dejavu-core fonts-wqy-microhei fonts-font-awesome
  clang libclang-rt-14-dev
  e2fsprogs
  xvfb xauth libx11-dev
  dbus-daemon
  libxtst-dev openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

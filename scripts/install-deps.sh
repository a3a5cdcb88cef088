#!/usr/bin/env bash
# Brings every Debian 12 package Vantrel needs to build, run, test and benchmark.
# Run as root. Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  cmake g++ clang libclang-rt-dev clang-format pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
  libqt6svg6 adwaita-icon-theme qt6-networkauth-dev qt6-translations-l10n
  libgmime-3.0-dev libicu-dev libssl-dev libsqlite3-dev openssl
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus dbus-x11
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev dpkg-dev
  dovecot-core dovecot-pop3d python3
  xvfb xauth trayer xdotool imagemagick x11-apps x11-utils
  fonts-dejavu-core fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and need root: ${missing[*]}" >&2
  exit 1
fi

# Dovecot is only ever started by the tests with their own configuration; keep the package
# from starting the system service on install.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
  chmod 755 /usr/sbin/policy-rc.d
  trap 'rm -f /usr/sbin/policy-rc.d' EXIT
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the test suite need, when missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libssl-dev openssl
  libgtest-dev googletest
  clang libclang-rt-14-dev
  dovecot-pop3d postfix
  python3 python3-dbus python3-gi
  xvfb xauth xdotool x11-apps x11-utils openbox imagemagick
  fonts-liberation
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring libsecret-tools dbus
  librsvg2-bin dpkg-dev groff-base desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  # Postfix asks a question at install time; the test suite runs its own private instances.
  echo "postfix postfix/main_mailer_type select No configuration" | "${sudo_cmd[@]}" debconf-set-selections
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

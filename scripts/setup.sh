#!/usr/bin/env bash
# Installs the Debian packages that building, the demo and the tests need.
# Packages that are present are left alone; nothing is installed when all are there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libboost-locale-dev gettext nlohmann-json3-dev zlib1g-dev nettle-dev
  googletest libgtest-dev
  clang libclang-rt-14-dev
  fdisk gdisk mtools dosfstools ntfs-3g e2fsprogs
  btrfs-progs xfsprogs exfatprogs f2fs-tools lvm2 cryptsetup-bin jfsutils nilfs-tools reiserfsprogs
  xvfb xauth x11-apps imagemagick xdotool
  desktop-file-utils shared-mime-info
  nasm qemu-system-x86
  hyperfine time python3
  scdoc man-db bash-completion
  lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

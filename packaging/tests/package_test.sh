#!/usr/bin/env bash
# The Debian package: made by CPack from the build, unpacked into a scratch
# root with dpkg -x, the programs run from there on a disk image, its files
# and dependencies looked at, and lintian run on it (no error allowed).
#   package_test.sh CPACK BUILD_DIR MAKE_SAMPLE
set -euo pipefail

cpack=$1 build=$2 make_sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# The package is made in the scratch folder, so the build's own stays as it was.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
debs=("$work"/pkg/*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "cpack made no .deb:" >&2; cat "$work/cpack.log" >&2; exit 1; }
echo "package: ${deb##*/}"

root=$work/root
dpkg -x "$deb" "$root"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

gui=0
[ -e "$build/bin/orvane" ] && gui=1
expected=(
  usr/bin/vorstal usr/bin/mirkdale
  usr/lib/mbrtoolkit/vorstal usr/lib/mbrtoolkit/mirkdale usr/lib/mbrtoolkit/Default.mbr
  usr/share/man/man8/vorstal.8.gz usr/share/man/man8/mirkdale.8.gz
  usr/share/bash-completion/completions/vorstal usr/share/bash-completion/completions/mirkdale
  usr/share/doc/mbrtoolkit/copyright usr/share/doc/mbrtoolkit/changelog.gz
)
for domain in default dialogs units qtlib; do
  expected+=(usr/lib/mbrtoolkit/locale/de/LC_MESSAGES/$domain.mo)
done
if [ $gui -eq 1 ]; then
  expected+=(usr/bin/orvane usr/lib/mbrtoolkit/orvane usr/share/man/man1/orvane.1.gz
    usr/share/applications/orvane.desktop usr/share/mime/packages/orvane.xml
    usr/share/icons/hicolor/scalable/apps/orvane.svg usr/share/icons/hicolor/64x64/apps/orvane.png)
fi
for f in "${expected[@]}"; do
  if [ ! -e "$root/$f" ]; then
    echo "missing from the package: /$f" >&2
    fail=1
  fi
done
# The settings file beside a build's orvane is the developer's, never shipped.
if [ -e "$root/usr/lib/mbrtoolkit/orvane.ini" ]; then
  echo "the package ships orvane.ini" >&2
  fail=1
fi
# The desktop entry starts a program of the package, by its path on the
# user's machine (or by name from /usr/bin).
if [ $gui -eq 1 ]; then
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/orvane.desktop")
  program=${exec_line%% *}
  [[ $program == /* ]] || program=/usr/bin/$program
  if [ ! -x "$root$program" ]; then
    echo "the desktop entry's Exec=$exec_line is not a program of the package" >&2
    fail=1
  fi
fi
if [ $gui -eq 1 ] && ! dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6'; then
  echo "the package does not depend on Qt's widgets library" >&2
  fail=1
fi

# The programs as installed, through the links in /usr/bin, on a disk image.
"$make_sample" "$work/disk.img" >/dev/null
export BIOS_DISKS="$work/disk.img,heads=255,sectors=63"
if ! "$root/usr/bin/vorstal" --version >"$work/vorstal.out" ||
   ! grep -qx "vorstal $(dpkg-deb --field "$deb" Version)" "$work/vorstal.out"; then
  echo "vorstal --version from the package:" >&2
  cat "$work/vorstal.out" >&2
  fail=1
fi
if ! "$root/usr/bin/mirkdale" --help >"$work/mirkdale.out" || ! grep -q '^Calling: MIRKDALE' "$work/mirkdale.out"; then
  echo "mirkdale --help from the package:" >&2
  cat "$work/mirkdale.out" >&2
  fail=1
fi
(cd "$work" && "$root/usr/bin/vorstal" disk0 >/dev/null)
if ! cmp -s <(tail -c 512 "$work/DISK0.MBR") <(head -c 512 "$work/disk.img"); then
  echo "the packaged vorstal did not save the disk's MBR" >&2
  fail=1
fi

# lintian: every finding is shown; an error fails the test.
if ! lintian --fail-on error --display-info "$deb" >"$work/lintian.out" 2>&1; then
  echo "lintian reports errors:" >&2
  fail=1
fi
cat "$work/lintian.out"
[ $fail -eq 0 ] && echo "package made, unpacked, run and checked by lintian"
exit $fail

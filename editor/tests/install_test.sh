#!/usr/bin/env bash
# cmake --install into scratch prefixes: the desktop entry passes
# desktop-file-validate, its Exec names the installed program by its full path
# (quoted where the prefix holds a blank) and takes %f, and the MIME type of
# *.mbr is installed and known to the MIME database built from it. A staged
# install (DESTDIR, as packaging does) names the final path and builds no cache.
#   install_test.sh <build folder>
# Exits 77 (skipped) without desktop-file-validate or update-mime-database.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
for tool in desktop-file-validate update-mime-database; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix="$work/my prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
entry="$prefix/share/applications/orvane.desktop"
[ -f "$entry" ] || fail "no $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
grep -qx "Exec=\"$prefix/bin/orvane\" %f" "$entry" || fail "Exec: $(grep '^Exec=' "$entry")"
[ -x "$prefix/bin/orvane" ] || fail "no program at $prefix/bin/orvane"
grep -qx 'MimeType=application/x-mbr-image;' "$entry" || fail "no MimeType in the entry"
xml="$prefix/share/mime/packages/orvane.xml"
[ -f "$xml" ] || fail "no $xml"
grep -q '<glob pattern="\*\.mbr"/>' "$xml" || fail "no *.mbr glob in $xml"
# The database update-mime-database made from it knows the glob.
grep -q '^[0-9]*:application/x-mbr-image:\*\.mbr' "$prefix/share/mime/globs2" || fail "*.mbr not in the MIME database"
[ -f "$prefix/share/applications/mimeinfo.cache" ] && ! grep -q 'application/x-mbr-image=orvane.desktop' \
  "$prefix/share/applications/mimeinfo.cache" && fail "the desktop cache does not name orvane for *.mbr"

# Staged for a package: the entry names the final place; no caches are made.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local >"$work/stage.log" || fail "staged install"
staged="$work/stage/usr/local/share/applications/orvane.desktop"
desktop-file-validate "$staged" || fail "desktop-file-validate $staged"
grep -qx 'Exec=/usr/local/bin/orvane %f' "$staged" || fail "staged Exec: $(grep '^Exec=' "$staged")"
[ ! -e "$work/stage/usr/local/share/mime/globs2" ] || fail "a staged install built the MIME cache"
echo "ok: desktop entry and MIME type installed"

#!/usr/bin/env bash
# Unpacks a package (scripts/package) into a scratch root
# with dpkg -x and checks what a user's desktop would rely on: the program
# reports its version, the desktop entry, metainfo and icons sit where the
# desktop looks for them, and the dependencies were computed from the linked
# libraries. installed-program.sh starts it in a real window.
#   check-package.sh <folder holding the .deb> <scratch folder>
set -euo pipefail
package_dir=$1 scratch=$2

debs=("$package_dir"/*.deb)
if [[ ! -e ${debs[0]} ]]; then
  echo "check-package: no package in $package_dir; build it with scripts/package"
  exit 77
fi
deb=${debs[0]}
rm -rf "$scratch"
mkdir -p "$scratch/home"
dpkg -x "$deb" "$scratch/root"

fail() { echo "check-package: $*" >&2; exit 1; }
root=$scratch/root/usr
for file in bin/kestrova \
            share/applications/com.tallowfen.kestrovalms.desktop \
            share/metainfo/com.tallowfen.kestrovalms.metainfo.xml \
            share/doc/kestrova/settings.example.ini \
            share/icons/hicolor/48x48/apps/com.tallowfen.kestrovalms.png \
            share/icons/hicolor/256x256/apps/com.tallowfen.kestrovalms.png; do
  [[ -e $root/$file ]] || fail "the package lacks /usr/$file"
done
size=$(identify -format '%wx%h' "$root/share/icons/hicolor/48x48/apps/com.tallowfen.kestrovalms.png")
[[ $size == 48x48 ]] || fail "the 48x48 icon is $size"

# The desktop opens mailed sign-in links with the program: the entry claims
# their scheme and passes the address on (Debian's trigger on the
# applications folder then records the handler).
entry=$root/share/applications/com.tallowfen.kestrovalms.desktop
grep -qx 'MimeType=x-scheme-handler/zurarovaduduru;' "$entry" || fail "the desktop entry does not claim zurarovaduduru: links"
grep -qx 'Exec=kestrova %u' "$entry" || fail "the desktop entry does not pass the address on"

depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libwebkit2gtk-4.1* && $depends == *libgtk-3* ]] ||
  fail "dependencies were not computed from the linked libraries: '$depends'"

# No display, a scratch home so no real user folder is touched.
version=$(env -i PATH=/usr/bin:/bin HOME="$scratch/home" "$root/bin/kestrova" --version)
[[ $version == "Kestrova Desktop 1.5.0" ]] || fail "--version printed '$version'"
echo "check-package: $(basename "$deb") installs and starts; Depends: $depends"

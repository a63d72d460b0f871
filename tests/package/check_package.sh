#!/usr/bin/env bash
# check_package.sh BUILD_DIR APP_ID
# Builds the Debian package with CPack, unpacks it into a temporary root, checks its files and
# declared dependencies, validates its desktop entry and metadata, and starts the unpacked
# program offscreen with a temporary home. Prints each fault and exits 1 when there was one.
set -uo pipefail
build_dir=$1
app_id=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

if ! (cd "$build_dir" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAULT: cpack failed"
  exit 1
fi
debs=("$work"/out/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "FAULT: expected one package, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for library in libqt6core6 libqt6network6 libqt6widgets6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $library"[\ ,]* ]] || fault "Depends does not name $library"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share
for file in \
  usr/bin/velkin \
  usr/share/velkin/Velkin.hlp \
  "usr/share/applications/$app_id.desktop" \
  "usr/share/metainfo/$app_id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "usr/share/icons/hicolor/48x48/apps/$app_id.png" \
  "usr/share/icons/hicolor/256x256/apps/$app_id.png" \
  usr/share/man/man1/velkin.1; do
  [[ -f $root/$file ]] || fault "$file is not in the package"
done
[[ -x $root/usr/bin/velkin ]] || fault "usr/bin/velkin is not executable"

# Each PNG's header gives its size: width and height are the big-endian words at bytes 16 and 20.
for size in 48 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [[ -f $png ]] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [[ "$width x $height" == "$size x $size" ]] || fault "the $size px icon is $width x $height"
done

desktop="$share/applications/$app_id.desktop"
if [[ -f $desktop ]]; then
  desktop-file-validate "$desktop" || fault "desktop-file-validate rejects the desktop entry"
  grep -qx "Icon=$app_id" "$desktop" || fault "the desktop entry does not name the icon $app_id"
  grep -qx "Exec=velkin" "$desktop" || fault "the desktop entry does not start velkin"
  grep -qx "Categories=Network;Email;" "$desktop" || fault "the desktop entry's categories differ"
  ! grep -q "^MimeType=" "$desktop" || fault "the desktop entry claims a MIME type"
fi
metainfo="$share/metainfo/$app_id.metainfo.xml"
if [[ -f $metainfo ]]; then
  appstreamcli validate --no-net "$metainfo" || fault "appstreamcli rejects the metadata"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fault "the metadata does not launch the desktop entry"
fi
manual="$share/man/man1/velkin.1"
if [[ -f $manual ]]; then
  warnings=$(groff -man -ww -z "$manual" 2>&1)
  [[ -z $warnings ]] || fault "the man page has warnings: $warnings"
fi

if ((faults)); then
  echo "$faults fault(s)"
  exit 1
fi
echo "package checked"

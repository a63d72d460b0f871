#!/usr/bin/env bash
# check_package.sh BUILD_DIR APP_ID OPTIMISED
# Builds the Debian package with CPack, has lintian check it, unpacks it into a temporary root,
# checks its files and declared dependencies, validates its desktop entry and metadata, and starts
# the unpacked program offscreen with a temporary home. Prints each fault and exits 1 when there was one.
set -uo pipefail
build_dir=$1
app_id=$2
optimised=$3  # "yes" when the build is an optimised one without sanitizers, as a package's is

work=$(mktemp -d)
velkin=
trap '[[ -n $velkin ]] && kill -KILL "$velkin" 2>/dev/null; rm -rf "$work"' EXIT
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
for library in libqt6core6 libqt6network6 libqt6widgets6 qt6-qpa-plugins libqt6keychain1 \
  libsecret-1-0; do
  [[ ", $depends," == *", $library"[\ ,]* ]] || fault "Depends does not name $library"
done

recommends=$(dpkg-deb --field "$deb" Recommends)
echo "Recommends: $recommends"
# The windows ask for Arial: a font with its metrics keeps their layout.
[[ $recommends == *fonts-liberation* ]] || fault "Recommends names no font metric-compatible with Arial"

# Every error and warning counts, and so does any hardening that lintian finds missing, but for
# the checked buffer functions: lintian notes their absence whenever no call needed a check at run
# time (each buffer's size known at compile time), so the build's own flags are checked instead.
if command -v lintian >/dev/null; then
  tags=$(lintian --display-info "$deb" 2>/dev/null)
  echo "lintian: ${tags:-no tag}"
  offending=$(grep -E '^[EW]: |hardening-' <<<"$tags" | grep -v 'hardening-no-fortify-functions')
  [[ -z $offending ]] || fault "lintian reports: $offending"
else
  fault "lintian is not installed (scripts/setup.sh installs it)"
fi
unfortified=
[[ $optimised != yes ]] || unfortified=$(python3 - "$build_dir/compile_commands.json" <<'SCRIPT'
import json, sys
for entry in json.load(open(sys.argv[1])):
    flags = entry["command"].split()
    if "/tests/" not in entry["file"] and "/bench/" not in entry["file"] and not (
            "-D_FORTIFY_SOURCE=2" in flags and "-O2" in flags):
        print(entry["file"])
SCRIPT
)
[[ -z $unfortified ]] || fault "built without -O2 -D_FORTIFY_SOURCE=2: $unfortified"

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
  usr/share/man/man1/velkin.1.gz \
  usr/share/doc/velkin/copyright \
  usr/share/doc/velkin/changelog.gz; do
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
  grep -qx "Exec=velkin %u" "$desktop" || fault "the desktop entry does not start velkin with a link"
  grep -qx "Categories=Network;Email;" "$desktop" || fault "the desktop entry's categories differ"
  grep -qx "MimeType=x-scheme-handler/mailto;" "$desktop" ||
    fault "the desktop entry does not take mailto: links"
fi
metainfo="$share/metainfo/$app_id.metainfo.xml"
if [[ -f $metainfo ]]; then
  appstreamcli validate --no-net "$metainfo" || fault "appstreamcli rejects the metadata"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fault "the metadata does not launch the desktop entry"
  grep -q "<project_license>MIT</project_license>" "$metainfo" ||
    fault "the metadata does not name the licence"
fi
manual="$share/man/man1/velkin.1.gz"
if [[ -f $manual ]]; then
  warnings=$(zcat "$manual" | groff -man -ww -z 2>&1)
  [[ -z $warnings ]] || fault "the man page has warnings: $warnings"
fi

# The unpacked copy is an installed one (its help file lies in ../share/velkin): it keeps its files
# in the home's configuration folder. It runs offscreen with a temporary home and no session bus,
# so it touches neither the user's files nor the user's keyring; a SIGTERM ends it through its
# ordinary close, which writes the settings file.
home=$work/home
mkdir "$home"
run_unpacked() {
  exec env -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velkin-test-bus "$root/usr/bin/velkin" "$@"
}
config=$home/.config/velkin
usage=$(run_unpacked --help)
grep -qxF "Settings and data files: $config/" <<<"$usage" ||
  fault "--help does not name the settings folder $config/: $usage"
grep -qxF "Help file: $root/usr/share/velkin/Velkin.hlp" <<<"$usage" ||
  fault "--help does not name the unpacked help file: $usage"
[[ ! -e $config ]] || fault "--help made the settings folder"

run_unpacked >"$work/velkin.log" 2>&1 &
velkin=$!
# The folder is made once the program listens for the termination signals.
for _ in $(seq 1 300); do
  [[ -d $config ]] && break
  kill -0 "$velkin" 2>/dev/null || break
  sleep 0.1
done
if [[ -d $config ]]; then
  sleep 1  # let the windows open
  kill -TERM "$velkin"
fi
status=0
for _ in $(seq 1 300); do
  kill -0 "$velkin" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$velkin" 2>/dev/null; then
  fault "the program did not end after SIGTERM"
  kill -KILL "$velkin"
fi
wait "$velkin" || status=$?
velkin=
[[ $status -eq 0 ]] || fault "the program ended with status $status: $(cat "$work/velkin.log")"
[[ -d $config ]] || fault "the settings folder $config was not made"
mode=$(stat -c %a "$config" 2>/dev/null)
[[ $mode == 700 ]] || fault "the settings folder's mode is $mode, not 700"
[[ -s $config/velkin.ini ]] || fault "no velkin.ini was written in $config"
grep -q "^\[Message\]" "$config/velkin.ini" 2>/dev/null || fault "velkin.ini has no section Message"
# The help: under a virtual X server, with the settings complete so that no dialog comes first,
# Alt+H on the composer opens the help window at the first topic of the unpacked help file.
help_title=$(sed -n 's/^\[1\] *//p' "$root/usr/share/velkin/Velkin.hlp" | head -1)
if [[ -d $config ]]; then
  printf '[Message]\r\nDe=ann@example.org\r\nSMTP Server=mail.example.org\r\n' >"$config/velkin.ini"
fi
shown=$(env -u XDG_CONFIG_HOME -u QT_QPA_PLATFORM HOME="$home" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velkin-test-bus \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" 2>/dev/null &
    pid=$!
    trap "kill -KILL $pid 2>/dev/null" EXIT
    composer=$(timeout 30 xdotool search --sync --onlyvisible --name "^Velkin 1.0\$" | head -1)
    [[ -n $composer ]] || exit 1
    xdotool windowfocus --sync "$composer" key alt+h
    timeout 30 xdotool search --sync --onlyvisible --name "^Velkin help - " getwindowname %@
    kill -TERM $pid && wait $pid
  ' _ "$root/usr/bin/velkin" 2>/dev/null)
echo "help window: $shown"
[[ $shown == "Velkin help - $help_title" ]] ||
  fault "Alt+H did not show the help window at \"$help_title\": \"$shown\""

leftovers=$(find "$root" -newer "$deb" -type f)
[[ -z $leftovers ]] || fault "the program wrote beside itself: $leftovers"

if ((faults)); then
  echo "$faults fault(s)"
  exit 1
fi
echo "package checked"

#!/usr/bin/env bash
# The composer keeps its place over restarts under a real window manager: the position saved at
# the close is the one applied at the next start, and its title bar starts on screen.
# Usage: window_position.sh <velkin executable>
set -euo pipefail
velkin=$1
work=$(mktemp -d)
xserver='' wm=''
trap 'kill $wm $xserver 2>/dev/null || true; rm -rf "$work"' EXIT

# The sender and server are set, so no settings dialog opens; the position keys are absent, so the
# first start uses the default place.
printf '[Message]\r\nDe=me@example.org\r\nSMTP Server=127.0.0.1\r\n' >"$work/velkin.ini"

for n in $(seq 100 199); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break
done
export DISPLAY=:$n QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1

stored() { grep -a -m1 "^$1=" "$work/velkin.ini" | cut -d= -f2 | tr -d '\r'; }

composer_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name '^Velkin' 2>/dev/null | head -1) || true
    if [[ -n $id ]]; then echo "$id"; return; fi
    sleep 0.1
  done
  echo "the composer did not appear" >&2
  return 1
}

# The top edge of the frame that the window manager drew around the composer: the client area's
# place on the screen less its place inside the frame.
frame_top() {
  xwininfo -id "$1" | awk '/Absolute upper-left Y/{a=$4} /Relative upper-left Y/{r=$4} END{print a-r}'
}

# Runs 1 and 2 start at the default place; before run 3 the user's own place is stored.
for run in 1 2 3 4; do
  if [[ $run -eq 3 ]]; then
    # The composer's keys come first in the file.
    sed -i '0,/^FenTop=.*/s//FenTop=200\r/; 0,/^FenLeft=.*/s//FenLeft=300\r/' "$work/velkin.ini"
    previous=300,200
  fi
  "$velkin" --data-dir "$work" 2>>"$work/stderr" &
  pid=$!
  id=$(composer_window)
  sleep 1
  top=$(frame_top "$id")
  expected_top=$((run < 3 ? 10 : 200))
  if ((top != expected_top)); then
    echo "run $run: the composer's frame starts at top $top instead of $expected_top" >&2
    exit 1
  fi
  xdotool windowactivate --sync "$id" key --clearmodifiers alt+q
  wait "$pid"
  position="$(stored FenLeft),$(stored FenTop)"
  echo "run $run: frame top $top, stored left,top $position"
  if [[ $run -ne 1 && $position != "$previous" ]]; then
    echo "the stored position moved from $previous to $position" >&2
    exit 1
  fi
  previous=$position
done

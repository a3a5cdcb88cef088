#!/usr/bin/env bash
# Screenshots of the demo (scripts/demo.sh) as a user sees it: starts a private X display
# (Xvfb) with a tray host (trayer), runs the demo on it with timed checks every 30 seconds,
# and saves into build/screenshots/ (or the folder given):
#   1-checked.png        the window after the check at start
#   2-tray-menu.png      the tray icon's menu
#   3-notification.png   the notification of a timed check that found a new message
# and, from scripts/shots/rules.sh, the rule dialogs (rules-*.png).
# Needs root, as the demo does.
#
#   bash scripts/screenshot.sh [FOLDER]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
out=${1:-$root/build/screenshots}

if [ "$(id -u)" -ne 0 ]; then
  echo "screenshot.sh: please run it as root (sudo bash scripts/screenshot.sh): the demo's" \
    "private POP3 server needs it" >&2
  exit 1
fi
bash "$here/install-deps.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d /tmp/vantrel-shots.XXXXXX)
chmod 755 "$work" # the server's processes walk down to the demo's mailbox inside it
pids=()
finish() {
  # The demo first: ending Vantrel makes it stop its server and remove its folder.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# A free display number: no socket and no lock file of a running server.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 32 \
  --SetDockType true >/dev/null 2>&1 &
pids+=($!)

shoot() {
  import -window root "$out/$1"
  echo "saved $out/$1"
}

# The demo's window: started by demo.sh, which ends when the window does.
VANTREL_DEMO_DIR="$work/demo" VANTREL_DEMO_SETTINGS="AutoCheck=1 CheckEvery=30" \
  bash "$here/demo.sh" >"$work/demo.log" 2>&1 &
demo_pid=$!
pids+=("$demo_pid")
for _ in $(seq 600); do
  [ -f "$work/demo/env.sh" ] && break
  kill -0 "$demo_pid" 2>/dev/null || { cat "$work/demo.log" >&2; exit 1; }
  sleep 0.5
done
# shellcheck source=/dev/null
source "$work/demo/env.sh"
if ! timeout 120 xdotool search --sync --onlyvisible --name 'Vantrel' >/dev/null 2>&1 </dev/null; then
  echo "screenshot.sh: the window did not appear" >&2
  cat "$work/demo.log" >&2
  exit 1
fi
# The window checks at start; F5 checks again, for a window that was set not to. Without a
# window manager the window gets the keyboard only when given the input focus directly.
sleep 4
window=$(xdotool search --onlyvisible --name 'Vantrel' 2>/dev/null | head -1)
xdotool windowfocus --sync "$window" key F5 2>/dev/null || true
sleep 6
# The list as a user works it: the pharmacy spam (row 6) marked with Del, then the Russian
# report (row 2) opened with Enter, which shows its decoded text in the preview pane.
row() { xdotool mousemove --window "$window" 400 $((84 + 18 * ($1 - 1))) click 1; }
row 6
xdotool key Delete
row 2
xdotool key Return
sleep 1
shoot 1-checked.png

# The tray icon: a small window of the program inside the tray host's strip at the top.
icon=
for window in $(xdotool search --classname vantrel 2>/dev/null); do
  eval "$(xdotool getwindowgeometry --shell "$window")"
  if [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ] && [ "$Y" -lt 40 ] && [ "$X" -gt 0 ]; then
    icon="$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
    break
  fi
done
if [ -n "$icon" ]; then
  # shellcheck disable=SC2086
  xdotool mousemove $icon click 3
  sleep 1
  shoot 2-tray-menu.png
  xdotool key Escape
else
  echo "screenshot.sh: no tray icon found; 2-tray-menu.png not taken" >&2
fi

# A new message for the next timed check, which then notifies.
new="$DEMO_MAILDIR/new/$(date +%s).M99P$$.demo"
LC_ALL=C sed "s/@DATE[0-9]*@/$(LC_ALL=C date -R)/g; s/^Subject: .*/Subject: A new message for the notification/" \
  "$root/demo/mail/01-lunch.eml" >"$new"
chown mail:mail "$new"
# Wait for a new window of the program (the notification) for up to 75 s, then take the
# screenshot either way.
before=$(xdotool search --onlyvisible --classname vantrel 2>/dev/null | sort)
for _ in $(seq 150); do
  now=$(xdotool search --onlyvisible --classname vantrel 2>/dev/null | sort)
  [ -n "$(comm -13 <(echo "$before") <(echo "$now"))" ] && break
  sleep 0.5
done
sleep 1
shoot 3-notification.png
# The server's log, to tell what a check that failed in a screenshot met.
cp "$DEMO_MAILDIR/../../../dovecot.log" "$out/server.log" 2>/dev/null || true

# Further windows, one file per area.
# shellcheck source=shots/rules.sh
source "$here/shots/rules.sh"
source "$here/shots/installer.sh"
source "$here/shots/addrbook.sh"
# The options dialog and the first-run wizard.
source "$here/shots/options.sh"
source "$here/shots/language.sh"

# Screenshots of the installer's pages, sourced by screenshot.sh (which provides $root, $out,
# $work, DISPLAY and shoot). vantrel-setup installs into a folder of a home of its own:
#   installer-1-welcome.png  installer-1b-license.png  installer-2-folder.png
#   installer-3-ready.png    installer-4-finish.png    installer-5-cancel.png (the question
#   when cancelling)         installer-6-no-rights.png (pkexec refused the rights a folder
#   needs)
# The installer's first page, once the process with this id shows it; ends that process
# when it does not.
installer_window() {
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Welcome' 2>/dev/null | head -1)
  if [ -z "$window" ]; then
    echo "screenshot.sh: the installer window did not appear$2" >&2
    kill "$1" 2>/dev/null || true
    return 1
  fi
  echo "$window"
}

installer_shots() {
  local setup="$root/build/vantrel-setup"
  if [ ! -x "$setup" ]; then
    echo "screenshot.sh: no $setup (cmake --build build --target vantrel-setup); installer shots skipped" >&2
    return 0
  fi
  local home="$work/installer-home"
  mkdir -p "$home"
  local run=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    XDG_STATE_HOME="$home/.local/state" "$setup" "/instdir=$home/apps/Holmvane Vantrel" /DoNotRunOE)
  # One page after another: Return presses Next, the default button.
  "${run[@]}" >/dev/null 2>&1 &
  local pid=$!
  local window
  window=$(installer_window "$pid" "") || return 1
  sleep 1
  shoot installer-1-welcome.png
  # The licence: Next stays off until the agreement is accepted (Alt+A).
  xdotool windowfocus --sync "$window" key Return
  sleep 1
  shoot installer-1b-license.png
  xdotool windowfocus --sync "$window" key alt+a
  sleep 0.5
  local name
  for name in 2-folder 3-ready; do
    xdotool windowfocus --sync "$window" key Return
    sleep 1
    shoot "installer-$name.png"
  done
  xdotool windowfocus --sync "$window" key Return
  timeout 30 xdotool search --sync --onlyvisible --name 'Installation Complete' >/dev/null 2>&1 || true
  sleep 1
  shoot installer-4-finish.png
  xdotool windowfocus --sync "$window" key Return
  wait "$pid" || true

  # A second run, cancelled on its first page: the question it asks.
  "${run[@]}" >/dev/null 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Welcome' 2>/dev/null | head -1)
  sleep 1
  xdotool windowfocus --sync "$window" key Escape
  sleep 1
  shoot installer-5-cancel.png
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# A folder the user cannot write: the installer asks pkexec for administrator rights. A pkexec
# of our own refuses them, as a user dismissing its password question does, and the message
# the user then sees is shot. The run is a user's (nobody): root may write anywhere.
installer_rights_shot() {
  local setup="$root/build/vantrel-setup"
  [ -x "$setup" ] && command -v setpriv >/dev/null || return 0
  local base="$work/installer-rights"
  mkdir -p "$base/bin" "$base/home" "$base/locked" "$base/run"
  cp "$setup" "$base/vantrel-setup"
  printf '#!/bin/sh\nexit 126\n' >"$base/bin/pkexec"
  chmod 755 "$base/bin/pkexec"
  chown -R nobody:nogroup "$base"
  chmod 700 "$base/run"
  chmod 555 "$base/locked"
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$base/home" \
    XDG_RUNTIME_DIR="$base/run" PATH="$base/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" \
    "$base/vantrel-setup" "/instdir=$base/locked/Holmvane Vantrel" /DoNotRunOE >/dev/null 2>&1 &
  local pid=$!
  local window
  window=$(installer_window "$pid" " for a user") || return 1
  sleep 1
  # Welcome, the licence accepted, the folder, ready: then the copy asks for the rights.
  xdotool windowfocus --sync "$window" key Return
  sleep 0.5
  xdotool windowfocus --sync "$window" key alt+a
  local _
  for _ in 1 2 3; do
    sleep 0.5
    xdotool windowfocus --sync "$window" key Return
  done
  sleep 1.5
  shoot installer-6-no-rights.png
  xdotool key Return
  wait "$pid" || true
}
installer_shots
installer_rights_shot

# Screenshots of the installer's pages, sourced by screenshot.sh (which provides $root, $out,
# $work, DISPLAY and shoot). vantrel-setup installs into a folder of a home of its own:
#   installer-1-welcome.png  installer-1b-license.png  installer-2-folder.png
#   installer-3-ready.png    installer-4-finish.png    installer-5-cancel.png (the question
#   when cancelling)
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
  window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Welcome' 2>/dev/null | head -1)
  if [ -z "$window" ]; then
    echo "screenshot.sh: the installer window did not appear" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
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
installer_shots

# Screenshots of the options dialog's seven pages and of the first-run wizard's pages, sourced
# by scripts/screenshot.sh once its own shots are taken (it provides $out, $work, $root, the
# demo's environment and its running window). Saves:
#   options-1-general.png ... options-7-deleted-emails.png
#   wizard-1-first.png, wizard-2-second.png, wizard-3-third.png (the third only when the
#   address book reader finds the contact written for it)

# shellcheck shell=bash
shoot_window() {
  import -window "$1" "$out/$2"
  echo "saved $out/$2"
}

# Waits for a visible window of the program with this title; prints its id.
wait_window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null </dev/null | head -1
}

# --- the options dialog, over the demo's window ---
main=$(xdotool search --onlyvisible --name 'Vantrel' 2>/dev/null | head -1)
xdotool windowfocus --sync "$main" key F11 2>/dev/null || true
options=$(wait_window 'Program Options')
if [ -n "$options" ]; then
  xdotool windowfocus --sync "$options" 2>/dev/null || true
  sleep 1
  # Each page by a click on its tab (the centres of the tabs in the designed 720-pixel
  # dialog): keys would depend on which control has the focus.
  n=1
  for page in general:50 interface:133 mail-boxes:224 white-list:318 black-list:408 \
    news-panel:503 deleted-emails:613; do
    xdotool mousemove --window "$options" "${page#*:}" 24 click 1 2>/dev/null || true
    sleep 0.5
    shoot_window "$options" "options-$n-${page%%:*}.png"
    n=$((n + 1))
  done
  xdotool windowfocus --sync "$options" key Escape 2>/dev/null || true
else
  echo "options.sh: the options dialog did not open" >&2
fi

# --- the first-run wizard: a second program with fresh settings of its own ---
newcomer="$work/newcomer"
mkdir -p -m 700 "$newcomer/home" "$newcomer/config/Holmvane" "$newcomer/data" \
  "$newcomer/cache" "$newcomer/state" "$newcomer/runtime"
# An address book with one contact, so that the wizard shows its third page.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nEMAIL:anna.berg@example.org\r\nEND:VCARD\r\n' \
  >"$newcomer/contacts.vcf"
printf '[General]\nAddressBookFile=%s\n' "$newcomer/contacts.vcf" \
  >"$newcomer/config/Holmvane/Vantrel.conf"
(
  export HOME="$newcomer/home" XDG_CONFIG_HOME="$newcomer/config" XDG_DATA_HOME="$newcomer/data"
  export XDG_CACHE_HOME="$newcomer/cache" XDG_STATE_HOME="$newcomer/state"
  export XDG_RUNTIME_DIR="$newcomer/runtime" DBUS_SESSION_BUS_ADDRESS=disabled:
  exec "$root/build/src/vantrel" </dev/null >"$newcomer/vantrel.log" 2>&1
) &
newcomer_pid=$!
pids+=("$newcomer_pid")
wizard=$(wait_window 'Initial setup')
if [ -n "$wizard" ]; then
  xdotool windowfocus --sync "$wizard" 2>/dev/null || true
  sleep 1
  xdotool type --delay 20 'Main Mailbox'
  shoot_window "$wizard" wizard-1-first.png
  xdotool key Return # Next is the default button
  sleep 0.5
  xdotool type --delay 20 'pop.example.org'
  xdotool key Tab
  xdotool type --delay 20 'anna'
  xdotool key Tab
  xdotool type --delay 20 'secret'
  sleep 0.5
  shoot_window "$wizard" wizard-2-second.png
  if [ "$(xdotool getwindowname "$wizard" 2>/dev/null)" = 'Initial setup' ]; then
    # "Next >>" leads to the third page when there is one; "Finish" would end the wizard.
    xdotool key Return
    sleep 1
    if xdotool search --onlyvisible --name 'Initial setup' >/dev/null 2>&1; then
      shoot_window "$wizard" wizard-3-third.png
    else
      echo "options.sh: the wizard had two pages (no address book contact found)" >&2
    fi
  fi
else
  echo "options.sh: the wizard did not open" >&2
  cat "$newcomer/vantrel.log" >&2
fi
kill -TERM "$newcomer_pid" 2>/dev/null || true
wait "$newcomer_pid" 2>/dev/null || true

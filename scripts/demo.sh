#!/usr/bin/env bash
# A first look at Vantrel without a real mail account: starts a private POP3 server (Dovecot)
# on 127.0.0.1 with a sample mailbox of a dozen messages (good, bad and undecided ones), and
# Vantrel with its own data and settings in a temporary folder, set up with that mailbox, the
# White List and Black List rules and a few list entries for the sample senders. Your own
# Vantrel data, settings and keyring are not touched. Ending Vantrel stops the server and
# removes the temporary folder.
#
#   bash scripts/demo.sh            the window; it checks the sample mailbox at start
#   bash scripts/demo.sh --check    a check from the terminal instead (any vantrel arguments)
#
# Needs root: the private Dovecot switches to the mail user, and missing Debian packages are
# installed first (scripts/install-deps.sh). Builds build/src/vantrel when it is missing.
# VANTREL_DEMO_SETTINGS="KEY=NUMBER ..." writes further settings (scripts/screenshot.sh uses
# it for timed checks); VANTREL_DEMO_DIR=FOLDER uses that new, empty folder instead of a
# temporary one (its env.sh then tells another script where everything is);
# VANTREL_DEMO_KEEP=1 keeps the folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  cat >&2 <<EOF
demo.sh: please run it as root, e.g.  sudo bash scripts/demo.sh
The demo's private POP3 server (Dovecot) runs its mail processes as the "mail" user, which
only root can switch to; the script also installs missing Debian packages. Nothing outside a
temporary folder is changed, and the server only listens on 127.0.0.1.
EOF
  exit 1
fi

bash "$here/install-deps.sh"

build="$root/build"
program="$build/src/vantrel"
seed="$build/demo/vantrel_demo_seed"
if [ ! -x "$program" ] || [ ! -x "$seed" ]; then
  echo "demo.sh: building Vantrel in $build (a few minutes the first time)"
  options=(-DVANTREL_DEMO=ON)
  [ -f "$build/CMakeCache.txt" ] || options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF)
  cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target vantrel vantrel_demo_seed
fi

if [ -n "${VANTREL_DEMO_DIR:-}" ]; then
  demo=$VANTREL_DEMO_DIR
  mkdir -p "$demo"
else
  demo=$(mktemp -d /tmp/vantrel-demo.XXXXXX)
fi
chmod 755 "$demo" # the mail processes walk down to the mailbox
server_pid=
finish() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ "${VANTREL_DEMO_KEEP:-0}" = 1 ]; then
    echo "demo.sh: kept $demo"
  else
    rm -rf "$demo"
  fi
}
trap finish EXIT
trap 'exit 130' INT TERM

# --- the POP3 server ---------------------------------------------------------------------
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server="$demo/server"
maildir="$server/mail/demo/Maildir"
mkdir -p "$server/run" "$server/state" "$maildir/cur" "$maildir/new" "$maildir/tmp"
chmod 755 "$server"
cat >"$server/dovecot.conf" <<EOF
instance_name = vantrel-demo-$$
base_dir = $server/run
state_dir = $server/state
protocols = pop3
listen = 127.0.0.1
log_path = $server/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $server/users
}
userdb {
  driver = passwd-file
  args = username_format=%u $server/users
  default_fields = uid=mail gid=mail home=$server/mail/%u
}
first_valid_uid = 8
first_valid_gid = 8
mail_location = maildir:$server/mail/%u/Maildir
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
}
protocol pop3 {
  pop3_uidl_format = %08Xu%08Xv
}
EOF
echo 'demo:{PLAIN}demo-pw::::::' >"$server/users"
chmod 644 "$server/users"

# The sample messages, dated over the last hours so that the Time column reads naturally.
# add_message FILE NUMBER HOURS-AGO puts one into the mailbox as Dovecot stores it.
add_message() {
  local file=$1 number=$2 hours=$3 date text size vsize
  date=$(LC_ALL=C date -R -d "-$hours hours")
  text=$(sed "s/@DATE[0-9]*@/$date/g" "$file"; echo x)
  text=${text%x}
  size=$(printf '%s' "$text" | wc -c)
  vsize=$((size + $(printf '%s' "$text" | wc -l)))
  printf '%s' "$text" >"$maildir/cur/$(($(date +%s) - hours * 3600)).M${number}P$$.demo,S=$size,W=$vsize:2,"
}
number=0
messages=("$root"/demo/mail/*.eml)
for file in "${messages[@]}"; do
  number=$((number + 1))
  add_message "$file" "$number" $((2 * (${#messages[@]} - number) + 1))
done
chown -R mail:mail "$server/mail"

dovecot -F -c "$server/dovecot.conf" </dev/null >"$server/master.log" 2>&1 &
server_pid=$!
greets() {
  local line
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  read -r -t 2 line <&3 || true
  exec 3<&-
  [[ $line == +OK* ]]
}
for _ in $(seq 100); do
  greets 2>/dev/null && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "demo.sh: the POP3 server did not start:" >&2
    cat "$server/master.log" "$server/dovecot.log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
greets 2>/dev/null || { echo "demo.sh: the POP3 server does not answer on port $port" >&2; exit 1; }

# --- Vantrel's own data ----------------------------------------------------------------
user="$demo/user"
export HOME="$user/home"
export XDG_CONFIG_HOME="$user/config" XDG_DATA_HOME="$user/data" XDG_CACHE_HOME="$user/cache"
export XDG_STATE_HOME="$user/state" XDG_RUNTIME_DIR="$user/runtime"
mkdir -p -m 700 "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$XDG_RUNTIME_DIR"
# No session bus: the demo's password never goes into your keyring (Vantrel keeps it with its
# settings when no keyring answers). The tray icon then uses the X11 tray protocol.
export DBUS_SESSION_BUS_ADDRESS=disabled:

printf 'demo-pw\n' >"$demo/password"
"$program" --add-mailbox Demo --host 127.0.0.1 --port "$port" --user demo \
  --password-file "$demo/password" >/dev/null

settings=(--set CheckOnStart=1)
for setting in ${VANTREL_DEMO_SETTINGS:-}; do
  settings+=(--set "$setting")
done
"$seed" \
  --white "Anna Berg" anna.berg@example.org \
  --white "Marta Nowak" marta.nowak@example.com \
  --white "Jürgen Weiß" juergen.weiss@example.de \
  --white "Олег Петров" oleg.petrov@example.ru \
  --white "Li Wei" li.wei@example.cn \
  --black "Lottery Claims Dept" lucky-winner@prize-claims.example \
  --black "Discount Pharmacy" offers@cheap-meds.example \
  --black "Payvault Security" security@payvau1t-support.example \
  "${settings[@]}" >/dev/null

# For a second terminal (and scripts/screenshot.sh): the same data, server and mailbox.
cat >"$demo/env.sh" <<EOF
export HOME='$HOME' XDG_CONFIG_HOME='$XDG_CONFIG_HOME' XDG_DATA_HOME='$XDG_DATA_HOME'
export XDG_CACHE_HOME='$XDG_CACHE_HOME' XDG_STATE_HOME='$XDG_STATE_HOME'
export XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' DBUS_SESSION_BUS_ADDRESS=disabled:
DEMO_PORT=$port
DEMO_MAILDIR='$maildir'
EOF

cat <<EOF
Vantrel demo: ${#messages[@]} messages in the mailbox "Demo" (user demo, password demo-pw) on
127.0.0.1:$port. Senders on the White List show green (Good), those on the Black List red
(Bad), the others stay undecided. Mark with Del, unmark with Ins, erase the marked ones with
Shift+Del, check again with F5. Nothing leaves this machine.
From another terminal:  source $demo/env.sh; $program --check
EOF

# In the background, so that an interrupt or a TERM for this script reaches the program at once
# (a shell runs its traps only after a foreground command ends).
"$program" "$@" </dev/null &
program_pid=$!
trap 'kill -TERM "$program_pid" 2>/dev/null || true' INT TERM
status=0
wait "$program_pid" || status=$?
while kill -0 "$program_pid" 2>/dev/null; do
  wait "$program_pid" || status=$?
done
exit "$status"

#!/usr/bin/env python3
"""Takes screenshots of the main window as a user sees it, after a check of a local mailbox.

Starts a private Dovecot with a mailbox of generated messages, an Xvfb display with a tray host
(trayer), stores the account with `vantrel --add-mailbox`, starts the window, presses F5 (Check)
and saves a screenshot of the whole screen before and after the check.

Needs root (the private Dovecot switches to the mail user) and Debian's xvfb, trayer, xdotool
and imagemagick (scripts/install-deps.sh installs them).

    python3 scripts/screenshots.py [VANTREL] [--out FOLDER] [--messages N]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "bench"))

from check import mailgen  # noqa: E402
from check.dovecot_server import DovecotServer  # noqa: E402
from idle_window import fresh_environment, start_xvfb, stop  # noqa: E402


def shoot(env, path):
    subprocess.run(["import", "-window", "root", path], env=env, check=True)
    print("saved", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vantrel", nargs="?", default=os.path.join(REPO, "build", "src", "vantrel"))
    parser.add_argument("--out", default=os.path.join(REPO, "build", "screenshots"))
    parser.add_argument("--messages", type=int, default=40)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    program = os.path.abspath(args.vantrel)

    with tempfile.TemporaryDirectory(prefix="vantrel-shots-") as folder:
        os.chmod(folder, 0o755)
        os.makedirs(os.path.join(folder, "dovecot"))
        dovecot = DovecotServer(os.path.join(folder, "dovecot"))
        maildir = dovecot.add_user("demo", "demo-pw")
        mailgen.fill_maildir(maildir, args.messages, owner=dovecot.mail_owner)
        dovecot.start()
        xvfb = tray = window = None
        try:
            xvfb, display = start_xvfb()
            env = fresh_environment(os.path.join(folder, "user"), display)
            tray = subprocess.Popen(
                ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                 "--width", "200", "--heighttype", "pixel", "--height", "32",
                 "--SetDockType", "true"], env=env, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            password = os.path.join(folder, "password")
            with open(password, "w") as out:
                out.write("demo-pw\n")
            subprocess.run([program, "--add-mailbox", "Demo", "--host", "127.0.0.1", "--port",
                            str(dovecot.port), "--user", "demo", "--password-file", password],
                           env=env, check=True, stdout=subprocess.DEVNULL)
            window = subprocess.Popen([program], env=env)
            time.sleep(4)
            shoot(env, os.path.join(args.out, "1-started.png"))
            # Without a window manager the window sits at the top left and cannot be activated
            # for a key: a click on the toolbar's Check button starts the check.
            subprocess.run(["xdotool", "mousemove", "30", "14", "click", "1"], env=env,
                           check=False, timeout=20)
            time.sleep(6)
            shoot(env, os.path.join(args.out, "2-checked.png"))
        finally:
            stop(window)
            stop(tray)
            stop(xvfb)
            dovecot.stop()


if __name__ == "__main__":
    main()

"""A private Dovecot POP3 server on 127.0.0.1, run as a child process from its own config.

It never touches the system service: its own instance name, base and state folders, log and
a free high port, and it stops with the harness (the master runs in the foreground as our
child, so ending it ends the whole instance).
"""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import time

_CONFIG = """\
instance_name = vantrel-bench-{tag}
base_dir = {dir}/run
state_dir = {dir}/state
protocols = pop3
listen = 127.0.0.1
log_path = {dir}/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {dir}/users
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {dir}/users
  default_fields = uid=mail gid=mail home={dir}/mail/%u
}}
first_valid_uid = 8
first_valid_gid = 8
mail_location = maildir:{dir}/mail/%u/Maildir
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
}}
protocol pop3 {{
  pop3_uidl_format = %08Xu%08Xv
}}
"""


def free_port():
    """A port the kernel just handed out on loopback; we release it for the server."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class DovecotServer:
    def __init__(self, folder):
        self.folder = folder
        self.port = None
        self._process = None
        self._users = {}
        mail = pwd.getpwnam("mail")
        self.mail_owner = (mail.pw_uid, mail.pw_gid)
        # The mail processes run as "mail" and must be able to walk down to the maildirs.
        os.chmod(folder, 0o755)

    def add_user(self, name, password):
        self._users[name] = password
        return self.maildir(name)

    def maildir(self, name):
        return os.path.join(self.folder, "mail", name, "Maildir")

    def _write_config(self):
        with open(os.path.join(self.folder, "users"), "w") as users:
            for name, password in self._users.items():
                users.write("%s:{PLAIN}%s::::::\n" % (name, password))
        os.chmod(os.path.join(self.folder, "users"), 0o644)
        mail_root = os.path.join(self.folder, "mail")
        os.makedirs(mail_root, exist_ok=True)
        for root, dirs, _files in os.walk(mail_root, topdown=True):
            os.chown(root, *self.mail_owner)
            for d in dirs:
                os.chown(os.path.join(root, d), *self.mail_owner)
            dirs[:] = [d for d in dirs if d != "cur"]  # the files in cur/ are chowned already
        conf = os.path.join(self.folder, "dovecot.conf")
        with open(conf, "w") as out:
            out.write(_CONFIG.format(dir=self.folder, port=self.port, tag=os.getpid()))
        return conf

    def start(self, timeout=30.0):
        if shutil.which("dovecot") is None:
            raise RuntimeError("dovecot is not installed")
        if os.geteuid() != 0:
            raise RuntimeError("a private dovecot needs root (it switches to the mail user)")
        self.port = free_port()
        conf = self._write_config()
        self._process = subprocess.Popen(
            ["dovecot", "-F", "-c", conf], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.folder, "master.err"), "wb"),
            start_new_session=True)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self._process.poll() is not None:
                raise RuntimeError("dovecot exited at start: " + self.log_tail())
            if self._greets():
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("dovecot did not answer within %.0f s: %s" % (timeout, self.log_tail()))

    def _greets(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=2) as probe:
                return probe.recv(64).startswith(b"+OK")
        except OSError:
            return False

    def log_tail(self, limit=800):
        text = ""
        for name in ("master.err", "dovecot.log"):
            try:
                with open(os.path.join(self.folder, name), "rb") as log:
                    text += log.read()[-limit:].decode("utf-8", "replace")
            except OSError:
                pass
        return text.strip()

    def stop(self, timeout=15.0):
        process, self._process = self._process, None
        if process is None or process.poll() is not None:
            return
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            # The master runs in its own session: end that group, which is ours alone.
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout)

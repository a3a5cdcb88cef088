"""Runs the program's headless check the way a user's first check would run: a fresh home
with no seen records, one account added from the command line, then `--check --json`."""

import json
import os
import socket
import subprocess
import tempfile
import threading
import time


class ProgramResult:
    def __init__(self, seconds, peak_rss_bytes, exit_code, listed, error=None):
        self.seconds = seconds
        self.peak_rss_bytes = peak_rss_bytes
        self.exit_code = exit_code
        self.listed = listed  # messages listed in the JSON lines
        self.error = error


def _environment(home):
    env = dict(os.environ)
    # No display and no session bus: the check must not need either, and the program must
    # not reach the keyring of whoever runs the bench.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        "QT_QPA_PLATFORM": "offscreen",
    })
    return env


def _read_json(path):
    """The number of messages the check listed (one JSON object per line; the viewed-messages
    line does not count), or an error text when a line is no JSON object."""
    listed = 0
    try:
        with open(path, "rb") as out:
            for number, line in enumerate(out, 1):
                if not line.strip():
                    continue
                entry = json.loads(line.decode("utf-8"))
                if not isinstance(entry, dict):
                    return None, "line %d is no JSON object" % number
                if entry.get("kind") != "viewed":
                    listed += 1
    except (OSError, ValueError) as error:
        return None, "printed no JSON (%s)" % str(error)[:60]
    if listed == 0:
        return None, "printed no JSON"
    return listed, None


def _tail(path, limit=300):
    try:
        with open(path, "rb") as log:
            return log.read()[-limit:].decode("utf-8", "replace")
    except OSError:
        return ""


def _timed_run(argv, env, stdout_path, stderr_path, timeout):
    """Wall time and peak resident memory of one child, from wait4 on exactly that child."""
    with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
        started = time.perf_counter()
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        watchdog = threading.Timer(timeout, process.kill)
        watchdog.start()
        try:
            _pid, status, usage = os.wait4(process.pid, 0)
        finally:
            watchdog.cancel()
        seconds = time.perf_counter() - started
        # wait4 has reaped the child; tell Popen so that it never waits on a reused pid.
        process.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_maxrss * 1024, process.returncode


def run_check(binary, host, port, user, password, timeout=900.0):
    with tempfile.TemporaryDirectory(prefix="vantrel-bench-home-") as home:
        env = _environment(home)
        password_file = os.path.join(home, "password")
        with open(os.open(password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
            out.write(password)
        try:
            add = subprocess.run(
                [binary, "--add-mailbox", "bench", "--host", host, "--port", str(port),
                 "--user", user, "--password-file", password_file],
                env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=min(120, timeout))
        except (OSError, subprocess.TimeoutExpired) as failure:
            return ProgramResult(None, None, None, None, "--add-mailbox: %s" % failure)
        if add.returncode != 0:
            return ProgramResult(None, None, add.returncode, None,
                                 "--add-mailbox exited %d: %s" % (
                                     add.returncode, add.stderr.decode("utf-8", "replace")[-300:]))
        stdout_path = os.path.join(home, "check.json")
        stderr_path = os.path.join(home, "check.err")
        try:
            seconds, rss, code = _timed_run([binary, "--check", "--json"], env,
                                            stdout_path, stderr_path, timeout)
        except OSError as failure:
            return ProgramResult(None, None, None, None, "--check: %s" % failure)
        listed, error = _read_json(stdout_path)
        if code != 0:
            error = "--check exited %d: %s" % (code, _tail(stderr_path))
        # A run without a usable result is never timed: a program that quits early would
        # otherwise look fast.
        return ProgramResult(seconds, rss, code, listed, error)


def footprint_bytes(binary, timeout=120.0):
    """Peak resident memory of a check that reads no message: one account whose server port
    is closed, so the program starts, opens its database, tries and gives up. That is what
    the program itself takes (libraries, locale data, the database). None on failure."""
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    port = closed.getsockname()[1]
    closed.close()
    result = run_check(binary, "127.0.0.1", port, "none", "unused", timeout)
    return result.peak_rss_bytes if result.exit_code in (0, 1) else None

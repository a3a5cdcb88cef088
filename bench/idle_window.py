#!/usr/bin/env python3
"""Measures what Vantrel's main window costs while it sits idle: memory and wake-ups.

Each program given starts with fresh program data (its own HOME and XDG folders, no keyring),
by default with one account stored through --add-mailbox whose server port refuses
connections, and shows its window offscreen (QT_QPA_PLATFORM=offscreen) or on a private Xvfb.
After it has settled, the script reads its resident memory (VmRSS) and address space (VmSize),
then counts its wake-ups over a stretch of time: the voluntary and involuntary context switches
of all its threads. Several programs are measured one after the other, each the same way.

Timed checks stay off (the setting "AutoCheck" is written as 0): an idle window should not
wake up at all. Beside the programs it measures, in the same way, a minimal Qt tray program (a
QApplication with a tray icon and an empty main window, bench/minimal_tray.cpp, built with the
benchmarks as bench_minimal_tray): the floor that any Qt tray program stands on. It is found
beside the first program's build folder, or given with --tray-baseline.

It reports problems and always exits 0: it is a measurement, never a test.

    python3 bench/idle_window.py VANTREL [VANTREL...] [--settle 10] [--seconds 60]
                                 [--xvfb] [--no-account] [--tray-baseline PROGRAM]
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

MB = 1024.0 * 1024.0


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+", metavar="VANTREL", help="program files to measure")
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds from start to the memory reading (default 10)")
    parser.add_argument("--seconds", type=float, default=60.0,
                        help="seconds over which wake-ups are counted (default 60)")
    parser.add_argument("--xvfb", action="store_true",
                        help="show the window on a private Xvfb instead of offscreen")
    parser.add_argument("--no-account", action="store_true",
                        help="store no account (the program may then open its mailbox dialog)")
    parser.add_argument("--tray-baseline", metavar="PROGRAM",
                        help="the minimal Qt tray program to measure beside the others (default: "
                             "bench/bench_minimal_tray of the first program's build folder)")
    args = parser.parse_args()
    if not 0 <= args.settle <= 3600 or not 1 <= args.seconds <= 3600:
        parser.error("--settle must be 0..3600 and --seconds 1..3600")
    return args


def refused_port():
    """A loopback port nothing listens on: connections to it are refused at once."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def fresh_environment(folder, display):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("XDG_", "QT_", "DBUS_", "DISPLAY", "WAYLAND"))}
    env["HOME"] = os.path.join(folder, "home")
    for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                      ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state"),
                      ("XDG_RUNTIME_DIR", "runtime")):
        env[name] = os.path.join(folder, sub)
    for path in [env["HOME"]] + [env[n] for n in env if n.startswith("XDG_")]:
        os.makedirs(path, mode=0o700, exist_ok=True)
    # No session bus: the keyring counts as absent, as on a machine without one, and no
    # keyring prompt can hold the program up.
    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
    if display:
        env["DISPLAY"] = display
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def add_account(program, env, folder):
    password_file = os.path.join(folder, "password")
    with open(password_file, "w") as out:
        out.write("idle-pw\n")
    result = subprocess.run(
        [program, "--add-mailbox", "idle", "--host", "127.0.0.1", "--port",
         str(refused_port()), "--user", "idle", "--password-file", password_file],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60, check=False)
    if result.returncode != 0:
        return "--add-mailbox exited %d: %s" % (result.returncode,
                                               result.stdout.decode(errors="replace").strip())
    return None


def timed_checks_off(env):
    """Writes "AutoCheck" = 0 into the program's settings file (Qt's INI format, where values
    outside any group live in [General])."""
    folder = os.path.join(env["XDG_CONFIG_HOME"], "Holmvane")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "Vantrel.conf")
    lines = []
    if os.path.exists(path):
        with open(path) as settings:
            lines = [line for line in settings.read().splitlines()
                     if not line.startswith("AutoCheck=")]
    if "[General]" in lines:
        lines.insert(lines.index("[General]") + 1, "AutoCheck=0")
    else:
        lines = ["[General]", "AutoCheck=0", ""] + lines
    with open(path, "w") as settings:
        settings.write("\n".join(lines) + "\n")


def status_fields(path, names):
    values = {}
    with open(path) as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in names:
                values[key] = int(rest.split()[0])
    return values


def memory_kib(pid):
    return status_fields("/proc/%d/status" % pid, ("VmRSS", "VmSize"))


def switches(pid):
    """Context switches of every thread alive now, by thread id."""
    counts = {}
    folder = "/proc/%d/task" % pid
    for tid in os.listdir(folder):
        try:
            fields = status_fields(os.path.join(folder, tid, "status"),
                                   ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"))
        except OSError:
            continue  # the thread ended while being read
        counts[int(tid)] = sum(fields.values())
    return counts


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1024x768x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def measure(program, args, display, plain=False):
    """plain: a program other than Vantrel, started with no account and no settings."""
    with tempfile.TemporaryDirectory(prefix="vantrel-idle-") as folder:
        env = fresh_environment(folder, display)
        if not plain:
            if not args.no_account:
                failure = add_account(program, env, folder)
                if failure:
                    return {"error": failure}
            timed_checks_off(env)
        log_path = os.path.join(folder, "output")
        with open(log_path, "wb") as log:
            process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL)
        try:
            time.sleep(args.settle)
            if process.poll() is not None:
                with open(log_path, "rb") as log:
                    output = log.read().decode(errors="replace").strip()
                return {"error": "exited %d before the reading: %s"
                                 % (process.returncode, output[-500:])}
            result = memory_kib(process.pid)
            before = switches(process.pid)
            started = time.monotonic()
            time.sleep(args.seconds)
            after = switches(process.pid)
            elapsed = time.monotonic() - started
            if process.poll() is not None:
                return {"error": "exited %d while idle" % process.returncode}
            # A thread that started during the stretch counts from zero; one that ended takes
            # its count with it (an idle program should start and end none).
            result["wakeups"] = sum(count - before.get(tid, 0) for tid, count in after.items())
            result["seconds"] = elapsed
            result["threads"] = len(after)
            result["threads_changed"] = set(before) != set(after)
            return result
        finally:
            stop(process)


def tray_baseline(args):
    if args.tray_baseline:
        return os.path.abspath(args.tray_baseline)
    # build/src/vantrel -> build/bench/bench_minimal_tray
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.programs[0])))
    candidate = os.path.join(build, "bench", "bench_minimal_tray")
    return candidate if os.access(candidate, os.X_OK) else None


def start_tray_host(display):
    """A tray host on the private display, so that tray icons are real there."""
    if not display or not shutil.which("trayer"):
        return None
    env = dict(os.environ, DISPLAY=display)
    return subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "pixel", "--width", "200", "--heighttype", "pixel", "--height",
                             "32", "--SetDockType", "true"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    args = parse_arguments()
    xvfb, display, tray = None, None, None
    if args.xvfb:
        if not shutil.which("Xvfb"):
            print("Xvfb not found")
            return 0
        xvfb, display = start_xvfb()
        tray = start_tray_host(display)
    runs = [(os.path.abspath(program), "program %d" % (index + 1), False)
            for index, program in enumerate(args.programs)]
    baseline = tray_baseline(args)
    if baseline:
        runs.append((baseline, "Qt tray", True))
    try:
        rows = []
        for program, label, plain in runs:
            print("measuring %s: %.0f s to settle, %.0f s idle" % (program, args.settle,
                                                                 args.seconds), flush=True)
            if not os.access(program, os.X_OK):
                rows.append((program, label, {"error": "not an executable file"}))
                continue
            try:
                rows.append((program, label, measure(program, args, display, plain)))
            except (OSError, RuntimeError, subprocess.SubprocessError) as failure:
                rows.append((program, label, {"error": str(failure)}))
    finally:
        if tray:
            stop(tray)
        if xvfb:
            stop(xvfb)
    print()
    print("idle main window (%s%s, %s, timed checks off); goal: no wake-ups"
          % ("Xvfb" if display else "offscreen", " with a tray host" if tray else "",
             "no account" if args.no_account else "one account, server refusing"))
    print("%-10s %10s %12s %9s %12s %8s  %s" % ("", "VmRSS MB", "VmSize MB", "wake-ups",
                                                 "per minute", "threads", "program"))
    for program, label, result in rows:
        if "error" in result:
            print("%-10s %s: %s" % (label, program, result["error"]))
            continue
        print("%-10s %10.1f %12.1f %9d %12.1f %8d  %s%s"
              % (label, result["VmRSS"] * 1024 / MB, result["VmSize"] * 1024 / MB,
                 result["wakeups"], result["wakeups"] * 60 / result["seconds"],
                 result["threads"], program,
                 "  (threads came or went)" if result["threads_changed"] else ""))
    if not baseline:
        print("(no minimal tray program to compare with: build the benchmarks, or give "
              "--tray-baseline)")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("interrupted")
        sys.exit(0)

#!/usr/bin/env python3
"""Times a whole check of Vantrel against two reference POP3 clients on a private Dovecot.

One run fills a Dovecot mailbox with varied messages and measures, over the very same
mailbox, `vantrel --check --json` (each time with fresh program data, so every message is
read), a plain sequential client (poplib: LIST, UIDL, then TOP n 25 one after another) and a
raw pipelining client. It does this on loopback and behind a delay proxy, prints the medians,
the ratios and the program's peak memory against three times the header bytes it holds.

With --compare, several program files are measured in the same run over the same mailbox:
within each run every program checks once, right after the reference clients, in an order
that turns from run to run, so that a machine whose speed drifts favours none of them.

Needs root (the private Dovecot switches to the mail user). All traffic stays on 127.0.0.1.
It reports problems and always exits 0: it is a measurement, never a test.

    python3 bench/check_bench.py [VANTREL] [--compare OTHER]... [--clients-only]
                                 [--loopback-only | --delay-only]
"""

import argparse
import os
import signal
import statistics
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from check import clients, mailgen  # noqa: E402
from check.delay_proxy import DelayProxy  # noqa: E402
from check.dovecot_server import DovecotServer  # noqa: E402
from check.program import footprint_bytes, run_check  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BINARIES = [os.path.join(REPO, "build-bench", "src", "vantrel"),
                    os.path.join(REPO, "build", "src", "vantrel")]
MB = 1024.0 * 1024.0


class Program:
    """One program file under measurement; name is its label in the report."""

    def __init__(self, name, path):
        self.name = name
        self.path = path


class Setting:
    def __init__(self, name, user, messages, round_trip_ms):
        self.name = name
        self.user = user
        self.password = user + "-pw"
        self.messages = messages
        self.round_trip_ms = round_trip_ms
        # One dict per run, from client or program name to seconds; a failed measurement is
        # missing from its run, so each program's times stay paired with the clients' of the
        # same run.
        self.runs = []
        self.rss = {}        # program name -> peak resident bytes per run
        self.footprint = {}  # program name -> resident bytes of a check with no account
        self.header_bytes = {}
        self.notes = []
        self.noop_ms = None

    def times(self, name):
        return [run[name] for run in self.runs if name in run]

    def paired(self, name, reference):
        return [(run[name], run[reference]) for run in self.runs
                if name in run and reference in run]


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vantrel", nargs="?", help="the program (default: %s, then %s)"
                        % tuple(os.path.relpath(p, REPO) for p in DEFAULT_BINARIES))
    parser.add_argument("--compare", action="append", default=[], metavar="OTHER",
                        help="another program file measured in the same runs (repeatable)")
    parser.add_argument("--messages", type=int, default=10000,
                        help="messages in the loopback mailbox (default 10000)")
    parser.add_argument("--delay-messages", type=int, default=1000,
                        help="messages in the mailbox behind the delay proxy (default 1000)")
    parser.add_argument("--delay-ms", type=float, default=20.0,
                        help="round trip the proxy adds, half each way (default 20)")
    only = parser.add_mutually_exclusive_group()
    only.add_argument("--loopback-only", action="store_true", help="skip the delayed setting")
    only.add_argument("--delay-only", action="store_true", help="skip the loopback setting")
    parser.add_argument("--clients-only", action="store_true",
                        help="measure only the two reference clients, not the program")
    parser.add_argument("--runs", type=int, default=3, help="runs per measurement (median)")
    parser.add_argument("--lines", type=int, default=25, help="body lines per TOP (default 25)")
    parser.add_argument("--batch", type=int, default=64, help="TOP commands per pipelined batch")
    parser.add_argument("--timeout", type=float, default=900.0,
                        help="limit in seconds for one program check (default 900)")
    args = parser.parse_args()
    for name in ("messages", "delay_messages", "runs", "lines", "batch"):
        if getattr(args, name) < 1 or getattr(args, name) > 1000000:
            parser.error("--%s must be between 1 and 1000000" % name.replace("_", "-"))
    if not 0 <= args.delay_ms <= 10000:
        parser.error("--delay-ms must be between 0 and 10000")
    return args


def executable(path):
    return bool(path) and os.path.isfile(path) and os.access(path, os.X_OK)


def find_programs(args):
    """The programs to measure: the first one (given or found), then each --compare."""
    programs = []
    candidates = [args.vantrel] if args.vantrel else DEFAULT_BINARIES
    first = next((os.path.abspath(p) for p in candidates if executable(p)), None)
    if first is None:
        print("no vantrel program found (%s)" % (args.vantrel or ", ".join(DEFAULT_BINARIES)))
    else:
        programs.append(first)
    for path in args.compare:
        if executable(path):
            programs.append(os.path.abspath(path))
        else:
            print("not a program file, left out: %s" % path)
    if len(programs) == 1 and not args.compare:
        return [Program("vantrel", programs[0])]
    return [Program("vantrel-%d" % (index + 1), path) for index, path in enumerate(programs)]


def build_settings(args):
    settings = []
    if not args.delay_only:
        settings.append(Setting("loopback", "benchloop", args.messages, 0.0))
    if not args.loopback_only:
        settings.append(Setting("delay %.0f ms" % args.delay_ms, "benchdelay",
                                args.delay_messages, args.delay_ms))
    return settings


def fill_mailboxes(server, settings):
    for setting in settings:
        started = time.perf_counter()
        maildir = server.add_user(setting.user, setting.password)
        _count, vsize = mailgen.fill_maildir(maildir, setting.messages, owner=server.mail_owner)
        print("filled %-10s %6d messages, %6.1f MB in %.1f s"
              % (setting.user, setting.messages, vsize / MB, time.perf_counter() - started))


def measure_clients(setting, port, args, run):
    seq = clients.sequential_check("127.0.0.1", port, setting.user, setting.password, args.lines)
    pipe = clients.pipelined_check("127.0.0.1", port, setting.user, setting.password,
                                   args.lines, args.batch)
    run["sequential"] = seq.seconds
    run["pipelining"] = pipe.seconds
    for name, result in (("sequential", seq), ("pipelining", pipe)):
        if result.messages != setting.messages:
            setting.notes.append("%s saw %d messages, not %d"
                                 % (name, result.messages, setting.messages))
        setting.header_bytes.setdefault(name, result.header_bytes)
    if seq.header_bytes != pipe.header_bytes:
        setting.notes.append("header bytes differ: sequential %d, pipelining %d"
                             % (seq.header_bytes, pipe.header_bytes))


def measure_program(setting, port, program, args, run):
    if program.name not in setting.footprint:
        setting.footprint[program.name] = footprint_bytes(program.path)
    result = run_check(program.path, "127.0.0.1", port, setting.user, setting.password,
                       args.timeout)
    if result.error:
        setting.notes.append("%s: %s" % (program.name, result.error))
        return
    run[program.name] = result.seconds
    setting.rss.setdefault(program.name, []).append(result.peak_rss_bytes)
    if result.listed != setting.messages:
        setting.notes.append("%s listed %d messages, the mailbox holds %d "
                             "messages; check that every message was read"
                             % (program.name, result.listed, setting.messages))


def run_setting(setting, server, programs, args):
    proxy = None
    port = server.port
    # One untimed pass lets Dovecot build its index and UID list, which a settled mailbox
    # already has; every timed client then meets the same warm server.
    clients.pipelined_check("127.0.0.1", server.port, setting.user, setting.password,
                            args.lines, args.batch)
    try:
        if setting.round_trip_ms > 0:
            proxy = DelayProxy(server.port, setting.round_trip_ms)
            proxy.start()
            port = proxy.port
        setting.noop_ms = clients.round_trip_ms("127.0.0.1", port, setting.user,
                                                setting.password)
        for number in range(args.runs):
            print("  %s: run %d of %d" % (setting.name, number + 1, args.runs), flush=True)
            run = {}
            setting.runs.append(run)
            # The programs take turns at going first.
            shift = number % len(programs) if programs else 0
            try:
                measure_clients(setting, port, args, run)
                for program in programs[shift:] + programs[:shift]:
                    measure_program(setting, port, program, args, run)
            except (OSError, clients.ProtocolError, RuntimeError) as failure:
                setting.notes.append("run %d failed: %s" % (number + 1, failure))
    finally:
        if proxy:
            proxy.stop()


def median(values):
    return statistics.median(values) if values else None


def ratio_text(name, numerator, denominator, goal):
    if numerator is None or denominator is None or denominator <= 0:
        return "%s n/a" % name
    value = numerator / denominator
    if goal is None:
        return "%s %.2f" % (name, value)
    return "%s %.2f (goal <= %.1f: %s)" % (name, value, goal, "met" if value <= goal else "MISSED")


def report_program(setting, program, header_bytes, seq, pipe):
    name = program.name
    own = median(setting.times(name))
    # The "at least as fast as the plain client" goal was set for loopback; behind a delay
    # any client that pipelines wins by far, so there the ratio is only shown.
    seq_goal = 1.0 if setting.round_trip_ms == 0 else None
    print("ratio " + ratio_text("%s/sequential" % name, own, seq, seq_goal))
    # Against the raw pipelining client: on loopback every byte of work counts, behind a
    # delay the waits do.
    pipe_goal = 2.0 if setting.round_trip_ms == 0 else 1.5
    print("ratio " + ratio_text("%s/pipelining" % name, own, pipe, pipe_goal))
    # Each run measures the two close together; on a machine whose speed drifts, the ratio
    # within each run says more than the ratio of the medians.
    paired = [v / p for v, p in setting.paired(name, "pipelining")]
    if paired:
        within = median(paired)
        print("ratio %s/pipelining within each run: median %.2f (goal <= %.1f: %s; runs: %s)"
              % (name, within, pipe_goal, "met" if within <= pipe_goal else "MISSED",
                 " ".join("%.2f" % r for r in paired)))
    rss = median(setting.rss.get(name, []))
    footprint = setting.footprint.get(name)
    if rss and header_bytes:
        # The goal is about the memory that holding the messages takes, so the program's
        # own footprint (a check with no account) is taken off; the total is shown too.
        limit = 3 * header_bytes
        print("memory: %s peak %.1f MB, of it %s its own footprint"
              % (name, rss / MB, "%.1f MB" % (footprint / MB) if footprint else "n/a"))
        if footprint:
            held = rss - footprint
            print("memory: %s for the messages %.1f MB = %.2f x header bytes, 3 x header "
                  "bytes %.1f MB (goal under: %s)"
                  % (name, held / MB, held / header_bytes, limit / MB,
                     "met" if held < limit else "MISSED"))
    else:
        print("memory: %s n/a" % name)


def report(setting, programs):
    header_bytes = setting.header_bytes.get("pipelining") or setting.header_bytes.get("sequential")
    print()
    print("== %s: %d messages, NOOP round trip %s, header bytes %s =="
          % (setting.name, setting.messages,
             "%.2f ms" % setting.noop_ms if setting.noop_ms is not None else "n/a",
             "%.2f MB" % (header_bytes / MB) if header_bytes else "n/a"))
    width = max([12] + [len(p.name) for p in programs])
    print("%-*s %10s   %s" % (width, "client", "median s", "runs (s)"))
    for name in ["sequential", "pipelining"] + [p.name for p in programs]:
        values = setting.times(name)
        print("%-*s %10s   %s" % (width, name, "%.3f" % median(values) if values else "-",
                                  " ".join("%.3f" % v for v in values)))
    seq, pipe = median(setting.times("sequential")), median(setting.times("pipelining"))
    print("ratio " + ratio_text("sequential/pipelining", seq, pipe, None))
    for program in programs:
        report_program(setting, program, header_bytes, seq, pipe)
    for note in dict.fromkeys(setting.notes):
        count = setting.notes.count(note)
        print("note: " + note + (" (%d times)" % count if count > 1 else ""))


def _stop_on_signal(signum, _frame):
    raise SystemExit("stopped by signal %d" % signum)


def main():
    args = parse_arguments()
    programs = [] if args.clients_only else find_programs(args)
    if not args.clients_only and not programs:
        print("measuring the clients only")
    if len(programs) > 1:
        for program in programs:
            print("%s = %s" % (program.name, program.path))
    signal.signal(signal.SIGTERM, _stop_on_signal)
    settings = build_settings(args)
    with tempfile.TemporaryDirectory(prefix="vantrel-check-bench-") as folder:
        server = DovecotServer(folder)
        try:
            fill_mailboxes(server, settings)
            server.start()
            print("dovecot %s on 127.0.0.1:%d" % (folder, server.port))
            for setting in settings:
                run_setting(setting, server, programs, args)
        except (OSError, RuntimeError, clients.ProtocolError) as failure:
            print("bench stopped: %s" % failure)
            traceback.print_exc(limit=3)
        finally:
            server.stop()
    for setting in settings:
        report(setting, programs)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("interrupted")
        sys.exit(0)

"""The two reference POP3 clients a whole check is measured against.

Both log in, read LIST and UIDL and then the header block plus a few body lines of every
message with TOP. The sequential one waits for each reply before it sends the next command
(one round trip per message); the pipelining one keeps many TOP commands in flight, which is
the lower bound for any client that reads every header.
"""

import poplib
import socket
import time

MAX_LINE = 64 * 1024          # no sane status line is longer
MAX_REPLY = 64 * 1024 * 1024  # nor a multi-line reply to LIST, UIDL or TOP of this mailbox


class ProtocolError(Exception):
    pass


class CheckResult:
    def __init__(self, seconds, messages, header_bytes):
        self.seconds = seconds
        self.messages = messages
        self.header_bytes = header_bytes


def _message_numbers(list_lines):
    numbers = []
    for line in list_lines:
        fields = line.split()
        if not fields or not fields[0].isdigit():
            raise ProtocolError("odd LIST line %r" % line[:80])
        numbers.append(int(fields[0]))
    return numbers


def sequential_check(host, port, user, password, lines=25, timeout=60.0):
    """LIST, UIDL, then TOP n `lines` for every message, one command at a time."""
    started = time.perf_counter()
    client = poplib.POP3(host, port, timeout=timeout)
    try:
        client.user(user)
        client.pass_(password)
        _reply, list_lines, _size = client.list()
        client.uidl()
        header_bytes = 0
        numbers = _message_numbers(list_lines)
        for number in numbers:
            _reply, top_lines, _size = client.top(number, lines)
            # poplib has undone the dot-stuffing; count the lines as they travel, with CR LF.
            header_bytes += sum(len(line) + 2 for line in top_lines)
        client.quit()
    finally:
        client.close()
    return CheckResult(time.perf_counter() - started, len(numbers), header_bytes)


def unstuff(body):
    """Undoes POP3 dot-stuffing of a multi-line body (lines kept with their CR LF)."""
    if body.startswith(b"."):
        body = body[1:]
    return body.replace(b"\r\n.", b"\r\n")


class ReplyReader:
    """Splits a byte stream of POP3 replies into status lines and multi-line bodies.

    Works on whatever chunks the socket hands over: a terminator or a status line may be
    split anywhere."""

    def __init__(self, receive, compact_after=1024 * 1024):
        self._receive = receive
        self._buffer = bytearray()
        self._pos = 0
        self._compact_after = compact_after

    def _fill(self):
        chunk = self._receive(256 * 1024)
        if not chunk:
            raise ProtocolError("the server closed the connection")
        self._buffer += chunk

    def status_line(self):
        # Consumed bytes are dropped only here, between replies: inside body() positions
        # into the buffer are held across reads.
        if self._pos > self._compact_after:
            del self._buffer[:self._pos]
            self._pos = 0
        while True:
            end = self._buffer.find(b"\r\n", self._pos)
            if end >= 0:
                line = bytes(self._buffer[self._pos:end])
                self._pos = end + 2
                return line
            if len(self._buffer) - self._pos > MAX_LINE:
                raise ProtocolError("status line longer than %d bytes" % MAX_LINE)
            self._fill()

    def body(self):
        """The multi-line body after a +OK status line, unstuffed, without the terminator."""
        start = self._pos
        while len(self._buffer) - start < 3:
            self._fill()
        if self._buffer[start:start + 3] == b".\r\n":
            self._pos = start + 3
            return b""
        search = start
        while True:
            end = self._buffer.find(b"\r\n.\r\n", search)
            if end >= 0:
                self._pos = end + 5
                return unstuff(bytes(self._buffer[start:end + 2]))
            if len(self._buffer) - start > MAX_REPLY:
                raise ProtocolError("multi-line reply longer than %d bytes" % MAX_REPLY)
            search = max(start, len(self._buffer) - 4)
            self._fill()

    def ok_status(self, what):
        line = self.status_line()
        if not line.startswith(b"+OK"):
            raise ProtocolError("%s: %r" % (what, line[:200]))
        return line


class PipelinedConnection:
    def __init__(self, host, port, timeout):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.reader = ReplyReader(self.sock.recv)
        self.reader.ok_status("greeting")

    def command(self, text):
        self.sock.sendall(text.encode("ascii") + b"\r\n")
        return self.reader.ok_status(text.split()[0])

    def close(self):
        self.sock.close()


def pipelined_check(host, port, user, password, lines=25, batch=64, timeout=60.0):
    """LIST, UIDL, then every TOP with up to two batches of `batch` commands in flight."""
    started = time.perf_counter()
    conn = PipelinedConnection(host, port, timeout)
    try:
        conn.command("USER " + user)
        conn.command("PASS " + password)
        # LIST and UIDL go out together: the second needs nothing from the first.
        conn.sock.sendall(b"LIST\r\nUIDL\r\n")
        conn.reader.ok_status("LIST")
        numbers = _message_numbers(conn.reader.body().decode("ascii").splitlines())
        conn.reader.ok_status("UIDL")
        conn.reader.body()
        batches = [numbers[i:i + batch] for i in range(0, len(numbers), batch)]
        header_bytes = 0

        def send(index):
            if index < len(batches):
                conn.sock.sendall(b"".join(b"TOP %d %d\r\n" % (n, lines) for n in batches[index]))

        send(0)
        for index, current in enumerate(batches):
            # The next batch is written before this one is read, so the server never idles
            # waiting for commands while we parse.
            send(index + 1)
            for number in current:
                conn.reader.ok_status("TOP %d" % number)
                header_bytes += len(conn.reader.body())
        conn.command("QUIT")
    finally:
        conn.close()
    return CheckResult(time.perf_counter() - started, len(numbers), header_bytes)


def round_trip_ms(host, port, user, password, samples=20, timeout=30.0):
    """Median NOOP round trip of a logged-in session, to show what a setting really costs."""
    conn = PipelinedConnection(host, port, timeout)
    try:
        conn.command("USER " + user)
        conn.command("PASS " + password)
        times = []
        for _ in range(samples):
            started = time.perf_counter()
            conn.command("NOOP")
            times.append((time.perf_counter() - started) * 1000.0)
        conn.command("QUIT")
    finally:
        conn.close()
    times.sort()
    return times[len(times) // 2]

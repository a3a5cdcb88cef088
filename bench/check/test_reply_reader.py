"""Checks of the pipelining client's reply splitting, which must hold however the socket
cuts the stream. Run with: python3 -m unittest discover -s bench/check"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from check.clients import ProtocolError, ReplyReader  # noqa: E402

# A stream of replies and what the reader must make of it: (kind, expected).
STREAM = (b"+OK 2 messages\r\n"
          b"1 120\r\n2 88\r\n.\r\n"                         # LIST body
          b"+OK\r\n.\r\n"                                    # empty multi-line body
          b"+OK top follows\r\n"
          b"..leading dot\r\nplain\r\n...\r\n.\r\n"          # stuffed lines, one of them "."
          b"-ERR no such message\r\n"
          b"+OK\r\nSubject: x\r\n\r\n.\r\n")                 # a header block with its blank line
EXPECTED = [("status", b"+OK 2 messages"), ("body", b"1 120\r\n2 88\r\n"),
            ("status", b"+OK"), ("body", b""),
            ("status", b"+OK top follows"), ("body", b".leading dot\r\nplain\r\n..\r\n"),
            ("status", b"-ERR no such message"),
            ("status", b"+OK"), ("body", b"Subject: x\r\n\r\n")]


def chunked(data, size):
    chunks = [data[i:i + size] for i in range(0, len(data), size)]

    def receive(_limit):
        return chunks.pop(0) if chunks else b""
    return receive


class ReplyReaderTest(unittest.TestCase):
    def test_every_chunk_size_gives_the_same_replies(self):
        # compact_after 0 drops consumed bytes at every chance, as a long session does.
        for size, compact_after in [(s, c) for s in list(range(1, 12)) + [len(STREAM)]
                                    for c in (0, 1 << 20)]:
            with self.subTest(chunk=size, compact_after=compact_after):
                reader = ReplyReader(chunked(STREAM, size), compact_after)
                got = [(kind, reader.status_line() if kind == "status" else reader.body())
                       for kind, _ in EXPECTED]
                self.assertEqual(got, EXPECTED)

    def test_a_closed_connection_inside_a_body_is_an_error(self):
        reader = ReplyReader(chunked(b"+OK\r\nSubject: cut\r\n", 4))
        reader.status_line()
        with self.assertRaises(ProtocolError):
            reader.body()


if __name__ == "__main__":
    unittest.main()

"""Fills a maildir with varied, realistic messages, fast.

The files go straight into cur/ with S= (size on disk, LF line ends) and W= (size with CR LF
line ends, what LIST reports) in their names, so that Dovecot never has to open a file to
answer LIST or UIDL: the server side of a check then costs what a real, settled mailbox
costs.
"""

import base64
import os
import random
import time

# Display names and subject texts per charset. Each text must be encodable in its charset.
_CHARSET_TEXTS = {
    "utf-8": ["Grüße aus Zürich — Angebot", "Ваш заказ отправлен ✓", "日本語の件名テスト",
              "Ελληνικά και Français mélangés", "Zażółć gęślą jaźń"],
    "iso-8859-1": ["Réunion de l'équipe à Genève", "Größe der Übertragung", "Año nuevo, señor"],
    "iso-8859-2": ["Zażółć gęślą jaźń", "Příliš žluťoučký kůň", "Árvíztűrő tükörfúrógép"],
    "koi8-r": ["Счёт на оплату за март", "Привет из Москвы", "Срочно: отчёт"],
    "windows-1251": ["Новые поступления", "Добрый день, коллеги", "Квартальный отчёт"],
    "iso-2022-jp": ["会議のお知らせ", "ご注文ありがとうございます", "週末のセール"],
    "gb2312": ["会议通知", "您的订单已发货", "周末促销活动"],
    "iso-8859-7": ["Καλημέρα από την Αθήνα", "Προσφορά εβδομάδας"],
}
_ASCII_SUBJECTS = ["Quarterly report", "Re: lunch on Friday?", "Your invoice #{n}",
                   "Fwd: meeting notes", "Build {n} failed", "[list] Weekly digest",
                   "Password reset requested", "Special offer just for you!!!"]
_FIRST = ["Anna", "Boris", "Chloé", "Dmitri", "Erika", "Farid", "Grete", "Hiro", "Ines",
          "Jonas", "Katya", "Lars", "Mei", "Nils", "Olga", "Pavel", "Quinn", "Rosa"]
_LAST = ["Andersen", "Bauer", "Costa", "Dubois", "Eriksen", "Fischer", "Garcia", "Hansen",
         "Ivanova", "Jensen", "Kowalski", "Larsen", "Müller", "Novak", "Orlov", "Petrov"]
_DOMAINS = ["example.com", "example.org", "mail.example.net", "corp.example", "lists.example"]
_WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
          "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud "
          "exercitation ullamco laboris nisi aliquip ex ea commodo consequat").split()
_ZONES = ["+0000", "+0100", "+0200", "-0500", "-0800", "+0530", "+0900", "-0330"]
_DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def _q_encode(raw):
    out = []
    for byte in raw:
        ch = chr(byte)
        if ch == " ":
            out.append("_")
        elif ch.isascii() and (ch.isalnum() or ch in "!*+-/"):
            out.append(ch)
        else:
            out.append("=%02X" % byte)
    return "".join(out)


def encoded_word(text, charset, mode):
    raw = text.encode(charset)
    if mode == "B":
        payload = base64.b64encode(raw).decode("ascii")
    else:
        payload = _q_encode(raw)
    return "=?%s?%s?%s?=" % (charset, mode, payload)


class MessageFactory:
    """Makes message texts (LF line ends) from a seeded random source, so that two runs
    build the same mailbox."""

    def __init__(self, seed=4242):
        self._rng = random.Random(seed)

    def _address(self):
        rng = self._rng
        first, last = rng.choice(_FIRST), rng.choice(_LAST)
        local = ("%s.%s" % (first, last)).lower().encode("ascii", "ignore").decode()
        return "%s@%s" % (local or "user", rng.choice(_DOMAINS)), "%s %s" % (first, last)

    def _mailbox(self):
        rng = self._rng
        address, name = self._address()
        style = rng.randrange(5)
        if style == 0:
            return address
        if style == 1:
            return "<%s>" % address
        if style == 2 or name.isascii():
            return '"%s" <%s>' % (name, address)
        charset = rng.choice(["utf-8", "iso-8859-1"])
        return "%s <%s>" % (encoded_word(name, charset, rng.choice("BQ")), address)

    def _subject(self, n):
        rng = self._rng
        kind = rng.randrange(4)
        if kind == 0:
            return rng.choice(_ASCII_SUBJECTS).format(n=n)
        charset = rng.choice(list(_CHARSET_TEXTS))
        text = rng.choice(_CHARSET_TEXTS[charset])
        mode = "B" if charset in ("iso-2022-jp", "gb2312", "koi8-r") else rng.choice("BQ")
        word = encoded_word(text, charset, mode)
        if kind == 1:
            return word
        if kind == 2:
            return "Re: " + word + " (" + str(n) + ")"
        # Two adjacent encoded words: the white space between them is not part of the text.
        return word + "\n " + encoded_word(rng.choice(_CHARSET_TEXTS["utf-8"]), "utf-8", "B")

    def _date(self, n):
        rng = self._rng
        stamp = 1700000000 - n * 617 - rng.randrange(600)
        t = time.gmtime(stamp)
        return "%s, %d %s %d %02d:%02d:%02d %s" % (
            _DAYS[t.tm_wday], t.tm_mday, _MONTHS[t.tm_mon - 1], t.tm_year,
            t.tm_hour, t.tm_min, t.tm_sec, rng.choice(_ZONES))

    def _received(self, n):
        rng = self._rng
        hops = []
        for hop in range(rng.randrange(2, 5)):
            hops.append(
                "Received: from relay%d.%s (relay%d.%s [192.0.2.%d])\n"
                "\tby mx%d.example.net (Postfix) with ESMTPS id %08X%d\n"
                "\tfor <inbox@example.net>; %s\n"
                % (hop, rng.choice(_DOMAINS), hop, rng.choice(_DOMAINS), rng.randrange(1, 255),
                   hop, rng.getrandbits(32), n, self._date(n)))
        return "".join(hops)

    def _to_list(self):
        boxes = [self._mailbox() for _ in range(self._rng.randrange(1, 7))]
        return ",\n ".join(boxes)

    def _text_lines(self, count):
        rng = self._rng
        lines = []
        for i in range(count):
            if rng.randrange(17) == 0:
                # Lines with a leading dot travel dot-stuffed: the clients must undo it.
                lines.append("." * rng.randrange(1, 4) + " dotted line %d" % i)
            else:
                lines.append(" ".join(rng.choice(_WORDS) for _ in range(rng.randrange(4, 13))))
        return lines

    def _fill_to(self, lines, budget):
        count = 0
        while budget > 0 and count < 200:
            line = " ".join(self._rng.choice(_WORDS) for _ in range(self._rng.randrange(6, 14)))
            lines.append(line)
            budget -= len(line) + 1
            count += 1
        return lines

    def message(self, n):
        rng = self._rng
        target = rng.randrange(1024, 8 * 1024 - 160)  # the last filler line may overshoot
        boundary = "=_bnd_%08x_%d" % (rng.getrandbits(32), n)
        head = (self._received(n)
                + "Return-Path: <bounce-%d@%s>\n" % (n, rng.choice(_DOMAINS))
                + "From: %s\n" % self._mailbox()
                + "To: %s\n" % self._to_list()
                + ("Cc: %s\n" % self._to_list() if rng.randrange(3) == 0 else "")
                + "Subject: %s\n" % self._subject(n)
                + "Date: %s\n" % self._date(n)
                + "Message-ID: <%d.%08x@bench.example>\n" % (n, rng.getrandbits(32))
                + "MIME-Version: 1.0\n")
        kind = rng.randrange(3)
        if kind == 0:
            body_lines = self._text_lines(rng.randrange(5, 40))
            head += "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit\n"
            body = body_lines
        elif kind == 1:
            text = self._text_lines(rng.randrange(5, 30))
            html = ["<html><body>"] + ["<p>%s</p>" % line for line in text] + ["</body></html>"]
            head += 'Content-Type: multipart/alternative; boundary="%s"\n' % boundary
            body = (["This is a multi-part message in MIME format.", "", "--" + boundary,
                     "Content-Type: text/plain; charset=utf-8",
                     "Content-Transfer-Encoding: 8bit", ""] + text
                    + ["", "--" + boundary, "Content-Type: text/html; charset=utf-8",
                       "Content-Transfer-Encoding: 8bit", ""] + html + ["", "--" + boundary + "--"])
        else:
            text = self._text_lines(rng.randrange(3, 20))
            head += 'Content-Type: multipart/mixed; boundary="%s"\n' % boundary
            body = (["--" + boundary, "Content-Type: text/plain; charset=utf-8", ""] + text
                    + ["", "--" + boundary,
                       'Content-Type: application/octet-stream; name="data%d.bin"' % n,
                       "Content-Transfer-Encoding: base64",
                       'Content-Disposition: attachment; filename="data%d.bin"' % n, ""])
            used = len(head) + sum(len(line) + 1 for line in body)
            raw = rng.randbytes(max(64, (target - used) * 3 // 4))
            encoded = base64.b64encode(raw).decode("ascii")
            body += [encoded[i:i + 76] for i in range(0, len(encoded), 76)]
            body += ["--" + boundary + "--"]
        if kind != 2:
            used = len(head) + sum(len(line) + 1 for line in body)
            insert_at = len(body) if kind == 0 else body.index("", 6)
            filler = self._fill_to([], target - used)
            body[insert_at:insert_at] = filler
        return (head + "\n" + "\n".join(body) + "\n").encode("utf-8")


def fill_maildir(maildir, count, seed=4242, owner=None):
    """Writes `count` messages into maildir/cur and returns (count, total CR LF bytes)."""
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    factory = MessageFactory(seed)
    cur = os.path.join(maildir, "cur")
    total_vsize = 0
    base = 1700000000
    for n in range(1, count + 1):
        data = factory.message(n)
        size = len(data)
        vsize = size + data.count(b"\n")
        total_vsize += vsize
        name = "%d.M%dP%d.vbench,S=%d,W=%d:2," % (base + n, n, 4242, size, vsize)
        path = os.path.join(cur, name)
        with open(path, "wb") as out:
            out.write(data)
        os.utime(path, (base + n, base + n))
        if owner:
            os.chown(path, *owner)
    if owner:
        for root, dirs, _files in os.walk(maildir):
            for d in dirs:
                os.chown(os.path.join(root, d), *owner)
    return count, total_vsize

#pragma once

#include <QByteArray>

// A nested multipart message: a koi8-r text part in base64 and an HTML part inside an
// alternative, then a text attachment that must never reach a preview.
inline const QByteArray kNestedWithAttachment =
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=koi8-r\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n"
    "8NLJ18XU\r\n"
    "--inner\r\n"
    "Content-Type: text/html; charset=koi8-r\r\n\r\n"
    "<p>HTML <b>part</b></p>\r\n"
    "--inner--\r\n"
    "--outer\r\n"
    "Content-Type: text/plain; name=\"notes.txt\"\r\n"
    "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n"
    "U0VDUkVUIEFUVEFDSE1FTlQ=\r\n"
    "--outer--\r\n";

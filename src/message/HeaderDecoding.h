#pragma once

#include <QByteArray>
#include <QString>

class TCharsetDecoder;

// Decoding of header texts: RFC 2047 encoded words (Q and B), numeric character references
// and raw 8-bit text, plus the charset lookup of a message.

// A possibly folded header value (the Subject).
QString DecodeHeaderText(const QByteArray &text, TCharsetDecoder &decoder);
// One header value (From).
QString DecodeHeaderLine(const QByteArray &line, TCharsetDecoder &decoder);

// "=XX" escapes into bytes; an escape with a non-hex digit gives byte 0. With underscoreIsSpace
// every "_" becomes a blank (the Q encoding of encoded words).
QByteArray QDecode(const QByteArray &text, bool underscoreIsSpace = false);
// Standard base64; an empty text or one whose length is not a multiple of 4 gives nothing.
QByteArray Base64Decode(const QByteArray &text);

// 0: every byte is ASCII; 1: valid UTF-8 with non-ASCII characters; 2: not valid UTF-8.
int Utf8Class(const QByteArray &text);
inline bool IsUTF8(const QByteArray &text)
{
  return Utf8Class(text) == 1;
}

// Raw 8-bit header or body bytes of unknown charset as text: UTF-8 when they are valid
// UTF-8, otherwise each byte as the Latin-1 character of that value.
QString AnsiToText(const QByteArray &bytes);

// The charset parameter of the first Content-Type header (of the message or of a body part
// inside the text) that has one; empty if none.
QByteArray GetCharset(const QByteArray &text);

// "&#1234;&#56;..." lists as the header decoders see them.
bool IsReferenceList(const QByteArray &bytes);
QString DecodeReferences(const QByteArray &bytes);

#pragma once

#include <QByteArray>

class QTextDocument;

// Reads the small rich-text subset that rule descriptions are written in into document: the
// header groups (font table and "\*" destinations are skipped), \par, \line, \tab, \uN with
// its fallback characters (\ucN), \'hh bytes, escaped braces and backslashes, and the bold,
// italic and underline words a language file may use. Other control words are ignored.
// Bytes stand for the characters of the same code (the writer escapes everything above).
void ReadRtf(const QByteArray &rtf, QTextDocument &document);

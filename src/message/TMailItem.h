#pragma once

#include "message/TCharsetDecoder.h"

#include <QByteArray>
#include <QString>

#include <array>

class TPOP3Thread;

// Classification of an entry; the numeric order is the sort order of the Kind column.
enum TMailKind : int { kindGood = 1, kindUndecided = 2, kindBad = 3 };

// Deletion mark of an entry; also the row's image index in the message list.
enum TMailMark : int { markNone = -1, markDelete = 1, markViewedLine = 40 };

// Who classified or marked an entry last. The rules leave a user's mark alone.
enum TMailDecision : int { decNone = 0, decRule = 1, decUser = 2 };

// One message found on a server by a check, or the "viewed messages" line of a mailbox.
// A plain record: the session that produced it owns it; the message lists only refer to it.
class TMailItem
{
public:
  // Column numbers of the message list (0 is the unlabelled first column).
  enum Column : int {
    colCaption = 0,
    colKind = 1,
    colSize = 2,
    colTime = 3,
    colFrom = 4,
    colTo = 5,
    colSubject = 6,
    colMailbox = 7,
    colNote = 8,
    colPreview = 9,
  };

  // What a search keystroke and a sort by number read of every entry comes first, within one
  // cache line: each entry read costs a wait for memory in a long list.
  QString From;    // sender display text, decoded, quotes removed, trimmed
  QString Subject; // decoded, tabs and line breaks turned into blanks, trimmed
  // The entry's row in the search texts and sort keys of the lists showing it (TListTexts);
  // -1 for none. A copy of the entry is known to have no row there.
  int ListRow = -1;
  int Mark = markNone;
  int Size = 0;    // size in bytes from the LIST reply
  int Kind = 0;    // TMailKind, set by the rules
  double Time = 0; // local arrival time, days since 30 Dec 1899; 0 when unknown
  QString ToList;  // every address of the To header, last first, joined by ", "
  QString Address; // the sender's bare e-mail address; empty if none
  QByteArray Text; // raw text received: header block plus the fetched body lines
  int MsgNum = 0;  // message number on the server in this check
  QString UIDL;    // unique id from the UIDL reply
  QString Note;    // rule name with the matched value, or the user-decision text
  int Decision = decNone;
  TPOP3Thread *Session = nullptr; // not owned
  int Lines = 0;                  // body lines requested for this entry
  int TextLength = 0;             // length of Text after more lines were loaded; 0 until then
  QString MailboxGUID;
  QString MailboxName; // the account's name, as the check that found the entry knew it
  int StateImage = -1; // 0 when the top-level Content-Type is "multipart/mixed;"
  QString Caption;     // column 0: empty for messages, the line's text for a viewed line
  // Display texts of columns 1 to 8: Columns[0] is column 1 (Kind) ... Columns[7] column 8.
  std::array<QString, 8> Columns;
  int HiddenCount = 0; // viewed line only: messages of the mailbox not listed

  bool IsViewedLine() const { return Mark == markViewedLine; }

  // The one-line decoded text ("Text Preview" column). A check only notes how to make it (see
  // DeferPreview); it is made the first time it is read and kept from then on.
  const QString &Preview() const;
  // The same text in UTF-8 for a reader that only passes it on (the command line's output):
  // one still to be made is made for the call and not kept, as reading Preview would keep it.
  QByteArray PreviewUtf8() const;
  // The preview is to be made from Text, in the display mode and with the charset in force
  // now, which is what making it now would use. Takes the decoder on as making it would.
  void DeferPreview(int mode, TCharsetDecoder &decoder);
  // Makes the preview from Text now, as DeferPreview and a later read would make it, and
  // keeps it in UTF-8: for a client that reads every preview once and keeps no texts.
  void MakePreviewNow(int mode, TCharsetDecoder &decoder);
  // Replaces Text (more lines were loaded). The preview stays the one of the first text.
  void ReplaceText(const QByteArray &text);

  // The text of list column 0 to 9; empty for any other column.
  QString ColumnText(int column) const;
  // Sets the text of column 1 to 8 (Kind ... Note); other columns are ignored.
  void SetColumnText(int column, const QString &text);

private:
  // Makes the preview from Text, on any thread.
  QString MakePreview() const;

  mutable QString m_preview;
  mutable QByteArray m_previewUtf8; // made on arrival; turns into m_preview once that is read
  mutable bool m_previewPending = false;
  int m_previewMode = 0;                            // the display mode to make it in
  mutable TCharsetDecoder::TState m_previewCharset; // the charset in force when the text arrived
};

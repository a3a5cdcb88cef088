#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCharsetDecoder;
class TMailItem;
class TMessageLists;
class TPOP3Thread;

// What a POP3 session knows about one message whose top lines have arrived.
struct TMessageSource {
  QByteArray Text; // the received lines, each followed by CR LF
  TPOP3Thread *Session = nullptr;
  QString MailboxName; // display name of the account
  QString MailboxGUID; // identifier of the account
  int MsgNum = 0;
  int Size = 0; // from the LIST reply
  QString UIDL; // from the UIDL reply
};

// What becomes of a message's text once the message is parsed and classified.
enum class TTextKeeping {
  Kept,        // the entry keeps it, and its preview is made when first read (a window)
  PreviewOnly, // the preview is made at once and the text is let go (the JSON lines)
  None,        // the text is let go and no preview is made (the command line's table)
};

// Settings in force when a message is parsed ("MsgLines", "DecodeText", "ResortOnAdding").
struct TParseSettings {
  int MsgLines = 25;
  int DecodeText = 0;
  bool ResortOnAdding = false;
  TTextKeeping Texts = TTextKeeping::Kept;
};

// Steps that other parts of the program fill in. Either may be left empty.
struct TParseHooks {
  // The rules classify the new entry (resetting Kind and Note first).
  std::function<void(TMailItem &entry)> EvaluateNewMessage;
  // The seen-message records learn the message's UIDL.
  std::function<void(const QString &mailboxName, const QString &uidl)> RecordSeen;
};

// The owning list of a session's entries.
using TMailItemOwner = std::vector<std::unique_ptr<TMailItem>>;

// Everything the parser needs besides the message itself.
struct TParseContext {
  TMessageLists &Lists;
  TCharsetDecoder &Decoder;
  TParseSettings Settings;
  TParseHooks Hooks;
};

// Turns one received header block into an entry: parses and decodes its headers, makes its
// one-line preview, has it classified and recorded as seen, hands it to owner and adds it to
// the message lists. Never rejects a message. Returns the new entry (owned by owner).
TMailItem *AddWithParsing(const TMessageSource &source, TMailItemOwner &owner,
                          TParseContext &context);

// Fills the entry's column texts 2 to 8 from its fields (locale number and date formats).
void FillColumnTexts(TMailItem &entry, const QString &mailboxName);

#include "message/AddWithParsing.h"

#include "message/HeaderDecoding.h"
#include "message/HeaderParsing.h"
#include "message/MessageCompare.h"
#include "message/MessagePreview.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"

#include <QLocale>

namespace {

const QLatin1String kCrLf("\r\n");

// Most senders encode a subject once; a few encode it twice. A subject that keeps changing
// after this many rounds is hostile, and what we have by then is as good as it gets.
constexpr int kMaxSubjectRounds = 8;

QString ParseFrom(const QByteArray &text, TCharsetDecoder &decoder)
{
  const QByteArray header = FindHeader(text, "from:");
  QString from = header.contains("=?") ? DecodeHeaderLine(header, decoder) : AnsiToText(header);
  from.remove(QLatin1Char('"'));
  from.replace(kCrLf, QLatin1String(" "));
  return from;
}

bool NeedsSubjectDecoding(const QString &subject)
{
  return subject.contains(QLatin1String("=?"))
         || subject.trimmed().startsWith(QLatin1String("&#"));
}

QString ParseSubject(const QByteArray &text, TCharsetDecoder &decoder)
{
  const QByteArray header = FindHeader(text, "subject:");
  QString subject = AnsiToText(header);
  bool decoded = false;
  for (int round = 0; round < kMaxSubjectRounds && NeedsSubjectDecoding(subject); ++round) {
    const QString before = subject;
    subject = DecodeHeaderText(decoded ? subject.toUtf8() : header, decoder);
    decoded = true;
    if (subject == before)
      break;
  }
  subject.replace(kCrLf, QLatin1String(" "));
  subject.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return subject.trimmed();
}

// Falls back on the Return-Path address when the From header has none.
void FillSenderAddress(TMailItem &entry, const QByteArray &text)
{
  entry.From = entry.From.trimmed();
  entry.Address = ExtractAddress(entry.From);
  if (!entry.Address.isEmpty())
    return;
  entry.Address = ExtractAddress(AnsiToText(FindHeader(text, "return-path:")));
  if (!entry.Address.isEmpty())
    entry.From = entry.From + QLatin1String(" <") + entry.Address + QLatin1String(">");
}

QString ParseToList(const QByteArray &text)
{
  QString list = ExtractAllAddresses(AnsiToText(FindHeader(text, "to:"))).trimmed();
  list.replace(kCrLf, QLatin1String(", "));
  return list;
}

// Arrival time from the topmost Received header: its text after the last ";".
double ParseArrivalTime(const QByteArray &text)
{
  const QByteArray received = FindHeader(text, "Received:");
  const qsizetype semicolon = received.lastIndexOf(';');
  const QByteArray date = semicolon < 0 ? received.left(50) : received.mid(semicolon + 1, 50);
  return ParseMessageDate(AnsiToText(date.trimmed()));
}

bool IsMultipartMixed(const QByteArray &text)
{
  return FindHeader(text, "Content-Type:").trimmed().toLower().startsWith("multipart/mixed;");
}

void AddToLists(TMailItem *entry, TParseContext &context)
{
  TMessageLists &lists = context.Lists;
  const int before = lists.ShownMessages.Count();
  lists.AddMessage(entry, false);
  if (lists.ShownMessages.Count() == before)
    return;
  if (context.Settings.ResortOnAdding) {
    lists.SortShown();
    if (lists.RepaintView)
      lists.RepaintView();
  } else if (lists.ClearSortIndicator) {
    lists.ClearSortIndicator();
  }
}

} // namespace

TMailItem *AddWithParsing(const TMessageSource &source, TMailItemOwner &owner,
                          TParseContext &context)
{
  auto entry = std::make_unique<TMailItem>();
  const QByteArray &text = source.Text;
  TCharsetDecoder &decoder = context.Decoder;

  entry->From = ParseFrom(text, decoder);
  entry->Subject = ParseSubject(text, decoder);
  FillSenderAddress(*entry, text);
  entry->ToList = ParseToList(text);
  entry->Text = text;
  entry->Time = ParseArrivalTime(text);
  entry->Session = source.Session;
  entry->MailboxGUID = source.MailboxGUID;
  entry->MsgNum = source.MsgNum;
  entry->Size = source.Size;
  entry->Lines = context.Settings.MsgLines;
  entry->UIDL = source.UIDL;
  entry->DeferPreview(context.Settings.DecodeText, decoder);
  if (context.Hooks.RecordSeen)
    context.Hooks.RecordSeen(source.MailboxName, source.UIDL);
  if (IsMultipartMixed(text))
    entry->StateImage = 0;
  entry->SetColumnText(TMailItem::colKind, QStringLiteral("?"));
  if (context.Hooks.EvaluateNewMessage)
    context.Hooks.EvaluateNewMessage(*entry);

  TMailItem *added = entry.get();
  owner.push_back(std::move(entry));
  FillColumnTexts(*added, source.MailboxName);
  AddToLists(added, context);
  return added;
}

void FillColumnTexts(TMailItem &entry, const QString &mailboxName)
{
  const QLocale locale;
  entry.SetColumnText(TMailItem::colSize, locale.toString(qlonglong(entry.Size)));
  QDate date;
  QTime time;
  DaysToDateAndTime(entry.Time, date, time);
  entry.SetColumnText(TMailItem::colTime, locale.toString(date, QLocale::ShortFormat)
                                              + QLatin1Char(' ')
                                              + locale.toString(time, QLocale::ShortFormat));
  entry.SetColumnText(TMailItem::colFrom, entry.From);
  entry.SetColumnText(TMailItem::colTo, entry.ToList);
  entry.SetColumnText(TMailItem::colSubject, entry.Subject);
  entry.SetColumnText(TMailItem::colMailbox,
                      mailboxName + QLatin1String(" / ") + QString::number(entry.MsgNum));
  entry.SetColumnText(TMailItem::colNote, entry.Note);
}

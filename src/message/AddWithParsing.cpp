#include "message/AddWithParsing.h"

#include "message/HeaderDecoding.h"
#include "message/HeaderParsing.h"
#include "message/MessageCompare.h"
#include "message/MessagePreview.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"

#include <QLocale>
#include <QStringBuilder>

#include <array>
#include <optional>

namespace
{

const QLatin1String kCrLf("\r\n");

// Most senders encode a subject once; a few encode it twice. A subject that keeps changing
// after this many rounds is hostile, and what we have by then is as good as it gets.
constexpr int kMaxSubjectRounds = 8;

// The headers the parser reads, each the first of its name, found in one pass over the text.
struct THeaders {
  enum Key { keyFrom, keySubject, keyTo, keyReceived, keyContentType, keyReturnPath, keyCount };
  QByteArray Values[keyCount];

  explicit THeaders(const QByteArray &text)
  {
    static constexpr QByteArrayView kKeys[keyCount] = {
        "from:", "subject:", "to:", "received:", "content-type:", "return-path:"};
    FindHeaders(text, kKeys, Values, keyCount);
  }
  const QByteArray &operator[](Key key) const { return Values[key]; }
};

QString ParseFrom(const QByteArray &header, TCharsetDecoder &decoder)
{
  QString from = header.contains("=?") ? DecodeHeaderLine(header, decoder) : AnsiToText(header);
  from.remove(QLatin1Char('"'));
  from.replace(kCrLf, QLatin1String(" "));
  return from;
}

bool NeedsSubjectDecoding(const QString &subject)
{
  return subject.contains(QLatin1String("=?")) || subject.trimmed().startsWith(QLatin1String("&#"));
}

QString ParseSubject(const QByteArray &header, TCharsetDecoder &decoder)
{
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
void FillSenderAddress(TMailItem &entry, const QByteArray &returnPath)
{
  entry.From = entry.From.trimmed();
  entry.Address = ExtractAddress(entry.From);
  if (!entry.Address.isEmpty())
    return;
  entry.Address = ExtractAddress(AnsiToText(returnPath));
  if (!entry.Address.isEmpty())
    entry.From = entry.From + QLatin1String(" <") + entry.Address + QLatin1String(">");
}

QString ParseToList(const QByteArray &header)
{
  QString list = ExtractAllAddresses(AnsiToText(header)).trimmed();
  list.replace(kCrLf, QLatin1String(", "));
  // Every entry keeps it: no room left over from the appending.
  list.squeeze();
  return list;
}

// Arrival time from the topmost Received header: its text after the last ";".
double ParseArrivalTime(const QByteArray &received)
{
  const qsizetype semicolon = received.lastIndexOf(';');
  const QByteArray date = semicolon < 0 ? received.left(50) : received.mid(semicolon + 1, 50);
  return ParseMessageDate(AnsiToText(date.trimmed()));
}

bool IsMultipartMixed(const QByteArray &contentType)
{
  return contentType.trimmed().toLower().startsWith("multipart/mixed;");
}

void AddToLists(TMailItem *entry, TParseContext &context)
{
  TMessageLists &lists = context.Lists;
  const int before = lists.ShownMessages.Count();
  lists.AddMessage(entry, false);
  if (lists.ShownMessages.Count() == before)
    return;
  if (context.Settings.ResortOnAdding)
    lists.SortShown();
  else
    lists.ClearSortIndicator();
}

} // namespace

TMailItem *AddWithParsing(const TMessageSource &source, TMailItemOwner &owner,
                          TParseContext &context)
{
  auto entry = std::make_unique<TMailItem>();
  const QByteArray &text = source.Text;
  TCharsetDecoder &decoder = context.Decoder;

  const THeaders headers(text);
  entry->From = ParseFrom(headers[THeaders::keyFrom], decoder);
  entry->Subject = ParseSubject(headers[THeaders::keySubject], decoder);
  FillSenderAddress(*entry, headers[THeaders::keyReturnPath]);
  entry->ToList = ParseToList(headers[THeaders::keyTo]);
  entry->Text = text;
  entry->Time = ParseArrivalTime(headers[THeaders::keyReceived]);
  entry->Session = source.Session;
  entry->MailboxGUID = source.MailboxGUID;
  entry->MailboxName = source.MailboxName;
  entry->MsgNum = source.MsgNum;
  entry->Size = source.Size;
  entry->Lines = context.Settings.MsgLines;
  entry->UIDL = source.UIDL;
  if (context.Settings.Texts == TTextKeeping::Kept)
    entry->DeferPreview(context.Settings.DecodeText, decoder);
  else if (context.Settings.Texts == TTextKeeping::PreviewOnly)
    entry->MakePreviewNow(context.Settings.DecodeText, decoder);
  if (context.Hooks.RecordSeen)
    context.Hooks.RecordSeen(source.MailboxName, source.UIDL);
  if (IsMultipartMixed(headers[THeaders::keyContentType]))
    entry->StateImage = 0;
  entry->SetColumnText(TMailItem::colKind, QStringLiteral("?"));
  if (context.Hooks.EvaluateNewMessage)
    context.Hooks.EvaluateNewMessage(*entry);
  // The rules were the last to read it: a client that shows no message holds no texts, and
  // the next message's text takes the room of this one.
  if (context.Settings.Texts != TTextKeeping::Kept)
    entry->Text = QByteArray();

  TMailItem *added = entry.get();
  owner.push_back(std::move(entry));
  FillColumnTexts(*added, source.MailboxName);
  AddToLists(added, context);
  return added;
}

namespace
{

// The Time column's texts in the locale's short formats. Formatting through QLocale reads its
// format again for every call, and a check formats thousands of times: the text of the last
// day is kept, and the time of day by the minute when the short time format shows nothing
// finer than minutes; otherwise every time is formatted. Per thread: only the thread that
// parses fills them.
class TTimeColumnTexts
{
public:
  QString Text(const QLocale &locale, QDate date, QTime time)
  {
    if (!m_locale || !(*m_locale == locale)) {
      *this = TTimeColumnTexts();
      m_locale = locale;
      const QString format = locale.timeFormat(QLocale::ShortFormat);
      m_byMinute = !format.contains(QLatin1Char('s')) && !format.contains(QLatin1Char('z')) &&
                   !format.contains(QLatin1Char('t'));
    }
    if (date != m_date || m_dateText.isNull()) {
      m_date = date;
      m_dateText = locale.toString(date, QLocale::ShortFormat);
    }
    return m_dateText % QLatin1Char(' ') % TimeText(locale, time);
  }

private:
  QString TimeText(const QLocale &locale, QTime time)
  {
    if (!m_byMinute || !time.isValid())
      return locale.toString(time, QLocale::ShortFormat);
    QString &text = m_minutes[size_t(time.hour() * 60 + time.minute())];
    if (text.isNull())
      text = locale.toString(QTime(time.hour(), time.minute()), QLocale::ShortFormat);
    return text;
  }

  std::optional<QLocale> m_locale;
  bool m_byMinute = false;
  QDate m_date;
  QString m_dateText;
  std::array<QString, 24 * 60> m_minutes;
};

} // namespace

void FillColumnTexts(TMailItem &entry, const QString &mailboxName)
{
  thread_local TTimeColumnTexts timeTexts;
  const QLocale locale;
  entry.SetColumnText(TMailItem::colSize, locale.toString(qlonglong(entry.Size)));
  QDate date;
  QTime time;
  DaysToDateAndTime(entry.Time, date, time);
  // Joined in one allocation of the exact size: every entry keeps these texts.
  entry.SetColumnText(TMailItem::colTime, timeTexts.Text(locale, date, time));
  entry.SetColumnText(TMailItem::colFrom, entry.From);
  entry.SetColumnText(TMailItem::colTo, entry.ToList);
  entry.SetColumnText(TMailItem::colSubject, entry.Subject);
  entry.SetColumnText(TMailItem::colMailbox,
                      mailboxName % QLatin1String(" / ") % QString::number(entry.MsgNum));
  entry.SetColumnText(TMailItem::colNote, entry.Note);
}

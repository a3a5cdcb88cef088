/*
 * Raw messages go through AddWithParsing, and the tests check the entry that comes back, its
 * preview and its place in the lists. The fixture keeps one set of lists, decoder, context and
 * owner for a test, so successive Parse calls share state, above all the charset the decoder last
 * knew. The preview tests build further contexts, each with a decoder of its own, to compare
 * previews made at different moments. Expected times and column texts depend on the default locale
 * and on a local zone offset of one hour, both set before each fixture test.
 */
#include "message/AddWithParsing.h"
#include "message/HeaderParsing.h"
#include "message/MessagePreview.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"

#include "QtPrinters.h"

#include <QLocale>

#include <vector>

#include <gtest/gtest.h>

namespace
{

// The default locale is read at each call, so the result follows a QLocale::setDefault made just
// before. It uses Qt's formats directly, which gives the column texts something independent to be
// compared with.
QString ShortDateTime(QDate date, QTime time)
{
  const QLocale locale;
  return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(time, QLocale::ShortFormat);
}

class AddWithParsingTest : public testing::Test
{
protected:
  void SetUp() override
  {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // With the local zone one hour ahead, 10:00 +0200 is 08:00 UTC and is expected as 09:00.
    SetLocalZoneOffset(1);
    context.Hooks.RecordSeen = [this](const QString &mailbox, const QString &uidl) {
      seen.append(mailbox + QLatin1Char('/') + uidl);
    };
    // Keeps the kind text as it stood when the hook ran, since the entry's Kind is set right
    // after.
    context.Hooks.EvaluateNewMessage = [this](TMailItem &entry) {
      kindTextSeenByRules = entry.ColumnText(TMailItem::colKind);
      entry.Kind = kindUndecided;
    };
  }
  void TearDown() override { SetLocalZoneOffset(m_savedZone); }

  // Each call adds to the same lists and owner and may change the charset of the same decoder. The
  // size is a fixed 12345 whatever the text's length, and the UIDL follows the number, so message
  // 7 becomes uid-7.
  TMailItem *Parse(const QByteArray &text, int msgNum = 1)
  {
    TMessageSource source;
    source.Text = text;
    source.MailboxName = QStringLiteral("Work");
    source.MailboxGUID = QStringLiteral("{guid}");
    source.MsgNum = msgNum;
    source.Size = 12345;
    source.UIDL = QStringLiteral("uid-%1").arg(msgNum);
    return AddWithParsing(source, owner, context);
  }

  TMessageLists lists;
  TCharsetDecoder decoder;
  // Members are initialised in the order they are declared, so this stays below the lists and the
  // decoder it is built from.
  TParseContext context{lists, decoder, {}, {}};
  // Holds the entries by owning pointer, so what Parse returns is good only while this keeps it.
  TMailItemOwner owner;
  QStringList seen;
  QString kindTextSeenByRules;

private:
  // Read while the fixture is constructed, before SetUp changes the offset; read any later it
  // would save the test's own value.
  double m_savedZone = LocalZoneOffset();
};

TEST_F(AddWithParsingTest, PlainMessageFillsEveryField)
{
  const QByteArray text = "Return-Path: <bounce@lists.example.org>\r\n"
                          "Received: from mx by pop; Tue, 3 Feb 2009 10:00:00 +0200\r\n"
                          "Received: from a by mx; Mon, 2 Feb 2009 08:00:00 +0000\r\n"
                          "From: \"Lee, Ann\" <ann.lee@example.com>\r\n"
                          "To: Bob <bob@example.com>, carol+news@example.net\r\n"
                          "Cc: dave@example.com\r\n"
                          "Subject: =?utf-8?Q?Caf=C3=A9?= menu\r\n"
                          "\tfor today\r\n"
                          "Content-Type: multipart/mixed; boundary=x\r\n"
                          "\r\n"
                          "--x\r\nContent-Type: text/plain\r\n\r\nFirst line\r\nsecond line\r\n";
  const TMailItem *entry = Parse(text, 7);
  EXPECT_EQ(entry->From, QStringLiteral("Lee, Ann <ann.lee@example.com>"));
  EXPECT_EQ(entry->Address, QStringLiteral("ann.lee@example.com"));
  // The run before an at sign stops at a plus, so carol+news gives news. The last address comes
  // first, and the Cc address is not taken in.
  EXPECT_EQ(entry->ToList, QStringLiteral("news@example.net, bob@example.com"));
  EXPECT_EQ(entry->Subject, QStringLiteral("Café menu for today"));
  // The topmost Received header gives the time. The lower one would also give 09:00, but on 2
  // February, so the day tells the two apart.
  EXPECT_EQ(DaysToDateTime(entry->Time).toString(Qt::ISODate),
            QStringLiteral("2009-02-03T09:00:00"));
  // The part's boundary and headers are gone, the inner line break comes out as four blanks and
  // the one at the end is dropped.
  EXPECT_EQ(entry->Preview(), QStringLiteral("First line    second line"));
  EXPECT_EQ(entry->StateImage, 0);
  EXPECT_EQ(entry->Text, text);
  // The text has 15 lines, so this value is not a count of them.
  EXPECT_EQ(entry->Lines, 25);
  EXPECT_EQ(entry->MsgNum, 7);
  EXPECT_EQ(entry->UIDL, QStringLiteral("uid-7"));
  EXPECT_EQ(entry->MailboxGUID, QStringLiteral("{guid}"));
  EXPECT_EQ(entry->Mark, markNone);
  EXPECT_EQ(kindTextSeenByRules, QStringLiteral("?"));
  EXPECT_EQ(seen, QStringList{"Work/uid-7"});
  // The size is the one given in the source, not the length of the text, and the US locale groups
  // its digits.
  EXPECT_EQ(entry->ColumnText(TMailItem::colSize), QStringLiteral("12,345"));
  EXPECT_EQ(entry->ColumnText(TMailItem::colTime), ShortDateTime(QDate(2009, 2, 3), QTime(9, 0)));
  EXPECT_EQ(entry->ColumnText(TMailItem::colMailbox), QStringLiteral("Work / 7"));
  EXPECT_EQ(entry->ColumnText(TMailItem::colSubject), entry->Subject);
  // This has to end the test when it fails, because front() on an empty owner is undefined.
  ASSERT_EQ(owner.size(), 1u);
  EXPECT_EQ(owner.front().get(), entry);
  EXPECT_EQ(lists.ShownMessages.Items(0), entry);
}

struct SenderCase {
  const char *headers;
  const char *from;
  const char *address;
};

TEST_F(AddWithParsingTest, SenderFromFromOrReturnPath)
{
  // An address missing from From is taken from Return-Path and put after the name. With no From
  // the name is empty, which leaves the blank before the bracket, and with no address in either
  // header the name stands alone.
  const SenderCase cases[] = {
      {"From: Ann <ann@example.com>\r\n", "Ann <ann@example.com>", "ann@example.com"},
      {"From: Ann Lee\r\nReturn-Path: <ann@example.com>\r\n", "Ann Lee <ann@example.com>",
       "ann@example.com"},
      {"Return-Path: <ann@example.com>\r\n", " <ann@example.com>", "ann@example.com"},
      {"From: =?iso-8859-1?Q?Ren=E9?=\r\n <rene@example.fr>\r\n", "René <rene@example.fr>",
       "rene@example.fr"},
      {"From: nobody\r\n", "nobody", ""},
  };
  for (const SenderCase &c : cases) {
    const TMailItem *entry = Parse(QByteArray(c.headers) + "\r\nbody\r\n");
    EXPECT_EQ(entry->From, QString::fromUtf8(c.from)) << c.headers;
    EXPECT_EQ(entry->Address, QString::fromUtf8(c.address)) << c.headers;
  }
}

TEST_F(AddWithParsingTest, SubjectsInEveryEncoding)
{
  // A lone \xE9 is not valid UTF-8 while \xC3\xA9 is, yet both must read as é. In the last case,
  // unescaping the outer word leaves an inner one whose \xE9 and \xE0 are already raw bytes, so
  // déjà comes out only if the inner word's charset reads them, not the outer utf-8.
  const std::pair<QByteArray, const char *> cases[] = {
      {"Subject: &#1055;&#1088;&#1080;&#1074;&#1077;&#1090;", "Привет"},
      {"Subject: caf\xC3\xA9 raw utf-8", "café raw utf-8"},
      {"Subject: caf\xE9 raw latin-1", "café raw latin-1"},
      {"Subject: =?utf-8?B?0J/RgNC4?=\r\n =?utf-8?B?0LLQtdGC?=", "Привет"},
      {"Subject: \ttabs\tinside ", "tabs inside"},
      {"Subject: =?utf-8?Q?=3D=3Fiso-8859-1=3FQ=3Fd=E9j=E0=3F=3D?=", "déjà"},
  };
  for (const auto &[header, subject] : cases)
    EXPECT_EQ(Parse(header + "\r\n\r\nbody\r\n")->Subject, QString::fromUtf8(subject))
        << header.toStdString();
}

TEST_F(AddWithParsingTest, MissingHeadersLeaveFieldsEmpty)
{
  // There is no boundary parameter here, which is why StateImage is -1 below although the type is
  // multipart/mixed. The case of the type makes no difference.
  const TMailItem *entry = Parse("X-Other: 1\r\nContent-Type: multipart/mixed\r\n\r\n");
  EXPECT_TRUE(entry->From.isEmpty());
  EXPECT_TRUE(entry->Subject.isEmpty());
  EXPECT_TRUE(entry->ToList.isEmpty());
  EXPECT_EQ(entry->Time, 0.0);
  EXPECT_EQ(entry->StateImage, -1);
  // A time of 0.0 is the start of the day count, and the column shows that date rather than a
  // blank.
  EXPECT_EQ(entry->ColumnText(TMailItem::colTime), ShortDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  EXPECT_EQ(Parse("Content-Type: Multipart/Mixed; boundary=q\r\n\r\n")->StateImage, 0);
  EXPECT_EQ(Parse("Content-Type: multipart/alternative; boundary=q\r\n\r\n")->StateImage, -1);
}

TEST_F(AddWithParsingTest, NewEntriesAreSortedOnlyWhenAsked)
{
  int indicatorCleared = 0;
  QObject::connect(&lists, &TMessageLists::SortIndicatorCleared, [&] { ++indicatorCleared; });
  lists.ColumnClicked = -3; // newest first
  Parse("Received: x; Tue, 3 Feb 2009 10:00:00 +0000\r\n\r\n", 1);
  Parse("Received: x; Wed, 4 Feb 2009 10:00:00 +0000\r\n\r\n", 2);
  // Without ResortOnAdding the entries stay in order of arrival although a sort column is set, and
  // the sort indicator is cleared once for each of them.
  EXPECT_EQ(lists.ShownMessages.Items(0)->MsgNum, 1);
  EXPECT_EQ(indicatorCleared, 2);

  context.Settings.ResortOnAdding = true;
  Parse("Received: x; Thu, 5 Feb 2009 10:00:00 +0000\r\n\r\n", 3);
  // The third arrival sorts the earlier ones along with it: 5, 4 and 3 February give numbers 3, 2
  // and 1. The list then matches its column, and the indicator is left alone.
  EXPECT_EQ(lists.ShownMessages.Items(0)->MsgNum, 3);
  EXPECT_EQ(lists.ShownMessages.Items(2)->MsgNum, 1);
  EXPECT_EQ(indicatorCleared, 2);
}

// A preview is made when it is first read, long after its message arrived, but it must be the
// one making it on arrival gave: the shared decoder keeps the last charset it knew, so a
// misspelt charset reads a text in whatever charset the messages before it left.
TEST_F(AddWithParsingTest, PreviewReadLaterIsTheOneOfItsArrival)
{
  // The charset is named only inside the base64 body, so a search of the raw message cannot find
  // it before decoding.
  const QByteArray inner =
      QByteArray("Content-Type: text/plain; charset=windows-1251\r\n\r\n\xE0\r\n");
  // The order matters, because the decoder's charset runs through the list: iso-8859-2 from the
  // first text reads \xB1 as ą in the second, koi8-r from the third's subject reads its \xC1 as а,
  // and windows-1251 from the fifth reads \xE0 as а in the sixth and the eighth.
  const QByteArray texts[] = {
      "Content-Type: text/plain; charset=iso-8859-2\r\n\r\n\xB1 a\r\n",
      "Content-Type: text/plain; charset=x-misspelt\r\n\r\n\xB1 b\r\n",
      "Subject: =?koi8-r?B?wQ==?=\r\nContent-Type: text/plain; charset=x-misspelt\r\n\r\n"
      "\xC1 c\r\n",
      "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n"
      "Content-Type: text/plain; charset=koi8-r\r\n\r\n\xC1 d\r\n--b--\r\n",
      // No charset in the text itself; the decoded body names one.
      "Content-Transfer-Encoding: base64\r\n\r\n" + inner.toBase64() + "\r\n",
      "Content-Type: text/plain; charset=x-misspelt\r\n\r\n\xE0 f\r\n",
      "Content-Type: text/html; charset=utf-8\r\n\r\n<p>\xC3\xA9 g</p>\r\n",
      "Content-Type: text/plain; charset=x-misspelt\r\n\r\n\xE0 h\r\n",
  };
  // What making each preview on arrival gives: the same messages through a decoder of their
  // own, each preview made right after its message was parsed.
  TMessageLists arrivalLists;
  // Making previews at once moves the charset at other moments than parsing alone does, so sharing
  // the fixture's decoder would let one run disturb the other.
  TCharsetDecoder arrivalDecoder;
  TParseContext arrival{arrivalLists, arrivalDecoder, {}, {}};
  TMailItemOwner arrivalOwner;
  QStringList onArrival;
  std::vector<const TMailItem *> entries;
  for (const QByteArray &text : texts) {
    entries.push_back(Parse(text));
    TMessageSource source;
    source.Text = text;
    AddWithParsing(source, arrivalOwner, arrival);
    onArrival.append(ListPreviewText(text, arrival.Settings.DecodeText, arrivalDecoder));
  }
  // Read with this charset, the \xB1 of the second text would come out as Б instead of ą.
  decoder.SetCharset("iso-8859-5"); // whatever comes later must not matter
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i]->Preview(), onArrival[int(i)]) << texts[i].toStdString();
  // Fixed texts are checked too, since the comparison above would also pass if both ways were
  // wrong alike.
  EXPECT_EQ(onArrival[1], QStringLiteral("ą b"));
  EXPECT_EQ(onArrival[2], QStringLiteral("а c")); // the subject's charset, koi8-r
  EXPECT_TRUE(onArrival[4].endsWith(QStringLiteral("windows-1251       а")))
      << onArrival[4].toStdString();
  EXPECT_EQ(onArrival[5], QStringLiteral("а f"));
  EXPECT_EQ(onArrival[7], QStringLiteral("а h")); // utf-8 takes no charset from the decoder
}

// A client that prints every preview reads it in UTF-8, made as its message arrives or when
// it is read; it must be the text the list shows, the charset the shared decoder had when the
// message arrived included. A client that keeps no texts lets each go once it is parsed.
TEST_F(AddWithParsingTest, PreviewInUtf8IsTheListPreviewWheneverItIsMade)
{
  const QByteArray texts[] = {
      "Content-Type: text/plain; charset=iso-8859-2\r\n\r\n\xB1 a\r\n",
      "Content-Type: text/plain; charset=x-misspelt\r\n\r\n\xB1 b\r\n",
      "Content-Type: text/html; charset=utf-8\r\n\r\n<p>\xC3\xA9 &amp; \"c\"</p>\r\nline\r\n",
      // Trimming leaves a byte order mark at the start, which stays part of the text.
      "Subject: s\r\n\r\n\xC2\xA0\xEF\xBB\xBF d\r\n",
      "Subject: s\r\n\r\n \t\r\n",
      "Content-Type: text/plain; charset=utf-8\r\n\r\nbad \xFF\xC3 e\r\n",
  };
  TMessageLists arrivalLists;
  TCharsetDecoder arrivalDecoder;
  TParseContext arrival{arrivalLists, arrivalDecoder, {}, {}};
  // The text is dropped after parsing, so the preview has to be made while the message arrives.
  arrival.Settings.Texts = TTextKeeping::PreviewOnly;
  TMailItemOwner arrivalOwner;
  TMessageLists tableLists;
  TCharsetDecoder tableDecoder;
  TParseContext table{tableLists, tableDecoder, {}, {}};
  table.Settings.Texts = TTextKeeping::None;
  TMailItemOwner tableOwner;
  for (const QByteArray &text : texts) {
    // The text is parsed twice so that one entry makes its preview as a QString first and the
    // other as UTF-8 first; neither can lean on what the other has made.
    const TMailItem *shown = Parse(text);
    const TMailItem *printed = Parse(text);
    TMessageSource source;
    source.Text = text;
    const TMailItem *made = AddWithParsing(source, arrivalOwner, arrival);
    EXPECT_TRUE(made->Text.isEmpty());
    const QByteArray utf8 = printed->PreviewUtf8();
    EXPECT_EQ(utf8, shown->Preview().toUtf8()) << text.toStdString();
    EXPECT_EQ(made->PreviewUtf8(), utf8) << text.toStdString();
    EXPECT_EQ(made->Preview(), shown->Preview()) << text.toStdString();
    const TMailItem *listed = AddWithParsing(source, tableOwner, table);
    EXPECT_TRUE(listed->Text.isEmpty());
    EXPECT_EQ(listed->Subject, shown->Subject);
  }
  // Each pass adds one entry to this owner, so positions here match those in the table of texts.
  EXPECT_EQ(arrivalOwner[1]->PreviewUtf8(), QStringLiteral("ą b").toUtf8());
  EXPECT_EQ(arrivalOwner[3]->PreviewUtf8(), QByteArray("\xEF\xBB\xBF d"));
}

// More lines loaded later replace the text, not the preview of the first one.
TEST_F(AddWithParsingTest, PreviewKeepsTheFirstTextAfterMoreLinesAreLoaded)
{
  TMailItem *entry = Parse("Subject: x\r\n\r\nfirst\r\n");
  // The preview has not been read yet at this point, so it must still come from the text being
  // replaced.
  entry->ReplaceText("Subject: x\r\n\r\nfirst\r\nsecond\r\n");
  EXPECT_EQ(entry->Preview(), QStringLiteral("first"));
  EXPECT_EQ(entry->ColumnText(TMailItem::colPreview), QStringLiteral("first"));
  EXPECT_EQ(entry->TextLength, entry->Text.size());
}

TEST(FillColumnTexts, TimeTextsFollowTheLocaleToTheSecond)
{
  // A default-constructed QLocale is a copy of the current default, which the end of the test puts
  // back.
  const QLocale saved;
  // Days since 30 Dec 1899: two times in the same minute, the next day, and the epoch itself.
  const double times[] = {39847.375, 39847.3755, 39847.37561, 39848.999, 45000.5, 0.0};
  for (const char *name : {"en_US", "de_DE", "ja_JP", "fi_FI", "C"}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    // The fractions .375, .3755 and .37561 are 09:00:00 and about 43 and 53 seconds later. A
    // locale whose short time shows seconds needs a different text for each, so a text kept for
    // the whole minute would fail.
    for (const double days : times) {
      TMailItem entry;
      entry.Time = days;
      FillColumnTexts(entry, QStringLiteral("Box"));
      QDate date;
      QTime time;
      DaysToDateAndTime(days, date, time);
      EXPECT_EQ(entry.ColumnText(TMailItem::colTime), ShortDateTime(date, time))
          << name << " " << days;
    }
  }
  QLocale::setDefault(saved);
}

} // namespace

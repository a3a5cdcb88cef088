// Header parsing and preview against GMime's own parse of the same texts, and the list
// operations on large lists. Prints the figures; never fails.
#include "message/AddWithParsing.h"
#include "message/FindBytes.h"
#include "message/MessageCompare.h"
#include "message/MessagePreview.h"
#include "message/TCharsetDecoder.h"
#include "message/TListTexts.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cstdio>
#include <random>

namespace
{

// Messages per pass of the parsing benchmarks; the item rates and the messages per second printed
// by main are computed from it.
constexpr int kMessageCount = 10000;
constexpr int kListSize = 100000;

// The variant must match the index into types in MakeMessage, because each case writes its text in
// the transfer encoding that header declares: 0 plain, 1 quoted-printable, 2 base64. Any other
// value gives HTML lines.
QByteArray BodyLines(int variant)
{
  QByteArray body;
  for (int line = 0; line < 25; ++line) {
    switch (variant) {
    case 0:
      body += "Dear customer, your order number " + QByteArray::number(line * 7919) +
              " has been shipped and will arrive soon.\r\n";
      break;
    case 1:
      body += "Caf=C3=A9 cr=C3=A8me br=C3=BBl=C3=A9e, line " + QByteArray::number(line) +
              " of the quoted-printable text =E2=82=AC\r\n";
      break;
    case 2:
      body += "8NLJ18XUIMTSFdrp1SDe1MzJzsEg0NLJ18XUINDS2dfF1CDQ0snXxdQg0NLJ18XU\r\n";
      break;
    default:
      body += "<p>Newsletter <b>item</b> " + QByteArray::number(line) +
              " &amp; more &#169; <a href=\"https://example.com/x\">link</a></p>\r\n";
      break;
    }
  }
  return body;
}

// Everything derives from i without a random source, so message i is the same in each run. The
// variant is i % 4: message 6 gets subject 2, content type 2 and body 2. The smaller moduli (13,
// 97, 5) make hosts, senders and recipients repeat across the messages.
QByteArray MakeMessage(int i)
{
  // Plain text, one encoded word, two adjacent encoded words, and a subject folded over two lines,
  // so that the decoding paths of the header parser all get work. %1 is a placeholder for the
  // message number.
  static const char *const subjects[] = {
      "Subject: Your order #%1 has shipped\r\n",
      "Subject: =?utf-8?Q?Caf=C3=A9_cr=C3=A8me_no._%1?=\r\n",
      "Subject: =?koi8-r?B?8NLJ18XU?= =?koi8-r?B?IM3J0g==?= %1\r\n",
      "Subject: =?iso-8859-1?Q?Newsletter_f=FCr_Mitglieder?=\r\n =?iso-8859-1?Q?_Ausgabe_%1?=\r\n",
  };
  static const char *const types[] = {
      "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n",
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
      "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: base64\r\n",
      "Content-Type: multipart/alternative; boundary=\"b1\"\r\n",
  };
  const int variant = i % 4;
  QByteArray text;
  text += "Return-Path: <bounce-" + QByteArray::number(i) + "@lists.example.org>\r\n";
  text += "Received: from mx" + QByteArray::number(i % 13) +
          ".example.net (mx.example.net [192.0.2.1])\r\n\tby pop.example.com with ESMTPS id "
          "abc123\r\n\tfor <user@example.com>; Tue, 3 Feb 2009 10:" +
          QByteArray::number(10 + i % 50) + ":00 +0200\r\n";
  text += "Received: from [198.51.100.7] by mx.example.net; Tue, 3 Feb 2009 09:59:00 +0000\r\n";
  text += "Message-ID: <" + QByteArray::number(i) + ".abc@example.org>\r\n";
  text += "Date: Tue, 3 Feb 2009 10:00:00 +0200\r\n";
  text += "From: \"Sender " + QByteArray::number(i % 97) + "\" <sender" +
          QByteArray::number(i % 97) + "@example.org>\r\n";
  text += "To: User <user@example.com>, other" + QByteArray::number(i % 5) + "@example.com\r\n";
  // replace changes the array in place, so it works on a QByteArray copy of the literal.
  text += QByteArray(subjects[variant]).replace("%1", QByteArray::number(i));
  text += "MIME-Version: 1.0\r\n";
  text += types[variant];
  text += "\r\n";
  if (variant == 3) {
    text += "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + BodyLines(0).left(400) +
            "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
    text += BodyLines(3).left(1200);
  } else {
    text += BodyLines(variant);
  }
  return text;
}

// Generated on the first call and kept for the whole run. A first call inside a timed section
// would count the generation too, which is why main calls this before it measures.
const QList<QByteArray> &Messages()
{
  static const QList<QByteArray> messages = [] {
    QList<QByteArray> list;
    for (int i = 0; i < kMessageCount; ++i)
      list.append(MakeMessage(i));
    return list;
  }();
  return messages;
}

// One full pass with new lists, decoder and owner, so nothing kept by an earlier pass can speed up
// this one. Destroying all the entries at the end is part of the measured time.
void ParseAll()
{
  TMessageLists lists;
  TCharsetDecoder decoder;
  TParseContext context{lists, decoder, {}, {}};
  TMailItemOwner owner;
  owner.reserve(size_t(kMessageCount));
  int number = 0;
  for (const QByteArray &text : Messages()) {
    TMessageSource source;
    source.Text = text;
    source.MailboxName = QStringLiteral("Work");
    source.MsgNum = ++number;
    source.Size = int(text.size());
    // A check makes the preview when the list first shows it; this counts it in.
    benchmark::DoNotOptimize(AddWithParsing(source, owner, context)->Preview());
  }
}

// The counterpart of ParseAll over the same texts: each gets its own stream and parser, and their
// set-up and release are part of the time.
void GMimeParseAll()
{
  for (const QByteArray &text : Messages()) {
    // The stream takes a copy of the text, so that copy is included in GMime's figure.
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(text.constData(), size_t(text.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    benchmark::DoNotOptimize(message);
    // The parser returns null when it can't build a message, and g_object_unref must not be given
    // null.
    if (message != nullptr)
      g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
  }
}

// One iteration is a pass over all the messages, so the item count is multiplied by kMessageCount
// to give messages per second.
void BM_AddWithParsing(benchmark::State &state)
{
  for (auto _ : state)
    ParseAll();
  state.SetItemsProcessed(state.iterations() * kMessageCount);
}
BENCHMARK(BM_AddWithParsing)->Unit(benchmark::kMillisecond);

// Every message's list preview as --json prints it, in UTF-8.
void BM_ListPreviewUtf8(benchmark::State &state)
{
  for (auto _ : state) {
    // One decoder serves all the messages of an iteration, and the next iteration starts with a
    // new one.
    TCharsetDecoder decoder;
    for (const QByteArray &text : Messages())
      benchmark::DoNotOptimize(ListPreviewText(text, decodeRemoveHtml, decoder).toUtf8());
  }
}
BENCHMARK(BM_ListPreviewUtf8)->Unit(benchmark::kMillisecond);

// The searches the parsers make in every message: the end of the header block, every line
// end, every encoded-word mark of the header block. Argument 0: FindBytes; 1: Qt's indexOf.
template <typename Find> qsizetype SearchMessages(Find find)
{
  // Adding up the positions makes every search result matter, so the compiler can't drop a search.
  // Both finders should reach the same sum: for "a\\r\\nb\\r\\n\\r\\n" the header end is at 4 and
  // the line ends at 1, 4 and 6, which gives 15.
  qsizetype sum = 0;
  for (const QByteArray &text : Messages()) {
    const qsizetype split = find(text, "\r\n\r\n", 0);
    sum += split;
    for (qsizetype at = find(text, "\r\n", 0); at >= 0; at = find(text, "\r\n", at + 2))
      sum += at;
    // Without a blank line split is -1; qMax turns that into 0, and the header view is then empty
    // instead of having a negative length.
    const QByteArrayView headers = QByteArrayView(text).first(qMax<qsizetype>(split, 0));
    // The closing mark is sought from at + 2, past the opening mark's own question mark, so "=?="
    // doesn't count as opened and closed at once. A missing closing mark adds -1.
    for (qsizetype at = find(headers, "=?", 0); at >= 0; at = find(headers, "=?", at + 1))
      sum += find(headers, "?=", at + 2);
  }
  return sum;
}

// The two lambdas have the same signature, so both arguments run the same loops and differ only in
// the search function.
void BM_FindBytes(benchmark::State &state)
{
  for (auto _ : state) {
    if (state.range(0) == 0)
      benchmark::DoNotOptimize(
          SearchMessages([](QByteArrayView text, QByteArrayView needle, qsizetype from) {
            return FindBytes(text, needle, from);
          }));
    else
      benchmark::DoNotOptimize(
          SearchMessages([](QByteArrayView text, QByteArrayView needle, qsizetype from) {
            return text.indexOf(needle, from);
          }));
  }
  state.SetItemsProcessed(state.iterations() * kMessageCount);
}
BENCHMARK(BM_FindBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GMimeParse(benchmark::State &state)
{
  for (auto _ : state)
    GMimeParseAll();
  state.SetItemsProcessed(state.iterations() * kMessageCount);
}
BENCHMARK(BM_GMimeParse)->Unit(benchmark::kMillisecond);

// entries owns the messages while lists refers to them by plain pointer. Members are destroyed in
// reverse order, so lists goes before the messages it points to.
struct LargeList {
  std::vector<std::unique_ptr<TMailItem>> entries;
  TMessageLists lists;

  LargeList()
  {
    std::mt19937 random(42);
    static const char *const words[] = {"Invoice", "meeting", "Ödeme", "résumé", "News",
                                        "offer",   "Zebra",   "alpha", "Report", "été"};
    for (int i = 0; i < kListSize; ++i) {
      auto entry = std::make_unique<TMailItem>();
      // Two draws from ten words: "offer" is in about 19 % of the subjects (1 - 0.9 * 0.9), which
      // gives the filter benchmarks a moderate share of hits.
      entry->Subject = QString::fromUtf8(words[random() % 10]) + QLatin1Char(' ') +
                       QString::fromUtf8(words[random() % 10]) + QLatin1Char(' ') +
                       QString::number(random() % 100000);
      entry->From = QStringLiteral("Sender %1").arg(random() % 5000);
      entry->Kind = int(random() % 3) + 1;
      entry->Time = 39000 + (random() % 100000) / 100.0;
      entry->Size = int(random() % 1000000);
      // These entries don't come from AddWithParsing, so the column texts are set here by hand.
      entry->SetColumnText(TMailItem::colSubject, entry->Subject);
      entry->SetColumnText(TMailItem::colFrom, entry->From);
      // The pointer stays valid after the move and when the vector grows, because only the
      // unique_ptr moves and not the item.
      lists.AllMessages.Add(entry.get());
      entries.push_back(std::move(entry));
    }
  }
};

// One list for all the benchmarks that need it, built by whichever calls first. Settings and entry
// changes carry over to the next benchmark, so each must set what it depends on and restore the
// texts it alters.
LargeList &List()
{
  static LargeList list;
  return list;
}

void BM_RebuildShownList(benchmark::State &state)
{
  LargeList &list = List();
  // Argument 0 rebuilds with no filter, argument 1 with a filter text; the "shown" counter tells
  // how many entries were left.
  list.lists.FilterText = state.range(0) ? QStringLiteral("offer") : QString();
  list.lists.ColumnClicked = 2;
  for (auto _ : state)
    list.lists.RebuildShownList();
  state.counters["shown"] = list.lists.ShownMessages.Count();
}
BENCHMARK(BM_RebuildShownList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The lists keep their entries' upper-cased texts: this drops them, so that the next filter
// has to make them all again, as the first one after a check does.
void ForgetCachedTexts(LargeList &list)
{
  // The entries outlive the clearing because LargeList::entries owns them; adding them again gives
  // the lists the same content.
  list.lists.Clear();
  for (const auto &entry : list.entries)
    list.lists.AllMessages.Add(entry.get());
}

// The same for the collation keys.
void ForgetSortKeys(TListTexts &index)
{
  index.Clear();
}

void BM_RebuildShownListFirst(benchmark::State &state)
{
  LargeList &list = List();
  list.lists.FilterText = QStringLiteral("offer");
  list.lists.ColumnClicked = 2;
  for (auto _ : state) {
    // Clearing and adding 100,000 entries again is preparation, so the clock stops for it.
    state.PauseTiming();
    ForgetCachedTexts(list);
    state.ResumeTiming();
    list.lists.RebuildShownList();
  }
}
BENCHMARK(BM_RebuildShownListFirst)->Unit(benchmark::kMillisecond);

// Times sorts of the whole large list by the benchmark's column, each from the same shuffled
// order; beforeEach changes what the next sort finds, untimed.
template <typename BeforeEach> void TimeSorts(benchmark::State &state, BeforeEach beforeEach)
{
  LargeList &list = List();
  // A separate list of the same entries, so that shuffling and sorting leave the order in the
  // shared lists alone.
  TMessagesList shown;
  for (const auto &entry : list.entries)
    shown.Add(entry.get());
  const int column = int(state.range(0));
  // Kept across the rounds of one call, so keys made in one round can serve the next unless
  // beforeEach clears them.
  TListTexts index;
  for (auto _ : state) {
    state.PauseTiming();
    // A newly seeded generator applies the same permutation in every round, to the order the
    // previous sort left. Without it, every round after the first would sort an already sorted
    // list.
    std::shuffle(shown.List().begin(), shown.List().end(), std::mt19937(7));
    beforeEach(index);
    state.ResumeTiming();
    SortMessages(shown, column, &index);
  }
}

void BM_Sort100k(benchmark::State &state)
{
  // Nothing changes between rounds, so the keys in the index stay usable.
  TimeSorts(state, [](TListTexts &) {});
}
BENCHMARK(BM_Sort100k)->Arg(1)->Arg(-2)->Arg(3)->Arg(6)->Arg(-4)->Unit(benchmark::kMillisecond);

// The first sort by a text column after a check: every entry's key is made.
void BM_Sort100kFirst(benchmark::State &state)
{
  TimeSorts(state, ForgetSortKeys);
}
BENCHMARK(BM_Sort100kFirst)->Arg(1)->Arg(6)->Arg(-4)->Unit(benchmark::kMillisecond);

// A re-sort after one entry's texts changed: that entry's key is made again, every other one
// is kept.
void BM_Sort100kOneChanged(benchmark::State &state)
{
  TMailItem *changing = List().entries.front().get();
  // The entry belongs to the shared list, so its texts are saved here and put back after the
  // timing.
  const QString original = changing->ColumnText(TMailItem::colSubject);
  const QString from = changing->ColumnText(TMailItem::colFrom);
  int round = 0;
  TimeSorts(state, [&](TListTexts &) {
    // The counter makes the text differ from the previous round's. It is added to the original,
    // giving "...1", then "...2", so the text doesn't grow with each round.
    const QString suffix = QString::number(++round);
    changing->SetColumnText(TMailItem::colSubject, original + suffix);
    changing->SetColumnText(TMailItem::colFrom, from + suffix);
  });
  changing->SetColumnText(TMailItem::colSubject, original);
  changing->SetColumnText(TMailItem::colFrom, from);
}
BENCHMARK(BM_Sort100kOneChanged)->Arg(1)->Arg(6)->Arg(-4)->Unit(benchmark::kMillisecond);

// Returns the mean of three timed calls after one untimed call. If the three take 0.75 s, the
// result is 0.25 s, which main prints as 40,000 messages/s.
double SecondsFor(void (*work)())
{
  work(); // warm caches and lazy initialisation
  QElapsedTimer timer;
  timer.start();
  constexpr int rounds = 3;
  for (int i = 0; i < rounds; ++i)
    work();
  return timer.nsecsElapsed() / 1e9 / rounds;
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  // Makes locale-dependent work that uses Qt's default locale independent of the machine's
  // settings.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // GMime must be initialised before its first use, which is in GMimeParseAll.
  g_mime_init();
  Messages();

  const double ours = SecondsFor(ParseAll);
  const double gmime = SecondsFor(GMimeParseAll);
  std::printf("AddWithParsing with preview: %.0f messages/s\n", kMessageCount / ours);
  std::printf("GMime parse alone:           %.0f messages/s\n", kMessageCount / gmime);
  // Both values are seconds for the same messages, so below 1 means AddWithParsing is faster: 0.20
  // s against 0.25 s prints 0.80.
  std::printf("time ratio ours/GMime:       %.2f (goal: at most 1.00)\n\n", ours / gmime);

  // The comparison above has already run by now, so a benchmark filter on the command line doesn't
  // affect it.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

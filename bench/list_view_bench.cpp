// The message list with many entries in a view: how long a search keystroke and a column sort
// take from the model change to the view's repaint, and how much memory each entry costs.
//
// The entries are parsed from message texts by AddWithParsing and added to the lists one at a
// time, as a check adds them, while the view shows the model. At 10,000, 50,000 and 100,000
// entries the program types a search text letter by letter and clears it again, sorts by
// several columns, and reads its resident memory. The memory per entry is the growth since the
// empty, shown view divided by the number of entries: it stays the same from size to size when
// nothing keeps a copy of the entries or of the lists.
//
//   bench_list_view [--tree]   (a QTableView; with --tree the QTreeView the main window uses)
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints the figures; never fails.
#include "message/AddWithParsing.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <random>
#include <vector>

namespace
{

constexpr int kSizes[] = {10000, 50000, 100000};
constexpr double kGoalMs = 100;

// Resident memory of this process in bytes.
qint64 ResidentBytes()
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}

// A message as a check receives it: the header block and the first lines of the body. Senders,
// subjects and bodies vary so that searches and sorts find realistic spreads.
QByteArray MessageText(int i, std::mt19937 &random)
{
  static const char *const words[] = {"Invoice", "meeting", "Ödeme",  "résumé", "News",
                                      "offer",   "Zebra",   "alpha",  "Report", "été",
                                      "Счёт",    "update",  "Termin", "lunch",  "delivery"};
  static const char *const names[] = {"Anna Berg",  "Li Wei",       "José Álvarez", "Олег Петров",
                                      "Newsletter", "Support Team", "Marta Nowak"};
  const auto word = [&] { return QByteArray(words[random() % std::size(words)]); };
  const unsigned sender = random() % 5000;
  QByteArray text;
  text += "Received: from mx.example.net by pop.example.com; Tue, " +
          QByteArray::number(1 + random() % 28) + " Feb 2009 " +
          QByteArray::number(10 + random() % 12) + ":" + QByteArray::number(10 + random() % 50) +
          ":00 +0200\r\n";
  text += "From: \"" + QByteArray(names[sender % std::size(names)]) + " " +
          QByteArray::number(sender) + "\" <s" + QByteArray::number(sender) + "@example.org>\r\n";
  text += "To: User <user@example.com>\r\n";
  text += "Subject: " + word() + " " + word() + " " + QByteArray::number(i) + "\r\n";
  text += "Date: Tue, 3 Feb 2009 10:00:00 +0200\r\n";
  text += "Message-ID: <" + QByteArray::number(i) + ".x@example.org>\r\n";
  text += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
  const int lines = 3 + int(random() % 20);
  for (int line = 0; line < lines; ++line)
    text += word() + " " + word() + " " + word() + " and some more words of text " +
            QByteArray::number(line) + "\r\n";
  return text;
}

// Counts the paints of the view's viewport, so that a timing ends only once the view has
// drawn the change.
class TPaintCounter : public QObject
{
public:
  int Paints = 0;
  bool eventFilter(QObject *, QEvent *event) override
  {
    if (event->type() == QEvent::Paint)
      ++Paints;
    return false;
  }
};

// CPU time of this thread: on a machine busy with other work, wall time counts the waits for
// a core too; all the work of a change (model, view, painting offscreen) runs on this thread.
double ThreadCpuMs()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct TTiming {
  double Ms = 0;     // CPU time of the thread
  double WallMs = 0; // wall clock
  bool Painted = false;
};

class TBench
{
public:
  explicit TBench(QAbstractItemView &view) : m_view(view)
  {
    // As the window's list does: each entry's search texts and sort keys are made as it
    // arrives (the fill time below includes them), not on the first keystroke or sort.
    m_lists.KeepSearchAndSortTexts();
    m_view.setModel(&m_lists);
    m_view.resize(1200, 800);
    m_view.viewport()->installEventFilter(&m_paints);
    m_view.show();
    Settle();
  }

  void Settle()
  {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }

  // Runs the change, then the event loop until the viewport has painted (or 50 rounds).
  template <typename Change> TTiming Time(Change change)
  {
    Settle();
    const int before = m_paints.Paints;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = ThreadCpuMs();
    change();
    for (int round = 0; round < 50 && m_paints.Paints == before; ++round)
      QCoreApplication::processEvents();
    return {ThreadCpuMs() - cpuStart, timer.nsecsElapsed() / 1e6, m_paints.Paints != before};
  }

  // Adds entries until the lists hold count of them; returns the seconds taken.
  double FillTo(int count)
  {
    QElapsedTimer timer;
    timer.start();
    TParseContext context{m_lists, m_decoder, {}, {}};
    while (int(m_owner.size()) < count) {
      TMessageSource source;
      source.Text = MessageText(int(m_owner.size()), m_random);
      m_textBytes += source.Text.size();
      source.MailboxName = QStringLiteral("Work");
      source.MailboxGUID = QStringLiteral("{work}");
      source.MsgNum = int(m_owner.size()) + 1;
      source.Size = int(source.Text.size()) * 4;
      source.UIDL = QStringLiteral("%1").arg(source.MsgNum, 16, 16, QLatin1Char('0'));
      AddWithParsing(source, m_owner, context);
      // The event loop runs now and then during a check; rows inserted meanwhile are laid out.
      if (m_owner.size() % 1000 == 0)
        QCoreApplication::processEvents();
    }
    Settle();
    return timer.nsecsElapsed() / 1e9;
  }

  // Types text into the search box one letter at a time, then deletes it letter by letter:
  // every keystroke filters the whole list again (as the engine's SetFilterText does).
  std::vector<TTiming> Keystrokes(const QString &text)
  {
    std::vector<TTiming> timings;
    const auto keystroke = [&](const QString &filter) {
      timings.push_back(Time([&] {
        m_lists.FilterText = filter;
        m_lists.RebuildShownList();
      }));
    };
    for (qsizetype n = 1; n <= text.size(); ++n)
      keystroke(text.left(n));
    for (qsizetype n = text.size() - 1; n >= 0; --n)
      keystroke(text.left(n));
    return timings;
  }

  TTiming Sort(int column, Qt::SortOrder order)
  {
    return Time([&] { m_lists.sort(column, order); });
  }

  int Shown() const { return m_lists.ShownMessages.Count(); }
  qint64 TextBytes() const { return m_textBytes; }

private:
  QAbstractItemView &m_view;
  TMessageLists m_lists;
  TCharsetDecoder m_decoder;
  TMailItemOwner m_owner;
  TPaintCounter m_paints;
  std::mt19937 m_random{42};
  qint64 m_textBytes = 0;
};

const char *Verdict(double ms)
{
  return ms < kGoalMs ? "" : "  over the goal";
}

double Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

int Run(QAbstractItemView &view, const char *viewName)
{
  TBench bench(view);
  const qint64 base = ResidentBytes();
  std::printf("message list in a %s, offscreen; goal per keystroke and sort: under %.0f ms\n"
              "times are the CPU time of the program's thread, wall clock in brackets\n\n",
              viewName, kGoalMs);

  struct TRow {
    int Entries;
    double PerEntry;
  };
  std::vector<TRow> memory;
  bool unpainted = false;
  for (const int size : kSizes) {
    const double fillSeconds = bench.FillTo(size);
    std::printf("%d entries (added one by one in %.2f s, %.0f entries/s)\n", size, fillSeconds,
                size / fillSeconds);

    // The first search and sort after the entries arrived.
    const TTiming firstKey = bench.Keystrokes(QStringLiteral("o")).front();
    const std::vector<TTiming> keys = bench.Keystrokes(QStringLiteral("offer"));
    std::vector<double> keyMs;
    double keyMax = 0;
    for (const TTiming &key : keys) {
      keyMs.push_back(key.Ms);
      keyMax = std::max(keyMax, key.Ms);
      unpainted |= !key.Painted;
    }
    unpainted |= !firstKey.Painted;
    std::printf("  search keystroke: first %.1f ms (%.1f)%s; then median %.1f ms, slowest %.1f ms%s"
                " (%zu keystrokes typing and deleting \"offer\")\n",
                firstKey.Ms, firstKey.WallMs, Verdict(firstKey.Ms), Median(keyMs), keyMax,
                Verdict(keyMax), keyMs.size());

    static const struct {
      int Column;
      Qt::SortOrder Order;
      const char *Name;
    } sorts[] = {
        {TMailItem::colSubject, Qt::AscendingOrder, "Subject ascending (first)"},
        {TMailItem::colSubject, Qt::DescendingOrder, "Subject descending"},
        {TMailItem::colFrom, Qt::AscendingOrder, "From ascending (first)"},
        {TMailItem::colTime, Qt::DescendingOrder, "Time descending"},
        {TMailItem::colSize, Qt::AscendingOrder, "Size ascending"},
        {TMailItem::colKind, Qt::AscendingOrder, "Kind ascending (first)"},
    };
    for (const auto &sort : sorts) {
      const TTiming timing = bench.Sort(sort.Column, sort.Order);
      unpainted |= !timing.Painted;
      std::printf("  sort %-26s %7.1f ms (%.1f)%s\n", sort.Name, timing.Ms, timing.WallMs,
                  Verdict(timing.Ms));
    }

    const double perEntry = double(ResidentBytes() - base) / size;
    memory.push_back({size, perEntry});
    std::printf("  memory: %.0f bytes per entry (resident growth / entries; the received text"
                " alone averages %.0f bytes)\n\n",
                perEntry, double(bench.TextBytes()) / size);
  }

  double low = memory.front().PerEntry, high = low;
  for (const TRow &row : memory) {
    low = std::min(low, row.PerEntry);
    high = std::max(high, row.PerEntry);
  }
  std::printf("memory per entry from %d to %d entries: %.0f to %.0f bytes (spread %.1f%%): %s\n",
              memory.front().Entries, memory.back().Entries, low, high, 100.0 * (high - low) / low,
              high - low <= 0.1 * low ? "constant" : "NOT constant");
  if (unpainted)
    std::printf("note: some changes were not painted within 50 event loop rounds\n");
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const bool tree = QCoreApplication::arguments().contains(QStringLiteral("--tree"));
  if (tree) {
    // As the main window sets its list up.
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setItemsExpandable(false);
    view.setAllColumnsShowFocus(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSortingEnabled(true);
    return Run(view, "QTreeView");
  }
  QTableView view;
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.setSortingEnabled(true);
  return Run(view, "QTableView");
}

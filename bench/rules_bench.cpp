// Rule evaluation against large address lists: the time to classify one new message with
// 50 rules (200-word keyword lists) and White and Black Lists of 100,000 addresses each, and
// the time to apply the rules again to 100,000 listed messages.
#include "message/TMailItem.h"
#include "message/TMessageLists.h"
#include "rules/BuiltInListRules.h"
#include "rules/TRuleEvaluator.h"
#include "rules/TRulesList.h"
#include "store/TTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// Also divides the address numbers: 0 to 99,999 are on the White List, 100,000 to 199,999 on the
// Black List, and 200,000 to 299,999 on neither.
constexpr int kListSize = 100000;
// The total, with the built-in list rules included.
constexpr int kRuleCount = 50;
constexpr int kKeywords = 200;
constexpr int kListedMessages = 100000;

// Makes 4 to 9 lower-case letters, since bounded(6) yields 0 to 5.
QString word(QRandomGenerator &random)
{
  QString text;
  const int length = 4 + int(random.bounded(6));
  for (int i = 0; i < length; ++i)
    text += QChar(u'a' + random.bounded(26));
  return text;
}

QString address(int n)
{
  return QStringLiteral("user%1@domain%2.example").arg(n).arg(n % 97);
}

// The lists are filled through a connection of our own in one transaction; appending
// 200,000 rows one by one would only time the set-up.
void fillLists(const QString &databaseFile)
{
  {
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
    db.setDatabaseName(databaseFile);
    db.open();
    db.transaction();
    for (const char *table : {"WhiteList", "BlackList"}) {
      QSqlQuery insert(db);
      insert.prepare(
          QStringLiteral("INSERT INTO %1 (Name, Email) VALUES (?, ?)").arg(QLatin1String(table)));
      // Keeps the two lists disjoint: the Black List's numbers start where the White List's end.
      const int offset = table[0] == 'W' ? 0 : kListSize;
      for (int i = 0; i < kListSize; ++i) {
        insert.addBindValue(QStringLiteral("Person %1").arg(offset + i));
        insert.addBindValue(address(offset + i));
        insert.exec();
      }
    }
    db.commit();
    db.close();
  }
  // The connection may be removed only when no QSqlDatabase or QSqlQuery uses it any more; the
  // inner block above has destroyed both by now.
  QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
}

// The order of the members matters. The evaluator is built with rules, tables and lists, so they
// come before it, and dir comes first so that the directory is deleted only after the tables are
// gone.
struct World {
  QTemporaryDir dir;
  TTables tables{dir.path() + u'/'};
  TMessageLists lists;
  TRulesList rules;
  TRuleEvaluator evaluator{rules, tables, lists};
  std::vector<std::unique_ptr<TMailItem>> messages;
  QStringList vocabulary;

  World()
  {
    // The first opening creates the tables that fillLists inserts into. They are closed while the
    // second connection writes, then opened again for the benchmarks.
    tables.OpenTables();
    tables.CloseTables();
    fillLists(tables.databaseFile());
    tables.OpenTables();
    QRandomGenerator random(7);
    for (int i = 0; i < 5000; ++i)
      vocabulary << word(random);
    makeRules(random);
  }

  // Needs a filled vocabulary, as the keywords are drawn from it.
  void makeRules(QRandomGenerator &random)
  {
    AddBuiltInListRules(rules);
    // Starts after the built-in rules and fills up to kRuleCount. Action and AndOperation follow
    // from the rule's number, so the mix is the same in every run.
    for (int r = rules.Count(); r < kRuleCount; ++r) {
      auto rule = std::make_unique<TRule>();
      rule->Name = QStringLiteral("Rule %1").arg(r);
      rule->Enabled = 1;
      rule->Action = quint8(r % 3);
      rule->AndOperation = quint8(r % 4 == 0);
      TCondition *condition = rule->AddCondition();
      condition->bContains = 1;
      condition->bAnyone = r % 5 != 0;
      // Three of every six numbers give a keyword rule: rule 12 has 12 % 6 = 0 and tests the
      // subject against 200 words.
      switch (r % 6) {
      case 0:
      case 1:
      case 2: {
        condition->CondType = CondSubject;
        QStringList keywords;
        // Words are drawn with repetition, so a list can hold the same keyword twice.
        for (int k = 0; k < kKeywords; ++k)
          keywords << vocabulary.at(random.bounded(int(vocabulary.size())));
        // The keywords go into a single string, one per line.
        condition->Substrings = keywords.join(QStringLiteral("\r\n"));
        break;
      }
      case 3:
        condition->CondType = CondFrom;
        condition->UseList = quint8(r % 2);
        break;
      case 4:
        condition->CondType = CondTo;
        condition->UseList = quint8(r % 2);
        break;
      default:
        condition->CondType = r % 2 ? CondSizeMore : CondSizeLess;
        condition->Size = 4 + r;
        break;
      }
      rules.Add(std::move(rule));
    }
  }

  // A third of the senders are on the White List, a third on the Black List, a third on
  // neither; subjects of eight words from the keywords' vocabulary.
  TMailItem *makeMessage(QRandomGenerator &random)
  {
    auto item = std::make_unique<TMailItem>();
    const int n = int(random.bounded(3 * kListSize));
    item->Address = address(n);
    item->From = QStringLiteral("Person %1 <%2>").arg(n).arg(item->Address);
    item->ToList = address(int(random.bounded(3 * kListSize))) + QStringLiteral(", ") +
                   address(int(random.bounded(3 * kListSize))) +
                   QStringLiteral(", me@home.example");
    QStringList subject;
    for (int w = 0; w < 8; ++w)
      subject << vocabulary.at(random.bounded(int(vocabulary.size())));
    item->Subject = subject.join(u' ');
    item->Size = int(random.bounded(200000));
    // Messages are never removed from the vector, so its size gives each one a different UIDL.
    item->UIDL = QString::number(messages.size());
    item->Text = "Authentication-Results: mx.home.example; spf=pass; dkim=pass\r\n";
    // The vector owns the item until the program ends; the pointer returned stays valid as the
    // vector grows.
    messages.push_back(std::move(item));
    return messages.back().get();
  }
};

World &world()
{
  static World shared;
  return shared;
}

// The 2,000 messages are made before the loop, so only the evaluation is timed.
void BM_EvaluateNewMessage(benchmark::State &state)
{
  World &w = world();
  QRandomGenerator random(11);
  std::vector<TMailItem *> batch;
  for (int i = 0; i < 2000; ++i)
    batch.push_back(w.makeMessage(random));
  // The very first message also reads both lists into memory.
  static double firstMessageMs = -1;
  // The library may call this function several times while it looks for an iteration count. The
  // static keeps the figure of the first call, the only one that finds the lists unread, and the
  // timed loop never includes that reading.
  if (firstMessageMs < 0) {
    QElapsedTimer first;
    first.start();
    w.evaluator.EvaluateNewMessage(*batch.front());
    firstMessageMs = double(first.nsecsElapsed()) / 1e6;
  }
  state.counters["first_message_ms"] = firstMessageMs;
  size_t next = 0;
  for (auto _ : state) {
    w.evaluator.EvaluateNewMessage(*batch[next]);
    // Returns to the first message after the last, so long runs evaluate the same messages again.
    next = (next + 1) % batch.size();
  }
  state.SetItemsProcessed(state.iterations());
  // The in-memory copies of both lists, made at the first look-up.
  state.counters["list_index_MB"] = double(w.tables.ListIndexMemory()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EvaluateNewMessage)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ApplyRules(benchmark::State &state)
{
  World &w = world();
  QRandomGenerator random(13);
  // The lists are shared, so they are emptied first to hold exactly kListedMessages entries.
  w.lists.Clear();
  for (int i = 0; i < kListedMessages; ++i)
    w.lists.AddMessage(w.makeMessage(random), false);
  int reports = 0;
  // Stays -1 if no progress report arrives.
  qint64 firstReportMs = -1;
  QElapsedTimer clock;
  w.evaluator.Hooks.Progress = [&](int, int) {
    if (reports++ == 0)
      firstReportMs = clock.elapsed();
  };
  for (auto _ : state) {
    // Restarted right before the call, so the first report's time is counted from the start of
    // ApplyRules.
    clock.start();
    w.evaluator.ApplyRules(-1, false);
  }
  state.counters["messages"] = kListedMessages;
  state.counters["progress_reports"] = reports;
  state.counters["first_report_ms"] = double(firstReportMs);
}
// A single iteration, because the lists are filled only once, before the loop; a second pass would
// meet messages the rules had already been applied to.
BENCHMARK(BM_ApplyRules)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
  // Qt's SQL classes need an application object before a database connection is made, which
  // happens when world() is first called.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

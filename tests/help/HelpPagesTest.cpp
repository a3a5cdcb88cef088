// The help pages are opened from disk by the desktop's browser: a link to a page or an anchor
// that does not exist, a page that is not UTF-8 or that lost the shared style sheet shows up
// only when a user follows it. These checks find such faults at build time.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace
{

QString HelpFolder()
{
  return QStringLiteral(VANTREL_TEST_SOURCE_DIR "/help");
}

QStringList Pages()
{
  return QDir(HelpFolder()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

QString PageText(const QString &page)
{
  QFile file(HelpFolder() + QLatin1Char('/') + page);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
  const QByteArray bytes = file.readAll();
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(bytes);
  EXPECT_FALSE(decoder.hasError()) << page.toStdString() << " is not valid UTF-8";
  return text;
}

QSet<QString> Ids(const QString &text)
{
  QSet<QString> ids;
  static const QRegularExpression id(QStringLiteral("\\bid=\"([^\"]+)\""));
  for (const QRegularExpressionMatch &match : id.globalMatch(text))
    ids.insert(match.captured(1));
  return ids;
}

TEST(HelpPagesTest, TheStartPageAndTheWindowsPagesExist)
{
  const QStringList pages = Pages();
  for (const char *page : {"index.html", "main-window.html", "commands.html", "script.html"})
    EXPECT_TRUE(pages.contains(QLatin1String(page))) << page;
  EXPECT_TRUE(QFile::exists(HelpFolder() + QStringLiteral("/style.css")));
}

TEST(HelpPagesTest, EveryPageIsUtf8WithTheSharedStyleSheet)
{
  for (const QString &page : Pages()) {
    const QString text = PageText(page);
    EXPECT_TRUE(text.contains(QLatin1String("<meta charset=\"utf-8\">"))) << page.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("href=\"style.css\""))) << page.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("<title>"))) << page.toStdString();
  }
}

// Every link inside the help (a page, a page#anchor or #anchor) leads somewhere; links out of
// it (with a scheme) are not followed.
TEST(HelpPagesTest, EveryLinkWithinTheHelpResolves)
{
  QHash<QString, QSet<QString>> idsByPage;
  for (const QString &page : Pages())
    idsByPage.insert(page, Ids(PageText(page)));
  static const QRegularExpression link(QStringLiteral("\\bhref=\"([^\"]*)\""));
  int links = 0;
  for (const QString &page : Pages()) {
    for (const QRegularExpressionMatch &match : link.globalMatch(PageText(page))) {
      const QString target = match.captured(1);
      if (target.contains(QLatin1Char(':')) || target.endsWith(QLatin1String(".css")))
        continue;
      ++links;
      const QString file = target.section(QLatin1Char('#'), 0, 0);
      const QString anchor = target.section(QLatin1Char('#'), 1);
      const QString linked = file.isEmpty() ? page : file;
      ASSERT_TRUE(idsByPage.contains(linked))
          << page.toStdString() << " links to the missing page " << target.toStdString();
      if (!anchor.isEmpty()) {
        EXPECT_TRUE(idsByPage.value(linked).contains(anchor))
            << page.toStdString() << " links to the missing anchor " << target.toStdString();
      }
    }
  }
  EXPECT_GT(links, 0);
}

} // namespace

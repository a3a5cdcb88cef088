/*
 * Checks the way from rule conditions to the clickable text in a QTextBrowser:
 * DrawRuleDescription() writes the description, TRuleDescriptionView shows it and keeps a text for
 * each link, and ReadRtf() turns RTF into a document. The parameterised test compares the shown
 * text, the link texts and the anchors for a table of rules. The other tests cover the reader on
 * its own and the signal that follows a click.
 */
#include "rules/RuleDescription.h"
#include "ui/rules/RtfReader.h"
#include "ui/rules/TRuleDescriptionView.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace
{

struct ViewCase {
  const char *Name;
  std::vector<std::pair<qint32, const char *>> Conditions; // type, value
  quint8 AndOperation;
  const char *Shown;               // the box's text, paragraphs joined by "\n"
  std::vector<const char *> Links; // the texts a click on each link reports
};

// GoogleTest finds this function by the type of its argument and prints the case's name with it in
// failure messages.
void PrintTo(const ViewCase &c, std::ostream *os)
{
  *os << c.Name;
}

class RuleDescriptionView : public ::testing::TestWithParam<ViewCase>
{
};

TEST_P(RuleDescriptionView, ShowsTheTextAndItsLinks)
{
  const ViewCase &c = GetParam();
  std::vector<TDispCondition> conditions;
  for (const auto &[type, value] : c.Conditions) {
    // OfType() makes the condition, and only its value is then replaced; an empty value leads to
    // placeholder words such as "specific words".
    conditions.push_back(TDispCondition::OfType(type));
    conditions.back().Value = QString::fromUtf8(value);
  }
  QTextBrowser box;
  // Declared after the box it writes to, so it is destroyed first.
  TRuleDescriptionView view(&box);
  view.Show(
      DrawRuleDescription(conditions, c.AndOperation, TDescriptionTexts::FromMessageStrings()));
  // The writer's closing " }" leaves a blank after the last break, as in the control it was
  // made for.
  EXPECT_EQ(box.document()->toPlainText().toStdString(),
            (QString::fromUtf8(c.Shown) + QStringLiteral("\n ")).toStdString());
  QStringList links;
  for (const char *link : c.Links)
    links << QString::fromUtf8(link);
  EXPECT_EQ(view.LinkTexts().join(u'|').toStdString(), links.join(u'|').toStdString());

  // The anchors in the document cover exactly the link texts.
  QStringList anchored;
  // Collects each piece of text whose format marks it as an anchor, in document order, so it can
  // be compared with the links one by one.
  for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor())
        anchored << it.fragment().text();
  // Links on a condition end in a line break that is not part of the anchored text, so it is taken
  // off; "and" and "or" have none.
  QStringList expected;
  for (const QString &link : links)
    expected << QString(link).remove(QStringLiteral("\r\n"));
  EXPECT_EQ(anchored.join(u'|').toStdString(), expected.join(u'|').toStdString());
}

// AndOperation 0 joins the conditions with "or", 1 with "and". A From value appears as it is,
// while each line of a Subject value is quoted: two lines give 'first' or 'second'.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleDescriptionView,
    ::testing::Values(
        ViewCase{"OneFromCondition",
                 {{0, "people from the White List"}},
                 1,
                 "Where the From line contains : people from the White List",
                 {"contains : people from the White List\r\n"}},
        ViewCase{"SecondConditionWithOr",
                 {{0, "people from the White List"}, {4, "5 KB"}},
                 0,
                 "Where the From line contains : people from the White List\n or Where the "
                 "message size is less than : 5 KB",
                 {"contains : people from the White List\r\n", "or", "less than : 5 KB\r\n"}},
        ViewCase{"Placeholders",
                 {{2, ""}, {3, ""}},
                 1,
                 "Where the Subject line contains specific words\n and Where the message size "
                 "is more than size",
                 {"contains specific words\r\n", "and", "more than size\r\n"}},
        ViewCase{"BracesBackslashAndNonLatinAsTyped",
                 {{2, "a\\b{c}\r\n\xd0\x96\xd1\x83\xd0\xba"}},
                 1,
                 "Where the Subject line contains : 'a\\b{c}' or '\xd0\x96\xd1\x83\xd0\xba'",
                 {"contains : 'a\\b{c}' or '\xd0\x96\xd1\x83\xd0\xba'\r\n"}}),
    [](const auto &testCase) { return std::string(testCase.param.Name); });

TEST(RtfReader, ReadsTheSubsetALanguageFileMayUse)
{
  const struct {
    const char *Rtf;
    const char *Text;
  } cases[] = {
      {"{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\pard A\\par B}", "A\nB"},
      {"{\\rtf1 {\\*\\fname X;}Y\\'e9\\u1046\\'3fZ}", "Y\xc3\xa9\xd0\x96Z"},
      {"{\\rtf1\\uc2 \\u1046\\'d0\\'96Z}", "\xd0\x96Z"},
      {"{\\rtf1 \\b bold\\b0  \\{x\\}\\\\}", "bold {x}\\"},
      {"{\\rtf1 a\\tab b\r\nc}", "a\tbc"},
  };
  for (const auto &c : cases) {
    QTextDocument document;
    ReadRtf(QByteArray(c.Rtf), document);
    EXPECT_EQ(document.toPlainText(), QString::fromUtf8(c.Text)) << c.Rtf;
  }
  QTextDocument bold;
  // The text splits into two fragments, and the first, "B", has to carry the bold weight.
  ReadRtf("{\\rtf1 \\b B\\b0 n}", bold);
  EXPECT_EQ(bold.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST(RuleDescriptionView, AClickReportsItsLinkAfterTheClick)
{
  std::vector<TDispCondition> conditions{TDispCondition::OfType(0), TDispCondition::OfType(3)};
  QTextBrowser box;
  TRuleDescriptionView view(&box);
  view.Show(DrawRuleDescription(conditions, 1, TDescriptionTexts::FromMessageStrings()));
  QSignalSpy clicked(&view, &TRuleDescriptionView::LinkClicked);
  // The address of an anchor is the link's position counted from 0: here 0 is the first condition,
  // 1 the "and" and 2 the second condition.
  Q_EMIT box.anchorClicked(QUrl(QStringLiteral("1")));
  // Nothing may arrive during the click itself; the signal comes from the event loop, which wait()
  // runs.
  EXPECT_TRUE(clicked.isEmpty());
  ASSERT_TRUE(clicked.wait(1000));
  EXPECT_EQ(clicked.first().first().toString(), QStringLiteral("and"));
}

} // namespace
